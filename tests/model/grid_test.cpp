/*
 * Checks how a grid packs step levels into 32-bit words, when the optional sample rows come and
 * go, and how a grid compares and passes through JSON. Lanes 0 to 16 live in rows, 17 words per
 * block of 16 steps; lanes 17 to 24 live in sampleRows, 8 words per block. The tests write through
 * setLevel and then inspect the raw words, so a matching error in setLevel and level can't hide.
 */
#include "model/grid.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

namespace json = platform::json;

// Counts nonzero words; an expected count of 1 shows that a write spilled into no other word.
std::size_t setWords(const std::vector<std::uint32_t>& words) {
    return static_cast<std::size_t>(std::count_if(words.begin(), words.end(), [](std::uint32_t w) { return w != 0; }));
}

TEST(OrvekGrid, LevelsAddressTwoBitsOfOneWord) {
    const struct {
        int lane, step;
        bool sample;
        std::size_t index;
        int shift;
    } cases[] = {
        {3, 37, false, 2 * 17 + 3, 10}, {0, 0, false, 0, 0},          {16, 63, false, 3 * 17 + 16, 30},
        {16, 15, false, 16, 30},        {17, 0, true, 0, 0},          {24, 50, true, 3 * 8 + 7, 4},
        {20, 16, true, 8 + 3, 0},
    };
    // The word is step / 16 times the lanes per block, plus the lane within its group, and the
    // shift is twice step % 16. Lane 24, step 50 is block 3, place 2: word 3 * 8 + 7 = 31, shift
    // 4.
    for (const auto& c : cases) {
        OrvekGrid grid;
        grid.setLevel(c.lane, c.step, 2);
        const std::vector<std::uint32_t>& words = c.sample ? *grid.sampleRows : grid.rows;
        EXPECT_EQ(words[c.index], 2u << c.shift) << c.lane << "/" << c.step;
        EXPECT_EQ(setWords(words), 1u) << c.lane << "/" << c.step;
        EXPECT_EQ(grid.level(c.lane, c.step), 2u);
        // Flipping the lowest bit of the step gives its neighbour in the same word, which must
        // stay clear.
        EXPECT_EQ(grid.level(c.lane, c.step ^ 1), 0u);
    }
    OrvekGrid grid;
    grid.setLevel(3, 37, 2);
    EXPECT_EQ(grid.rows[2 * 17 + 3], 2048u);
    EXPECT_FALSE(grid.sampleRows);
}

TEST(OrvekGrid, SetLevelKeepsTheOtherThirtyBits) {
    OrvekGrid grid;
    grid.rows[5] = 0xFFFFFFFFu;
    // Step 7 owns bits 14 and 15, so level 0 clears 0xC000 and level 1 then puts back 0x4000.
    grid.setLevel(5, 7, 0);
    EXPECT_EQ(grid.rows[5], 0xFFFF3FFFu);
    grid.setLevel(5, 7, 1);
    EXPECT_EQ(grid.rows[5], 0xFFFF7FFFu);
    EXPECT_EQ(grid.level(5, 7), 1u);
    EXPECT_EQ(grid.level(5, 6), 3u);
}

TEST(OrvekGrid, SampleRowsExistOnlyWhileASampleStepIsSet) {
    OrvekGrid grid;
    for (int lane = 17; lane <= 24; ++lane) {
        for (int step = 0; step < 64; ++step) {
            ASSERT_EQ(grid.level(lane, step), 0u);
        }
    }
    grid.setLevel(20, 5, 0); // clearing an absent step creates nothing
    EXPECT_FALSE(grid.sampleRows);

    grid.setLevel(20, 5, 3);
    ASSERT_TRUE(grid.sampleRows);
    ASSERT_EQ(grid.sampleRows->size(), 32u);
    EXPECT_EQ((*grid.sampleRows)[3], 3u << 10);
    EXPECT_EQ(setWords(*grid.sampleRows), 1u);

    grid.setLevel(24, 63, 1);
    // Order matters: the step at lane 24 is set before this one is cleared, so the rows must
    // survive until the last sample step goes.
    grid.setLevel(20, 5, 0);
    EXPECT_TRUE(grid.sampleRows) << "another step is still set";
    grid.setLevel(24, 63, 0);
    EXPECT_FALSE(grid.sampleRows);
    EXPECT_EQ(grid, OrvekGrid{});
}

TEST(OrvekGrid, AddressesOutsideTheGridThrowAndChangeNothing) {
    OrvekGrid grid;
    grid.setLevel(18, 3, 1);
    const OrvekGrid before = grid;
    EXPECT_THROW(grid.level(25, 0), std::out_of_range);
    EXPECT_THROW(grid.level(-1, 0), std::out_of_range);
    EXPECT_THROW(grid.level(0, -1), std::out_of_range);
    EXPECT_THROW(grid.level(16, 64), std::out_of_range);
    EXPECT_THROW(grid.level(17, 64), std::out_of_range);
    EXPECT_THROW(grid.setLevel(25, 0, 1), std::out_of_range);
    EXPECT_THROW(grid.setLevel(0, 64, 1), std::out_of_range);
    EXPECT_THROW(grid.setLevel(17, 64, 1), std::out_of_range);
    EXPECT_THROW(grid.setLevel(0, 0, 4), std::out_of_range);
    // Lane 0, step 16 needs word 17, one past the end of 17 words. Growing back to 68 appends
    // zeros, which matches the earlier grid because its regular rows were empty.
    grid.rows.resize(17); // a decoded grid may be short
    EXPECT_THROW(grid.setLevel(0, 16, 1), std::out_of_range);
    grid.rows.resize(68);
    EXPECT_EQ(grid, before);
}

TEST(OrvekGrid, EqualityTellsZeroSampleRowsFromNone) {
    OrvekGrid zeros;
    zeros.sampleRows = std::vector<std::uint32_t>(32, 0);
    EXPECT_NE(zeros, OrvekGrid{});
    EXPECT_EQ(zeros, zeros);
    OrvekGrid longer;
    longer.length = 32;
    EXPECT_NE(longer, OrvekGrid{});
    OrvekGrid changed;
    changed.rows[67] = 1;
    EXPECT_NE(changed, OrvekGrid{});
}

TEST(OrvekGrid, JSONWritesSampleRowsOnlyWhenPresent) {
    OrvekGrid grid;
    grid.rows = {1, 4294967295u};
    grid.length = 32;
    EXPECT_EQ(json::serialize(grid.toJSON()), R"({"rows":[1,4294967295],"length":32})");
    grid.sampleRows = std::vector<std::uint32_t>{0, 7};
    EXPECT_EQ(json::serialize(grid.toJSON()), R"({"rows":[1,4294967295],"length":32,"sampleRows":[0,7]})");
    EXPECT_EQ(OrvekGrid::fromJSON(grid.toJSON()), grid);

    // A missing key and a null both read as no sample rows, while an empty array stays a present,
    // empty vector.
    for (const char* text : {R"({"length":16,"rows":[]})", R"({"rows":[],"sampleRows":null,"length":16})"}) {
        const OrvekGrid read = OrvekGrid::fromJSON(json::parse(text));
        EXPECT_FALSE(read.sampleRows) << text;
        EXPECT_TRUE(read.rows.empty());
    }
    EXPECT_EQ(OrvekGrid::fromJSON(json::parse(R"({"rows":[],"length":16,"sampleRows":[]})")).sampleRows,
              std::vector<std::uint32_t>{});
}

} // namespace
