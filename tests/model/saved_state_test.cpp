/*
 * Restores documents from the host's saved entries in three versions and checks what is kept,
 * converted or refused. Versions 1 and 2 hold a list of track words with kit, tempo and
 * followHost; version 3 holds an encoded document as data. The helpers build well-formed entries,
 * so a test can spoil one part and expect fromSavedState to return nothing.
 */
#include <gtest/gtest.h>

#include "model/fixtures.h"

namespace plist = platform::plist;

namespace {

// Wraps the bytes as they are, so tests can also pass padded or broken JSON.
plist::Dictionary versionThree(const platform::Bytes& json) {
    return plist::Dictionary{{"version", plist::Value(3)}, {"workspace", plist::Value(json)}};
}

// Builds the entry shared by versions 1 and 2 without checking the track count. The last three
// arguments are property-list values rather than plain types, which lets a test put in a wrong
// type, such as "1" for the kit.
plist::Dictionary olderEntry(std::int64_t version, std::vector<std::uint32_t> tracks, plist::Value kit = 1,
                             plist::Value tempo = 120, plist::Value followHost = true) {
    plist::Array array;
    for (std::uint32_t track : tracks) array.emplace_back(track);
    return plist::Dictionary{{"version", plist::Value(version)},
                             {"tracks", plist::Value(std::move(array))},
                             {"kit", std::move(kit)},
                             {"tempo", std::move(tempo)},
                             {"followHost", std::move(followHost)}};
}

TEST(SavedState, VersionThreeDropsSamplePadsAndSampleRows) {
    const OrvekDocument document = fullDocument();
    // Guards the test itself: without pads in the fixture, dropping them would prove nothing.
    ASSERT_TRUE(document.samplePads.has_value());
    const std::optional<OrvekDocument> restored = OrvekDocument::fromSavedState(versionThree(document.encode()), 3);
    ASSERT_TRUE(restored);
    OrvekDocument expected = document;
    // Reset the sample parts alone; comparing whole documents then shows that the other fields
    // survive unchanged.
    for (OrvekGrid& grid : expected.patterns) grid.sampleRows.reset();
    expected.samplePads.reset();
    EXPECT_EQ(*restored, expected);
}

TEST(SavedState, VersionThreeWorkspaceDataLimit) {
    const platform::Bytes json = OrvekDocument{}.encode();
    platform::Bytes padded = json;
    // Trailing spaces are legal JSON whitespace, so the size is the one thing that changes. The
    // data fits at exactly 131072 bytes and fails with one space more.
    padded.insert(padded.end(), OrvekDocument::maximumSavedWorkspaceBytes - json.size(), ' ');
    EXPECT_TRUE(OrvekDocument::fromSavedState(versionThree(padded), 3));
    padded.push_back(' ');
    EXPECT_FALSE(OrvekDocument::fromSavedState(versionThree(padded), 3)) << "131073 bytes are refused";
}

TEST(SavedState, VersionOneSpreadsSixTracksOverTheLanes) {
    const std::optional<OrvekDocument> document =
        OrvekDocument::fromSavedState(olderEntry(1, {11, 12, 13, 14, 15, 16}), 1);
    ASSERT_TRUE(document);
    OrvekDocument expected;
    expected.patterns = std::vector<OrvekGrid>(4);
    // The first five tracks keep their places as lanes 0 to 4, and the sixth goes to lane 16.
    // Lanes 5 to 15 and the later steps stay empty.
    for (std::uint32_t lane = 0; lane < 5; ++lane) expected.patterns[0].rows[lane] = 11 + lane;
    expected.patterns[0].rows[16] = 16;
    expected.sound = OrvekSound::defaultSound();
    expected.kit = 1;
    expected.tempo = 120;
    expected.followsHost = true;
    EXPECT_EQ(*document, expected);
}

TEST(SavedState, VersionTwoTakesSeventeenLanes) {
    std::vector<std::uint32_t> tracks(17);
    // The high bits show that a track word is carried over whole, and the added lane number
    // exposes any swap.
    for (std::uint32_t lane = 0; lane < 17; ++lane) tracks[lane] = 0xF0000000u + lane;
    const std::optional<OrvekDocument> document =
        OrvekDocument::fromSavedState(olderEntry(2, tracks, 2, 90, false), 2);
    ASSERT_TRUE(document);
    for (std::uint32_t lane = 0; lane < 17; ++lane) EXPECT_EQ(document->patterns[0].rows[lane], tracks[lane]);
    // Seventeen words cover the first 16 steps, so the words for steps 16 to 63 must be zero.
    for (std::size_t i = 17; i < 68; ++i) EXPECT_EQ(document->patterns[0].rows[i], 0u);
    EXPECT_EQ(document->kit, 2);
    EXPECT_EQ(document->tempo, 90);
    EXPECT_FALSE(document->followsHost);
}

TEST(SavedState, RefusesEntriesOfTheWrongShape) {
    const std::vector<std::uint32_t> six = {1, 2, 3, 4, 5, 6};
    plist::Array negative{plist::Value(-1), 2, 3, 4, 5, 6};
    // This is 4294967296, the smallest value that no longer fits a 32-bit row.
    plist::Array tooLarge{plist::Value(std::int64_t{1} << 32), 2, 3, 4, 5, 6};
    plist::Dictionary withNegative = olderEntry(1, six);
    withNegative.set("tracks", plist::Value(negative));
    plist::Dictionary withTooLarge = olderEntry(1, six);
    withTooLarge.set("tracks", plist::Value(tooLarge));
    plist::Dictionary missingFollow = olderEntry(1, six);
    missingFollow.erase("followHost");
    plist::Dictionary workspaceAsText{{"version", plist::Value(3)}, {"workspace", plist::Value("{}")}};
    const std::string garbage = "{\"patterns\":";
    OrvekDocument invalid;
    // The document still encodes with this tempo, so the refusal has to come from a validity check
    // after decoding.
    invalid.tempo = 300;

    const struct {
        const char* name;
        plist::Dictionary entry;
        std::int64_t version;
    } cases[] = {
        {"version 2 with 16 tracks", olderEntry(2, std::vector<std::uint32_t>(16)), 2},
        {"version 1 with 17 tracks", olderEntry(1, std::vector<std::uint32_t>(17)), 1},
        {"tempo 300", olderEntry(1, six, 1, 300), 1},
        {"kit 3", olderEntry(1, six, 3), 1},
        {"kit as a string", olderEntry(1, six, "1"), 1},
        {"followHost as an integer", olderEntry(1, six, 1, 120, 1), 1},
        {"a negative track", withNegative, 1},
        {"a track above 32 bits", withTooLarge, 1},
        {"no followHost", missingFollow, 1},
        {"version 4", olderEntry(2, std::vector<std::uint32_t>(17)), 4},
        {"version 0", olderEntry(1, six), 0},
        {"workspace that is not data", workspaceAsText, 3},
        {"workspace that does not decode", versionThree(platform::Bytes(garbage.begin(), garbage.end())), 3},
        {"invalid document", versionThree(invalid.encode()), 3},
        {"no workspace", plist::Dictionary{{"version", plist::Value(3)}}, 3},
    };
    // The version argument decides how an entry is read: the cases for versions 4 and 0 hold
    // entries that are well formed for versions 2 and 1, yet are refused.
    for (const auto& c : cases) EXPECT_FALSE(OrvekDocument::fromSavedState(c.entry, c.version)) << c.name;
}

} // namespace
