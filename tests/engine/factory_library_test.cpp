// Factory library and grooves: the catalogue, its lookups and the shape of every record.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "orvek.h"

namespace {

// Step text to a row word: step s in bits 2s and 2s + 1; '.' off, '1' on, '2' accent, '3' ghost.
uint32_t row(const std::string& steps) {
    // The length is checked here so that a mistyped row fails with its own text instead of as a
    // puzzling mismatch in a word.
    EXPECT_EQ(steps.size(), 16u) << steps;
    uint32_t word = 0;
    // The limit still matters after a failed length check, which doesn't stop the function: step
    // 16 would shift a 32-bit word by 32, which is undefined.
    for (size_t s = 0; s < steps.size() && s < 16; ++s) {
        const char c = steps[s];
        const uint32_t level = c == '.' ? 0 : static_cast<uint32_t>(c - '0');
        // A character below '0' wraps to a very large unsigned value, so this one upper bound
        // catches wrong characters on both sides of the digits 0 to 3.
        EXPECT_LE(level, 3u) << steps;
        // "2...1...2...1..." sets 2 at bit 0, 1 at bit 8, 2 at bit 16 and 1 at bit 24, which gives
        // 0x01020102.
        word |= level << (2 * s);
    }
    return word;
}

// What a library record must say, apart from its steps. Length counts steps, so 16 is one page and
// 64 is four.
struct CatalogueEntry {
    const char* name;
    const char* description;
    uint32_t genre;
    // The opposite of the record's advanced field: a starter must have advanced equal to 0.
    bool starter;
    uint32_t kit;
    uint32_t tempo;
    uint32_t swing;
    uint32_t length;
};

// Position is part of the expectation: entry i is compared with record i, and each run of ten
// shares a genre. Inserting or moving an entry shifts all that follow it, and a reworded
// description has to change here and in the library alike.
const CatalogueEntry catalogue[] = {
    {"Club Four", "Start here. Count four kicks, then listen for the clap on beats 2 and 4.", 0, true, 0, 122, 50, 16},
    {"Deep Pocket", "Quiet shaker notes lean around a steady kick and a late percussion hit.", 0, true, 1, 118, 55, 16},
    {"Piano House", "Clap and snare reinforce the backbeat, leaving space for piano chords.", 0, true, 0, 124, 52, 16},
    {"Jack Steps", "Try the swung hats and rim ghosts over a steady dance pulse.", 0, false, 0, 125, 58, 32},
    {"Chrome Disco", "Sixteenth-note shakers and offbeat hats leave room for a moving bassline.", 0, false, 0, 120, 52, 32},
    {"Rolling Room", "Low tom replies fill the gaps between claps.", 0, false, 1, 126, 54, 32},
    {"Broken Floor", "A skipping kick makes this a useful starting point for broken-beat house.", 0, false, 2, 123, 56, 32},
    {"Warehouse Ride", "A bright ride grows into a fourth-bar fill under a steady kick.", 0, false, 2, 130, 50, 64},
    {"Long Mix", "A restrained four-bar groove with a late hat opening and a turn into the downbeat.", 0, false, 1, 116, 53, 64},
    {"Lift Off", "A fourth-bar dip makes the next downbeat land clearly.", 0, false, 1, 128, 51, 64},
    {"Crate Beat", "A swung boom-bap starter. Hear the ghost snare just before beat 4.", 1, true, 0, 88, 58, 16},
    {"Quiet Crate", "Leave room for a vocal with sparse hats and a plain backbeat.", 1, true, 0, 76, 55, 16},
    {"Slow Clap Pocket", "A laid-back clap sits over syncopated kicks and a quiet shaker.", 1, true, 1, 82, 54, 16},
    {"Heavy Half", "The snare lands on beat 3 at 140 BPM. Count it in half-time for a 70 BPM feel.", 1, true, 1, 140, 50, 16},
    {"Chopped Hats", "Compare the short hat bursts at the end of each bar.", 1, false, 1, 92, 56, 32},
    {"Side Street", "Ghost snare and late percussion give the backbeat a loose feel.", 1, false, 2, 94, 57, 32},
    {"Grain Loop", "A kick pickup links two bars of shuffled hats and soft rim hits.", 1, false, 0, 84, 60, 32},
    {"Double-Time Turn", "A four-bar trap loop with changing sub accents and a closing hat run.", 1, false, 1, 148, 50, 64},
    {"After Hours", "A sparse four-bar pocket with small shifts that leave a melody room.", 1, false, 0, 72, 57, 64},
    {"Iron Cypher", "The rim stays dry and the last bar breaks for a short tom answer.", 1, false, 2, 99, 53, 64},
    {"First Backbeat", "Count the kick on beats 1 and 3 and the snare on beats 2 and 4.", 2, true, 0, 94, 50, 16},
    {"Garage Drive", "Eighth-note hats and an extra kick before beat 3 give this beat momentum.", 2, true, 2, 148, 50, 16},
    {"Wide Half", "The snare drops to beat 3 while a late kick keeps the phrase moving.", 2, true, 0, 104, 50, 16},
    {"Rim Verse", "Use the dry rim and softer hats under a verse or quieter guitar part.", 2, false, 0, 98, 53, 32},
    {"Open Chorus", "The crash marks the first bar. The ride keeps the chorus moving afterward.", 2, false, 0, 122, 50, 32},
    {"Tom Walk", "Low and high drums answer each other around the backbeat.", 2, false, 2, 112, 51, 32},
    {"Straight Through", "An even eighth-note beat with a kick pickup into the next bar.", 2, false, 2, 168, 50, 32},
    {"Room Shuffle", "Swung sixteenths and soft snare notes make a loose four-bar loop.", 2, false, 0, 86, 60, 64},
    {"Arena Turn", "A wide crash accents the entrance. A tom run at the end leads into the next section.", 2, false, 2, 128, 50, 64},
    {"Quiet to Loud", "Start with rim and hats, then bring in the snare and ride across four bars.", 2, false, 0, 78, 50, 64},
    {"Yard Pocket", "The rim answers the kick just before beat 3. Tap the hats to hear the space between them.", 3, true, 0, 96, 51, 16},
    {"Digital Yard", "A deep sub and late clap give this simple digital riddim a firm center.", 3, true, 1, 99, 50, 16},
    {"Light Riddim", "A more open groove with beat-3 snare and offbeat shakers.", 3, true, 0, 92, 53, 16},
    {"Spring Step", "The low drum and rim trade accents while the hats stay light.", 3, false, 1, 101, 54, 32},
    {"Corner Clap", "A bright clap pattern over two bars, with a short open-hat reply.", 3, false, 0, 104, 50, 32},
    {"Late Pocket", "Soft snare notes and a cross-rim reply create a slower, syncopated pocket.", 3, false, 0, 90, 55, 32},
    {"Bell Run", "A bell answer changes position in bar 2 while the shared pulse stays put.", 3, false, 2, 105, 52, 32},
    {"Rolling Yard", "Steady rim accents let the shaker and percussion shift over four bars.", 3, false, 1, 98, 53, 64},
    {"Floor Talk", "A cross-lane clap and snare phrase leaves space for a bass hook.", 3, false, 1, 94, 52, 64},
    {"Street Lights", "A brighter four-bar riddim ends with a quick tom and rim turnaround.", 3, false, 2, 109, 51, 64},
    {"Clean Verse", "A simple clap backbeat gives a singer or melody room.", 4, true, 0, 102, 50, 16},
    {"Soft Half", "A single clap on beat 3 creates space for a slower pop hook.", 4, true, 1, 77, 51, 16},
    {"Bright Chorus", "Four kicks and open hats lift a chorus with an even dance-pop pulse.", 4, true, 1, 122, 50, 16},
    {"Offbeat Hook", "A late kick and percussion answer follow the vocal-friendly backbeat.", 4, false, 1, 108, 52, 32},
    {"Glitter Pocket", "Shaker accents and a soft bell give two bars a light bounce.", 4, false, 0, 114, 54, 32},
    {"Synth Pop Drive", "Layered clap and snare give the backbeat a firm electronic snap.", 4, false, 0, 116, 50, 32},
    {"Alt Pop Skip", "Broken kicks, muted hats, and a dry rim suit a more angular hook.", 4, false, 2, 96, 54, 32},
    {"Midnight Lift", "The chorus builds through brighter hats and closes with a short fill.", 4, false, 1, 124, 51, 64},
    {"Bridge and Return", "Pull the beat back to rim and shaker, then bring in the snare for the return.", 4, false, 0, 92, 52, 64},
    {"Final Chorus", "A crash and clap push the hook forward, with a brief gap at the end.", 4, false, 1, 120, 50, 64},
    {"First One Drop", "Leave beat 1 open. The kick and rim meet on beat 3.", 5, true, 0, 72, 53, 16},
    {"Shaker One Drop", "A soft offbeat shaker leads into a single kick and snare on beat 3.", 5, true, 0, 68, 54, 16},
    {"Steppers Start", "Keep the kick on all four beats and let the rim mark beat 3.", 5, true, 1, 84, 51, 16},
    {"Tape Room", "Space between the rim hits gives an external delay room to answer.", 5, false, 0, 64, 55, 32},
    {"Rockers Pocket", "Kicks on 1 and 3 strengthen the pulse while the snare stays on 3.", 5, false, 0, 76, 53, 32},
    {"Offbeat Space", "A sparse bell and shaker pattern leaves long gaps around the one drop.", 5, false, 0, 62, 56, 32},
    {"Sub and Stick", "Low sub punctuates beat 3, with a softer rim answer in the second bar.", 5, false, 1, 80, 52, 32},
    {"Reel Dropout", "In the last bar the low drums drop away, leaving a rim and shaker to carry the loop.", 5, false, 0, 70, 54, 64},
    {"Night Stepper", "An open hi-hat and low tom briefly answer a four-bar driving steppers rhythm.", 5, false, 1, 90, 52, 64},
    {"Dub Return", "A one-drop loop gradually clears out and returns with a crash on the downbeat.", 5, false, 0, 78, 54, 64},
};

// Page p starts at row p * ORVEK_TRACKS, so with 17 tracks page 2 starts at row 34. Steps on
// tracks from ORVEK_DRUM_TRACKS up don't count, so a page holding only those is reported as having
// no drums.
bool pageHasDrums(const OrvekPattern& p, uint32_t page) {
    for (uint32_t t = 0; t < ORVEK_DRUM_TRACKS; ++t)
        if (p.rows[page * ORVEK_TRACKS + t] != 0) return true;
    return false;
}

// Compares all tracks, not just the drums, and whole row words, so a single step that changes from
// on to ghost makes two pages differ.
bool pagesEqual(const OrvekPattern& p, uint32_t a, uint32_t b) {
    for (uint32_t t = 0; t < ORVEK_TRACKS; ++t)
        if (p.rows[a * ORVEK_TRACKS + t] != p.rows[b * ORVEK_TRACKS + t]) return false;
    return true;
}

} // namespace

TEST(FactoryLibrary, LookupCoversExactlySixtyRecords) {
    // This stops the test on a wrong count, since the checks below take 60 as given.
    ASSERT_EQ(orvek_library_pattern_count(), 60);
    // These are the neighbours on both sides of the valid range 0 to 59, and the extremes of the
    // type, which would expose a bounds check that overflows or drops the sign.
    for (int32_t index : {-1, 60, 61, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
        EXPECT_EQ(orvek_library_pattern(index), nullptr) << index;
    for (int32_t i = 0; i < 60; ++i) {
        const OrvekLibraryPattern* p = orvek_library_pattern(i);
        ASSERT_NE(p, nullptr) << i;
        // This compares addresses, not contents: a lookup that built a fresh but equal record each
        // time would fail.
        EXPECT_EQ(orvek_library_pattern(i), p) << "records are fixed objects";
    }
    // Naming the first and last records catches a table that has the right size but is shifted or
    // reversed.
    EXPECT_STREQ(orvek_library_pattern(0)->name, "Club Four");
    EXPECT_STREQ(orvek_library_pattern(59)->name, "Dub Return");
}

TEST(FactoryLibrary, RecordsMatchTheCatalogue) {
    // The loop below indexes the table up to 59, so a shorter table has to stop the test before it
    // is read out of bounds.
    ASSERT_EQ(std::size(catalogue), 60u);
    for (int32_t i = 0; i < 60; ++i) {
        const CatalogueEntry& want = catalogue[i];
        const OrvekLibraryPattern& got = *orvek_library_pattern(i);
        // The index and name go into each failure message of this pass. The field checks don't
        // stop the test, so one run reports all the mismatches in the library.
        SCOPED_TRACE(std::to_string(i) + " " + want.name);
        EXPECT_STREQ(got.name, want.name);
        EXPECT_STREQ(got.description, want.description);
        EXPECT_EQ(got.genre, want.genre);
        // The expected value is spelled out as 0 or 1, so some other nonzero number in the record
        // fails too.
        EXPECT_EQ(got.advanced, want.starter ? 0u : 1u);
        EXPECT_EQ(got.kit, want.kit);
        EXPECT_EQ(got.tempo, want.tempo);
        EXPECT_EQ(got.swing, want.swing);
        EXPECT_EQ(got.pattern.length, want.length);
    }
}

TEST(FactoryLibrary, SixGenreBlocksOfTenWithStartersFirst) {
    uint32_t starters = 0;
    std::set<std::string> names;
    for (uint32_t genre = 0; genre < 6; ++genre) {
        // This starts afresh for each genre, because starters come first within their own block of
        // ten, not in the library as a whole.
        bool advancedSeen = false;
        for (uint32_t k = 0; k < 10; ++k) {
            // Genre and position give the index directly: genre 3 with k = 4 is record 34, "Corner
            // Clap".
            const OrvekLibraryPattern& p = *orvek_library_pattern(static_cast<int32_t>(genre * 10 + k));
            SCOPED_TRACE(p.name);
            EXPECT_EQ(p.genre, genre);
            // The branch below only separates zero from nonzero, so other values are ruled out
            // first.
            ASSERT_LE(p.advanced, 1u);
            if (p.advanced == 0) {
                EXPECT_FALSE(advancedSeen) << "starter listed after an advanced pattern";
                ++starters;
            } else {
                advancedSeen = true;
            }
            EXPECT_LE(p.kit, 2u);
            names.insert(p.name);
        }
    }
    // The blocks hold 3, 4, 3, 3, 3 and 3 starters. Adding one or turning a starter into an
    // advanced pattern means changing this total along with the catalogue.
    EXPECT_EQ(starters, 19u);
    // The set drops duplicates, so two records sharing a name would leave fewer than 60 entries.
    EXPECT_EQ(names.size(), 60u) << "names are unique";
}

TEST(FactoryLibrary, GivenPatternsHaveExactlyTheirRows) {
    // A one-page pattern written as its non-empty tracks only; tracks left out are expected to be
    // silent.
    struct Given {
        int32_t index;
        std::vector<std::pair<uint32_t, const char*>> tracks;
    };
    // The indexes are library positions: 0 is "Club Four", 20 is "First Backbeat" and 13 is "Heavy
    // Half".
    const Given given[] = {
        {0, {{0, "2...1...2...1..."}, {2, "....2.......2..."}, {4, "..1...1...1...1."}}},
        {20, {{0, "2.......2......."}, {1, "....2.......2..."}, {3, "1.3.1.3.1.3.1.3."}}},
        {13, {{0, "2.....1........3"}, {1, "........2......."}, {3, "1.1.1.1.1.1.1331"}, {5, "2.............1."}}},
    };
    for (const Given& g : given) {
        const OrvekPattern& p = orvek_library_pattern(g.index)->pattern;
        SCOPED_TRACE(orvek_library_pattern(g.index)->name);
        // The 68 words are four pages of 17 tracks, all starting at zero. Only tracks on page 0
        // get filled in, so a stray step on an unlisted track or on a later page fails the
        // comparison.
        uint32_t want[68] = {};
        for (const auto& [track, steps] : g.tracks) want[track] = row(steps);
        // The message turns the flat index back into a place: row 20 is page 1, track 3.
        for (uint32_t r = 0; r < 68; ++r) EXPECT_EQ(p.rows[r], want[r]) << "page " << r / 17 << " track " << r % 17;
        EXPECT_EQ(p.length, 16u);
    }
}

TEST(FactoryLibrary, EveryPatternIsAPlayableDrumLoop) {
    for (int32_t i = 0; i < 60; ++i) {
        const OrvekLibraryPattern& lib = *orvek_library_pattern(i);
        const OrvekPattern& p = lib.pattern;
        SCOPED_TRACE(std::to_string(i) + " " + lib.name);
        // The page count below depends on this: the three allowed lengths divide by 16 into 1, 2
        // or 4 pages, while a length such as 24 would be rounded down and hide half a page.
        ASSERT_TRUE(p.length == 16 || p.length == 32 || p.length == 64) << p.length;
        const uint32_t pages = p.length / 16;
        bool kick = false;
        // The loop visits all pages, not just those within the length, so that leftovers in the
        // part that is not played are found too.
        for (uint32_t page = 0; page < ORVEK_PAGES; ++page) {
            // Library patterns are drums only, so these two tracks must stay empty on every page,
            // including those within the length.
            EXPECT_EQ(p.rows[page * ORVEK_TRACKS + ORVEK_ACID_TRACK], 0u) << "acid steps on page " << page;
            EXPECT_EQ(p.rows[page * ORVEK_TRACKS + 14], 0u) << "texture steps on page " << page;
            if (page < pages) {
                EXPECT_TRUE(pageHasDrums(p, page)) << "silent page " << page;
                // Track 0 needs a step on at least one page within the length, not on each, so a
                // bar may drop the kick as long as another one has it.
                kick = kick || p.rows[page * ORVEK_TRACKS] != 0;
            } else {
                for (uint32_t t = 0; t < ORVEK_TRACKS; ++t)
                    EXPECT_EQ(p.rows[page * ORVEK_TRACKS + t], 0u) << "page " << page << " beyond the length";
            }
        }
        EXPECT_TRUE(kick) << "no kick anywhere";
        // A longer pattern earns its length: its bars are not all one repeated bar.
        if (pages > 1) {
            bool varies = false;
            // Comparing with page 0 alone is enough: if all pages equal the first, they equal each
            // other. Pages A, A, A, B pass because the last one differs; A, A, A, A fail.
            for (uint32_t page = 1; page < pages; ++page) varies = varies || !pagesEqual(p, 0, page);
            EXPECT_TRUE(varies) << "every bar is the same";
        }
    }
}

TEST(FactoryGrooves, CountsAndLookupBounds) {
    // Kits 0, 1 and 2 have grooves of their own. A kit number past them gives a count of zero, up
    // to the largest value of the type.
    EXPECT_EQ(orvek_factory_groove_count(0), 1);
    EXPECT_EQ(orvek_factory_groove_count(1), 2);
    EXPECT_EQ(orvek_factory_groove_count(2), 2);
    EXPECT_EQ(orvek_factory_groove_count(3), 0);
    EXPECT_EQ(orvek_factory_groove_count(std::numeric_limits<uint32_t>::max()), 0);

    // The first three pairs are one past the last groove of each kit, for example index 2 for kit
    // 1, which has two. The others pair a valid kit with a huge index, or index 0 with a kit that
    // has no grooves.
    const std::pair<uint32_t, uint32_t> absent[] = {
        {0, 1}, {1, 2}, {2, 2}, {3, 0}, {0, std::numeric_limits<uint32_t>::max()},
        {std::numeric_limits<uint32_t>::max(), 0}};
    for (const auto& [kit, index] : absent) EXPECT_EQ(orvek_factory_groove(kit, index), nullptr) << kit << "." << index;
}

TEST(FactoryGrooves, RowsKitAndTempoAsWritten) {
    struct Want {
        uint32_t kit;
        uint32_t index;
        const char* name;
        uint32_t tempo;
        // One text for each track, in track order, silent tracks included, so that the position in
        // the array is the track number.
        const char* rows[17];
    };
    // These are all five grooves the counts above allow: one for kit 0 and two each for kits 1 and
    // 2. A new groove needs an entry here as well as a new count.
    const Want grooves[] = {
        {0, 0, "First Strike", 124,
         {"2...1...1...1.1.", "....1.......2...", "....3.......1...", "..1...1...1.131.", "......1.......1.",
          "................", "................", "................", "................", "................",
          "................", "................", "................", "................", "................",
          "................", "1.31.32.1.31.31."}},
        {1, 0, "Low Beam", 126,
         {"2...1...2...1.1.", "....3.......3...", "....2.......2...", "..1..31...1.331.", "......1.......2.",
          "..3.............", "...3...........1", "................", "................", ".3...3...3...3..",
          "................", "3...............", ".......1.....3..", "................", "................",
          "................", "1.31.32.1.31.31."}},
        {1, 1, "Sidechain", 146,
         {"2.....1....1...3", "........2......3", "........1.......", "2.33.133..1.3311", "......1.........",
          ".1.........1....", "................", "......3.........", ".............3..", ".3.......3......",
          "....1...........", "................", "...1.......3....", "3...............", "..............1.",
          "...............3", "................"}},
        {2, 0, "Broken Grid", 136,
         {"2......3..1..1..", "....2......32...", "....3.......1...", "1.3..31.1.31.33.", "......3.......1.",
          ".......1........", "...1.....3......", "...........1....", "................", ".3.....3.3.....1",
          "................", "3...............", "......1.........", "..3..........1..", "................",
          "...............3", ".....32......31."}},
        {2, 1, "Mill Shift", 154,
         {"2....1..2......1", "....2.3.....2..3", "..........1.....", "..1...33.1...33.", "......1.......1.",
          "..1.............", "................", ".........3......", "...3.......1....", ".3...3...3......",
          "1.........3.....", "................", ".......1........", "................", "3...............",
          "..............2.", "................"}},
    };
    for (const Want& w : grooves) {
        const OrvekFactoryGroove* g = orvek_factory_groove(w.kit, w.index);
        // A missing groove stops the test here, before its fields are read through a null pointer.
        ASSERT_NE(g, nullptr) << w.name;
        SCOPED_TRACE(w.name);
        EXPECT_STREQ(g->name, w.name);
        // The kit stored in the state has to match the kit the groove was looked up under, so
        // applying the state selects the kit it was listed for.
        EXPECT_EQ(g->state.kit, w.kit);
        EXPECT_EQ(g->state.tempo, w.tempo);
        EXPECT_EQ(g->state.followsHost, 0u);
        // A groove's state holds a single page, so the track number indexes its rows directly,
        // without a page offset. The row helper also checks each text for 16 valid characters, so
        // a typing error in the table shows up separately from a wrong groove.
        for (uint32_t t = 0; t < ORVEK_TRACKS; ++t) EXPECT_EQ(g->state.rows[t], row(w.rows[t])) << "track " << t;
    }
}
