/*
 * Checks the four pattern ideas by comparing the grid each one gives with a grid written as text.
 * gridOf turns short row lists into start and expected grids, applyGridEdit puts the start grid in
 * slot 0 without an undo entry, and applyIdea then has to add exactly one. The remaining tests
 * look at repeated use: three ideas settle after one pass, while the variation comes back to its
 * start after eight.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editing_fixture.h"

namespace {

using editing::EditingTest;
using editing::steps;
using editing::word;
using Idea = OrvekControls::Idea;

using PatternIdeasTest = EditingTest;

// One lane of one page as text. Lanes 0 to 16 are engine lanes and 17 to 24 are sample pads; rows
// not listed stay empty.
struct Row {
    int page;
    int lane;
    const char* steps;
};

OrvekGrid gridOf(std::int64_t length, const std::vector<Row>& rows) {
    OrvekGrid grid;
    grid.length = length;
    for (const Row& r : rows) {
        if (r.lane > 16) {
            // Sample rows are created by the first sample lane only, because a grid without them
            // does not equal one with 32 zero words.
            if (!grid.sampleRows) {
                grid.sampleRows = std::vector<std::uint32_t>(32, 0);
            }
            (*grid.sampleRows)[static_cast<std::size_t>(r.page * 8 + r.lane - 17)] = word(r.steps);
        } else {
            // Page 1, lane 3 goes to word 20 (17 + 3), whereas a sample row on page 1 would start
            // at word 8.
            grid.rows[static_cast<std::size_t>(r.page * 17 + r.lane)] = word(r.steps);
        }
    }
    return grid;
}

TEST(PatternIdeaTitles, InTheirOrder) {
    std::vector<std::string_view> titles;
    for (const Idea idea : OrvekControls::allIdeas) {
        titles.push_back(OrvekControls::rawValue(idea));
    }
    EXPECT_EQ(titles, (std::vector<std::string_view>{"More Energy", "Less Busy", "Fills", "Variation"}));
}

// Each idea on a fixed pattern: the grid it gives, pages at and beyond the length untouched.
TEST_F(PatternIdeasTest, EachIdeaGivesItsPattern) {
    // Energy puts hits on steps 2, 6, 10 and 14 of lane 3 where it is empty, and an accent on step
    // 0 of lane 0. Less busy clears odd steps unless they are accents, so 13223121 becomes
    // 1.223.2. with its sample lane untouched. Fills run over steps 12 to 15 through lanes 7, 8, 1
    // and 15. Variation turns steps 8 to 15 by one in lanes 2, 3 and 12 but not in lane 4, so
    // 1231...3 becomes 31231....
    const struct {
        const char* name;
        Idea idea;
        OrvekGrid start, expected;
    } cases[] = {
        {"more energy on 32 steps", Idea::energy,
         gridOf(32, {{0, 3, "......3........."}, {0, 0, "3..............."}, {2, 3, "1..............."}}),
         gridOf(32, {{0, 3, "..1...3...1...1."}, {1, 3, "..1...1...1...1."}, {0, 0, "2..............."},
                     {1, 0, "2..............."}, {2, 3, "1..............."}})},
        {"less busy", Idea::sparse,
         gridOf(16, {{0, 3, "13223121........"}, {0, 16, ".1.3.2.1.3.2.1.3"}, {0, 20, "1111111111111111"},
                     {1, 3, "1111111111111111"}}),
         gridOf(16, {{0, 3, "1.223.2........."}, {0, 16, ".....2.....2...."}, {0, 20, "1111111111111111"},
                     {1, 3, "1111111111111111"}})},
        {"fills on 64 steps", Idea::fill, gridOf(64, {{2, 15, "...............1"}, {1, 7, "1..............."}}),
         [] {
             std::vector<Row> rows;
             for (int page = 0; page < 4; ++page) {
                 rows.push_back({page, 7, page == 1 ? "1...........3..." : "............3..."});
                 rows.push_back({page, 8, ".............3.."});
                 rows.push_back({page, 1, "..............3."});
                 rows.push_back({page, 15, "...............2"});
             }
             return gridOf(64, rows);
         }()},
        {"variation", Idea::variation,
         gridOf(16, {{0, 2, "...............1"}, {0, 3, "1.......1231...3"}, {0, 4, "........1......."},
                     {0, 12, "........2......."}}),
         gridOf(16, {{0, 2, "........1......."}, {0, 3, "1.......31231..."}, {0, 4, "........1......."},
                     {0, 12, ".........2......"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto controls = make();
        // The final false keeps this setup out of the undo list, so the single entry found below
        // belongs to the idea.
        controls->applyGridEdit(0, c.start.rows, c.start.length, c.start.sampleRows, controls->document->tempo,
                                std::nullopt, std::nullopt, false);
        controls->applyIdea(c.idea);
        EXPECT_EQ(controls->currentGrid(), c.expected);
        // The grids were compared above already; this pass names the lane and page and prints both
        // rows as text when one differs.
        for (int lane = 0; lane < 17; ++lane) {
            for (int page = 0; page < 4; ++page) {
                const auto i = static_cast<std::size_t>(page * 17 + lane);
                EXPECT_EQ(steps(controls->currentGrid().rows[i]), steps(c.expected.rows[i]))
                    << "lane " << lane << " page " << page;
            }
        }
        ASSERT_EQ(controls->undo->size(), 1u);
        EXPECT_EQ(controls->undo->back().before, c.start);
        expectEngineAgrees(*controls);
    }
}

TEST_F(PatternIdeasTest, SecondEnergyOrFillChangesNothing) {
    for (const Idea idea : {Idea::energy, Idea::fill, Idea::sparse}) {
        SCOPED_TRACE(std::string(OrvekControls::rawValue(idea)));
        const auto controls = make();
        controls->applyIdea(idea);
        // Read after the first pass, so it does not matter whether that pass found anything to
        // change.
        const auto entries = controls->undo->size();
        controls->applyIdea(idea);
        EXPECT_EQ(controls->undo->size(), entries);
    }
}

// The turned half has eight steps, so eight turns by one bring it back. Each turn is recorded,
// even the last, because an edit is compared with the grid just before it and not with the first
// one.
TEST_F(PatternIdeasTest, EightVariationsReturnThePage) {
    const auto controls = make(); // "First Strike"
    const OrvekGrid start = controls->currentGrid();
    for (int i = 0; i < 7; ++i) {
        controls->applyIdea(Idea::variation);
        EXPECT_NE(controls->currentGrid(), start);
    }
    controls->applyIdea(Idea::variation);
    EXPECT_EQ(controls->currentGrid(), start);
    EXPECT_EQ(controls->undo->size(), 8u);
}

} // namespace
