/*
 * Checks what loading a built-in groove or library pattern by index does to the document, the
 * engine and the undo list. A test builds controls on the fixture's engine, loads by index, then
 * reads the grid back and looks at length, tempo, kit or swing as the case needs. A closing
 * comparison with the engine's workspace catches a change that reached the document but was not
 * sent. That comparison leaves sample rows out, so tests that care about sample steps compare
 * those rows themselves.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editing_fixture.h"

namespace {

using editing::EditingTest;
using editing::PublicationCount;
using editing::steps;
using editing::word;

using FactoryContentTest = EditingTest;

// Page 0 of a grid as text, lanes 0 to 16.
std::vector<std::string> pageZero(const OrvekGrid& grid) {
    std::vector<std::string> lanes;
    // Rows lie page after page with 17 words to a page, so the first 17 words are page 0.
    for (int lane = 0; lane < 17; ++lane) {
        lanes.push_back(steps(grid.rows[static_cast<std::size_t>(lane)]));
    }
    return lanes;
}

// Index 17 is lane 0 of page 1, so the scan skips page 0 and runs to the end of the rows. Sample
// rows are not looked at.
bool laterPagesEmpty(const OrvekGrid& grid) {
    for (std::size_t i = 17; i < grid.rows.size(); ++i) {
        if (grid.rows[i] != 0) {
            return false;
        }
    }
    return true;
}

// Indexes restart at 0 in each kit, so index 1 names different grooves in kits 1 and 2 and nothing
// in kit 0. Whole lists are compared, so an extra, missing or reordered groove fails too.
TEST_F(FactoryContentTest, GroovesOfEachKit) {
    const auto controls = make();
    using Groove = OrvekControls::FactoryGroove;
    const std::vector<Groove> expected[] = {
        {{0, "First Strike", 124}},
        {{0, "Low Beam", 126}, {1, "Sidechain", 146}},
        {{0, "Broken Grid", 136}, {1, "Mill Shift", 154}},
    };
    for (int kit = 0; kit < 3; ++kit) {
        controls->setKit(kit);
        EXPECT_EQ(controls->factoryGrooves(), expected[kit]) << "kit " << kit;
    }
}

TEST_F(FactoryContentTest, AGrooveFillsPageZeroAtLengthSixteenAndKeepsSampleSteps) {
    const auto controls = make();
    controls->setKit(1);
    controls->setPatternLength(64);
    // Step 40 is step 8 of page 2, a leftover that the load has to wipe.
    controls->writeSteps(40, 40, 2, 9);
    // Lanes from 17 up are sample lanes, so lane 21 is pad index 4. This step has to survive the
    // load.
    controls->writeSteps(3, 3, 1, 21);
    const auto sampleRows = controls->currentGrid().sampleRows;
    // Counted after the setup, because the length change is undoable itself. The load may then add
    // one entry for grid and tempo together.
    const auto entries = controls->undo->size();

    controls->loadFactoryGroove(1); // "Sidechain"
    const OrvekGrid& grid = controls->currentGrid();
    const std::vector<std::string> sidechain = {
        "2.....1....1...3", "........2......3", "........1.......", "2.33.133..1.3311", "......1.........",
        ".1.........1....", "................", "......3.........", ".............3..", ".3.......3......",
        "....1...........", "................", "...1.......3....", "3...............", "..............1.",
        "...............3", "................",
    };
    EXPECT_EQ(pageZero(grid), sidechain);
    EXPECT_TRUE(laterPagesEmpty(grid));
    EXPECT_EQ(grid.length, 16);
    EXPECT_EQ(grid.sampleRows, sampleRows);
    EXPECT_EQ(controls->document->tempo, 146);
    EXPECT_EQ(controls->document->kit, 1);
    EXPECT_EQ(controls->undo->size(), entries + 1);
    expectEngineAgrees(*controls);
}

// Groove 0 of kit 0 carries tempo 124, so a document still at 99 shows that only the tempo was
// held back while the rows were loaded.
TEST_F(FactoryContentTest, AGrooveKeepsTheTempoWhileFollowingTheHost) {
    const auto controls = make(true);
    controls->setFollowsHost(true);
    controls->setTempo(99);
    controls->loadFactoryGroove(0);
    EXPECT_EQ(controls->document->tempo, 99);
    EXPECT_EQ(controls->currentGrid().rows[0], word("2...1...1...1.1."));
    expectEngineAgrees(*controls);
}

// The starting kit 2 and swing 70 differ from what the cases expect to be loaded, so a value that
// was not applied shows up. Swing comes with the pattern even when the kit is not taken over.
TEST_F(FactoryContentTest, LibraryPatternsBringTheirRowsSwingAndOptionallyTheirKit) {
    const struct {
        const char* name;
        std::int64_t index;
        bool useKit;
        std::int64_t kit, tempo;
        std::uint32_t swing;
        std::vector<std::pair<int, const char*>> rows; // the set rows of page 0
    } cases[] = {
        {"Club Four, own kit kept", 0, false, 2, 122, 50,
         {{0, "2...1...2...1..."}, {2, "....2.......2..."}, {4, "..1...1...1...1."}}},
        {"Heavy Half with its kit", 13, true, 1, 140, 50,
         {{0, "2.....1........3"}, {1, "........2......."}, {3, "1.1.1.1.1.1.1331"}, {5, "2.............1."}}},
        {"First Backbeat with its kit", 20, true, 0, 94, 50,
         {{0, "2.......2......."}, {1, "....2.......2..."}, {3, "1.3.1.3.1.3.1.3."}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto controls = make();
        OrvekDocument document = controls->document.get();
        document.kit = 2;
        document.sound.swing = 70;
        // The 32 words are eight pads on each of four pages. Index 5 is the sixth pad on page 0,
        // and 0x40 is 1 << 6, which is level 1 at step 3.
        document.patterns[0].sampleRows = std::vector<std::uint32_t>(32, 0);
        (*document.patterns[0].sampleRows)[5] = 0x40;
        controls->loadDocument(document);
        const OrvekDocument before = controls->document.get();

        controls->loadLibraryPattern(c.index, c.useKit);
        const OrvekGrid& grid = controls->currentGrid();
        // Every lane starts out silent, so a step left over from the previous pattern fails as
        // well as a wrong one.
        std::vector<std::string> expected(17, "................");
        for (const auto& [lane, text] : c.rows) {
            expected[static_cast<std::size_t>(lane)] = text;
        }
        EXPECT_EQ(pageZero(grid), expected);
        EXPECT_EQ(grid.length, 16);
        EXPECT_TRUE(laterPagesEmpty(grid));
        EXPECT_EQ(grid.sampleRows, before.patterns[0].sampleRows) << "sample steps stay";
        EXPECT_EQ(controls->document->kit, c.kit);
        EXPECT_EQ(controls->document->tempo, c.tempo);
        EXPECT_EQ(controls->document->sound.swing, c.swing);
        expectEngineAgrees(*controls);

        // One undo has to bring back rows, length, tempo, kit and swing together, since the whole
        // document is compared.
        controls->undoEdit();
        EXPECT_EQ(controls->document.get(), before);
        expectEngineAgrees(*controls);
    }
}

TEST_F(FactoryContentTest, ALongLibraryPatternBringsItsLength) {
    const auto controls = make();
    controls->loadLibraryPattern(59, false); // "Dub Return"
    const OrvekLibraryPattern* pattern = orvek_library_pattern(59);
    EXPECT_EQ(controls->currentGrid().length, 64);
    // All pages are compared with the engine's own table, which covers the later pages that the
    // 16-step cases expect to be empty.
    EXPECT_EQ(controls->currentGrid().rows, std::vector<std::uint32_t>(std::begin(pattern->pattern.rows),
                                                                      std::end(pattern->pattern.rows)));
    expectEngineAgrees(*controls);
}

TEST_F(FactoryContentTest, UnknownIndexesChangeNothing) {
    const auto controls = make();
    const OrvekDocument before = controls->document.get();
    const PublicationCount documents(controls->document);
    controls->loadFactoryGroove(1); // kit 0 has one groove
    controls->loadFactoryGroove(-1);
    controls->loadLibraryPattern(60, true);
    controls->loadLibraryPattern(-1, false);
    // Cut down to 32 bits this index would become 0 and load a real pattern, so the range check
    // has to come before any narrowing.
    controls->loadLibraryPattern(std::int64_t(1) << 32, false);
    EXPECT_EQ(documents.count, 0);
    EXPECT_TRUE(controls->undo->empty());
    expectEngineAgrees(*controls);
}

TEST_F(FactoryContentTest, ReloadingWhatTheSlotHoldsRecordsNothing) {
    const auto controls = make();
    controls->loadFactoryGroove(0); // a new engine holds "First Strike"
    EXPECT_TRUE(controls->undo->empty());
}

} // namespace
