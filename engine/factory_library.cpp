// Factory content: the genre library and the factory grooves, built at compile time.
#include <cstdint>
#include <initializer_list>

#include "orvek.h"

namespace {

// Drum tracks as the library patterns use them.
enum : uint32_t {
    // The value of a track is its row offset inside a page: pattern() writes a lane to rows[page *
    // ORVEK_TRACKS + track]. Renumbering an entry therefore moves every lane that uses its name to
    // another row, with no change to the pattern text.
    Kick = 0,
    Snare = 1,
    Clap = 2,
    ClosedHat = 3,
    OpenHat = 4,
    Sub = 5,
    Rim = 6,
    LowTom = 7,
    HighTom = 8,
    Shaker = 9,
    Ride = 10,
    Crash = 11,
    Perc = 12,
    Bell = 13,
    // Named so that pattern() can reject it; a library lane on this track stops the build.
    // groove() has no such rule, because it fills rows by position and takes all of them:
    // Sidechain, for example, has a hit in row 14 at step 14.
    Texture = 14,
    // The highest track number here. Each number must stay below ORVEK_DRUM_TRACKS for pattern()
    // to accept it, and below 32 because pattern() keeps one bit per track in a 32-bit mask.
    Fill = 15
};

// These values double as positions in libraryBlocks: blocksAreOrdered() compares the genre of each
// record with the index of its block. Changing a number here means moving the matching block as
// well, which also changes the index under which callers find those patterns.
enum : uint32_t { House = 0, HipHop = 1, Rock = 2, Dancehall = 3, Pop = 4, Dub = 5 };
// The numeric order matters. blocksAreOrdered() compares the values with < to prove that starters
// precede advanced patterns, so Starter has to remain the smaller one.
enum : uint32_t { Starter = 0, Advanced = 1 };

// Not constexpr: reaching it during constant evaluation makes the table fail to compile.
inline void invalidFactoryData() {}

// Turns one character of pattern text into a two-bit level, shared by stepRow() and pattern() so
// both kinds of text use the same alphabet. The digits are codes and not a loudness scale: in
// Crate Beat the ghost snare before beat 4 is the 3 at step 11, while the backbeat hits are 2.
constexpr uint32_t stepLevel(char c) {
    switch (c) {
    case '.': return 0;
    case '1': return 1;
    case '2': return 2;
    case '3': return 3;
    // Anything else, a space included, ends constant evaluation here, so a typing slip in a table
    // becomes a build error. The return after the call is there to give this path a value.
    // pattern() skips spaces before it calls this function, but stepRow() does not, so groove rows
    // must be written without gaps.
    default: invalidFactoryData(); return 0;
    }
}

// One page row from 16 step characters: step s in bits 2s and 2s + 1.
constexpr uint32_t stepRow(const char* steps) {
    // Starts at zero because the loop only ORs bits in; a '.' adds nothing and leaves its two bits
    // clear. As an example, "2...1...2...1..." gives 2 + (1 << 8) + (2 << 16) + (1 << 24), which
    // is 0x01020102.
    uint32_t row = 0;
    // Declared outside the loop because the final value is the text length, which the check after
    // the loop needs.
    uint32_t s = 0;
    for (; steps[s] != '\0'; ++s) {
        // Has to come before the shift. A 17th character would shift a 32-bit value by 32 places,
        // which is undefined, so text that is too long is stopped here and not after the loop.
        if (s == 16) invalidFactoryData();
        // A level is at most 3 and so fits its two bits; neighbouring steps cannot disturb each
        // other. Step 15 lands in bits 30 and 31, which fills the word exactly.
        row |= stepLevel(steps[s]) << (2 * s);
    }
    // Only text that is too short can get this far with a wrong length, since longer text has
    // already failed inside the loop. An empty string ends with s at 0 and is rejected too.
    if (s != 16) invalidFactoryData();
    return row;
}

// One drum lane of a library pattern. The text is 16 steps, repeated on every page within the
// length, or exactly the pattern's length; spaces between bars are ignored.
struct Lane {
    // One of the track numbers above. Within one pattern a track may appear in a single lane only,
    // and the order of the lanes does not affect the result.
    uint32_t track;
    // Zero-terminated text, read only while pattern() runs. The finished pattern holds packed rows
    // and keeps no pointer to it.
    const char* steps;
};

// Builds a library pattern by expanding each lane to one level per step and then packing these
// levels into page rows. Tracks without a lane stay silent, so a table lists only the drums it
// plays. Used in constexpr tables, every check in here runs during the build, and a bad lane can
// never reach a running program.
constexpr OrvekPattern pattern(uint32_t length, std::initializer_list<Lane> lanes) {
    // One, two or four whole pages of 16 steps. Other values, such as 0 or 48, are refused, and 64
    // is also the size of the levels buffer below, so a longer pattern would need that buffer to
    // grow too.
    if (length != 16 && length != 32 && length != 64) invalidFactoryData();
    // The zeroed start is required: rows are filled with |=, and rows with no lane, or on pages
    // past the length, are never written at all.
    OrvekPattern p{};
    p.length = length;
    // One bit per track already seen. The range test in the condition below comes first, so the
    // shift by lane.track is evaluated only for valid track numbers. Without the duplicate test
    // two lanes would merge by OR, and a 1 and a 2 on the same step would turn into a 3.
    uint32_t used = 0;
    for (const Lane& lane : lanes) {
        // Library patterns never use the texture track or the acid track.
        if (lane.track >= ORVEK_DRUM_TRACKS || lane.track == Texture || ((used >> lane.track) & 1u) != 0)
            invalidFactoryData();
        // Set after the check, so that the first lane of a track passes and a second one fails.
        // For a pattern with Kick and Clap the mask ends as binary 101.
        used |= 1u << lane.track;
        // Declared inside the loop so each lane starts with a clean buffer. It holds the text as
        // written, before any repetition, and has room for the longest pattern.
        uint32_t levels[64]{};
        // Counts steps and not characters: a 32-step text with a space between its bars has 33
        // characters but ends with a count of 32.
        uint32_t count = 0;
        for (const char* c = lane.steps; *c != '\0'; ++c) {
            // Skipped before the size check and before stepLevel(), which would reject a space.
            // Spaces may therefore stand anywhere, even after the 64th step, without using up a
            // place.
            if (*c == ' ') continue;
            // Guards the write on the next line. It fires on a 65th step, when all the places in
            // levels are taken.
            if (count == 64) invalidFactoryData();
            levels[count++] = stepLevel(*c);
        }
        // A 16-step text suits every length, and a longer one must match the length exactly. So 32
        // steps in a 64-step pattern fail instead of repeating twice. Empty text has a count of 0
        // and fails here as well, which keeps the s % count below from dividing by zero.
        if (count != 16 && count != length) invalidFactoryData();
        // Runs over the pattern's steps, not the text's, and s % count does the repeating. Take
        // step 20 of a 32-step pattern with a 16-step Clap lane: the page is 20 / 16 = 1, the
        // level comes from levels[20 % 16], that is levels[4], and it goes to bits 8 and 9 of row
        // ORVEK_TRACKS + 2. With a 32-step text the same step would read levels[20].
        for (uint32_t s = 0; s < length; ++s)
            p.rows[(s / 16) * ORVEK_TRACKS + lane.track] |= levels[s % count] << (2 * (s % 16));
    }
    // Returned by value and stored inside the library record, so the constexpr tables carry
    // finished rows and no packing is left to do at run time.
    return p;
}

// Builds a one-page state from a full set of rows. Unlike pattern(), it names no tracks: the
// position of a string in the list is its row number, so a row left out or swapped would shift the
// music to other tracks. That is why silent rows are written as 16 dots. Each string goes through
// stepRow(), which accepts neither spaces nor any length but 16.
constexpr OrvekState groove(uint32_t kit, uint32_t tempo, std::initializer_list<const char*> rows) {
    // Checked before the loop, so that t cannot run past the rows of a page and no row is left out
    // by mistake. The factory grooves each list 17 strings.
    if (rows.size() != ORVEK_TRACKS) invalidFactoryData();
    // Value-initialised so that whatever is not assigned below has a defined content, which
    // constant evaluation also needs before the object can be returned.
    OrvekState state{};
    uint32_t t = 0;
    // Fills the rows from 0 upward, in the order of the text. This is the same layout as page 0 in
    // pattern(), where the page term is zero and the row index equals the track.
    for (const char* row : rows) state.rows[t++] = stepRow(row);
    // Should agree with the table that holds the groove: kit0Grooves passes 0, kit1Grooves 1 and
    // kit2Grooves 2. The lookup picks a table by kit number and returns the record as it is,
    // without setting this field.
    state.kit = kit;
    state.tempo = tempo;
    state.followsHost = 0;
    return state;
}

// ---------------------------------------------------------------------------------------------
// House

constexpr OrvekLibraryPattern houseBlock[] = {
    {"Club Four", "Start here. Count four kicks, then listen for the clap on beats 2 and 4.", House, Starter, 0,
     122, 50,
     pattern(16, {
                     {Kick, "2...1...2...1..."},
                     {Clap, "....2.......2..."},
                     {OpenHat, "..1...1...1...1."},
                 })},
    {"Deep Pocket", "Quiet shaker notes lean around a steady kick and a late percussion hit.", House, Starter, 1,
     118, 55,
     pattern(16, {
                     {Kick, "2...1...2...1..."},
                     {Clap, "....1.......1..."},
                     {ClosedHat, "..1...1...1...1."},
                     {Shaker, ".3.3.3.3.3.3.3.3"},
                     {Perc, "..............1."},
                 })},
    {"Piano House", "Clap and snare reinforce the backbeat, leaving space for piano chords.", House, Starter, 0, 124,
     52,
     pattern(16, {
                     {Kick, "2...1...2...1..."},
                     {Snare, "....1.......1..."},
                     {Clap, "....2.......2..."},
                     {OpenHat, "..1...1...1...1."},
                 })},
    {"Jack Steps", "Try the swung hats and rim ghosts over a steady dance pulse.", House, Advanced, 0, 125, 58,
     pattern(32, {
                     {Kick, "2...1...2...1..."},
                     {Clap, "....2.......2... ....2.......2..."},
                     {ClosedHat, "..13..13..13..13 ..13..13..13.3.."},
                     {OpenHat, "................ ..............1."},
                     {Rim, ".3.....3.3....3. .3.....3.3..3..3"},
                 })},
    {"Chrome Disco", "Sixteenth-note shakers and offbeat hats leave room for a moving bassline.", House, Advanced, 0,
     120, 52,
     pattern(32, {
                     {Kick, "2...1...2...1..."},
                     {Clap, "....2.......2... ....2.......2..3"},
                     {OpenHat, "..1...1...1...1."},
                     {Shaker, "3313331333133313 3313331333133312"},
                 })},
    {"Rolling Room", "Low tom replies fill the gaps between claps.", House, Advanced, 1, 126, 54,
     pattern(32, {
                     {Kick, "2...1...2...1..."},
                     {Clap, "....2.......2..."},
                     {ClosedHat, "..1...1...1...1."},
                     {LowTom, ".......1..3...1. ......1..1.3..13"},
                 })},
    {"Broken Floor", "A skipping kick makes this a useful starting point for broken-beat house.", House, Advanced, 2,
     123, 56,
     pattern(32, {
                     {Kick, "2.....1.2..1.... 2..1..1...1.1..."},
                     {Clap, "....2.......2... ....2.......2.3."},
                     {ClosedHat, "3.1.3.1.3.1.3.1."},
                     {Perc, "...........1.... ...............1"},
                 })},
    {"Warehouse Ride", "A bright ride grows into a fourth-bar fill under a steady kick.", House, Advanced, 2, 130, 50,
     pattern(64, {
                     {Kick, "2...1...2...1..."},
                     {Clap, "....2.......2... ....2.......2... ....2.......2... ....2..........."},
                     {Ride, "..3...3...3...3. ..1...1...1...1. 1.1.1.1.1.1.1.1. 2.1.2.1.2......."},
                     {Crash, "1............... ................ ................ ................"},
                     {HighTom, "................ ................ ................ ...........1...."},
                     {LowTom, "................ ................ ................ .............1.."},
                     {Fill, "................ ................ ................ ........3.3.1.22"},
                 })},
    {"Long Mix", "A restrained four-bar groove with a late hat opening and a turn into the downbeat.", House,
     Advanced, 1, 116, 53,
     pattern(64, {
                     {Kick, "2...1...2...1... 2...1...2...1... 2...1...2...1... 2...1...2...1.1."},
                     {Snare, "................ ................ ................ .............313"},
                     {Clap, "....1.......1..."},
                     {ClosedHat, "..1...1...1...1. ..1...1...1...1. ..1...1...1...1. ..1...1.......1."},
                     {OpenHat, "................ ................ ................ ..........1....."},
                     {Shaker, "................ .3.3.3.3.3.3.3.3 .3.3.3.3.3.3.3.3 .3.3.3.3.3.3...."},
                 })},
    {"Lift Off", "A fourth-bar dip makes the next downbeat land clearly.", House, Advanced, 1, 128, 51,
     pattern(64, {
                     {Kick, "2...1...2...1... 2...1...2...1... 2...1...2...1... 2...1..........."},
                     {Clap, "....2.......2..."},
                     {OpenHat, "..1...1...1...1. ..1...1...1...1. ..1...1...1...1. ..1...1........."},
                     {Sub, "2............... ................ ................ ................"},
                     {Shaker, "3131313131313131 3131313131313131 3131313131313131 3131313131......"},
                     {Crash, "2............... ................ ................ ................"},
                     {Fill, "................ ................ ................ ............3.12"},
                 })},
};

// ---------------------------------------------------------------------------------------------
// Hip hop

constexpr OrvekLibraryPattern hipHopBlock[] = {
    {"Crate Beat", "A swung boom-bap starter. Hear the ghost snare just before beat 4.", HipHop, Starter, 0, 88, 58,
     pattern(16, {
                     {Kick, "2......1..1....."},
                     {Snare, "....2......32..."},
                     {ClosedHat, "1.1.1.1.1.1.1.13"},
                 })},
    {"Quiet Crate", "Leave room for a vocal with sparse hats and a plain backbeat.", HipHop, Starter, 0, 76, 55,
     pattern(16, {
                     {Kick, "2.........1....."},
                     {Snare, "....1.......1..."},
                     {ClosedHat, "1...3...1...3..."},
                 })},
    {"Slow Clap Pocket", "A laid-back clap sits over syncopated kicks and a quiet shaker.", HipHop, Starter, 1, 82, 54,
     pattern(16, {
                     {Kick, "2..1......1..1.."},
                     {Clap, "....2.......2..."},
                     {Shaker, "3.3.3.3.3.3.3.3."},
                 })},
    {"Heavy Half", "The snare lands on beat 3 at 140 BPM. Count it in half-time for a 70 BPM feel.", HipHop, Starter,
     1, 140, 50,
     pattern(16, {
                     {Kick, "2.....1........3"},
                     {Snare, "........2......."},
                     {ClosedHat, "1.1.1.1.1.1.1331"},
                     {Sub, "2.............1."},
                 })},
    {"Chopped Hats", "Compare the short hat bursts at the end of each bar.", HipHop, Advanced, 1, 92, 56,
     pattern(32, {
                     {Kick, "2.....1...1..... 2.....1..1......"},
                     {Snare, "....2.......2..."},
                     {ClosedHat, "1.1.1.1.1.1.2333 1.1.1.1.1.1.1232"},
                 })},
    {"Side Street", "Ghost snare and late percussion give the backbeat a loose feel.", HipHop, Advanced, 2, 94, 57,
     pattern(32, {
                     {Kick, "2......1..1..... 2.....1...1..1.."},
                     {Snare, "....2..3....2..3 ..3.2..3.3..2..."},
                     {ClosedHat, "1.3.1.3.1.3.1.3."},
                     {Perc, ".............1.. .....1.......1.."},
                 })},
    {"Grain Loop", "A kick pickup links two bars of shuffled hats and soft rim hits.", HipHop, Advanced, 0, 84, 60,
     pattern(32, {
                     {Kick, "2.........1....1 2......1..1....."},
                     {Snare, "....2.......2..."},
                     {ClosedHat, "1.31.31.1.31.31. 1.31.31.1.31.3.1"},
                     {Rim, "...3......3..... .....3....3...3."},
                 })},
    {"Double-Time Turn", "A four-bar trap loop with changing sub accents and a closing hat run.", HipHop, Advanced, 1,
     148, 50,
     pattern(64, {
                     {Kick, "2......1..1..... 2.....1....1..1. 2......1..1..... 2.....1...1....."},
                     {Clap, "........2......."},
                     {ClosedHat, "1.1.1.1.1.1.1.1. 1.1.1.1.1.1.1333 1.1.1.1.1.1.1.1. 1.1.1.1.21313132"},
                     {Sub, "2......1..1..... 1.....2....1..1. 1......1..2..... 2.....1...2....."},
                 })},
    {"After Hours", "A sparse four-bar pocket with small shifts that leave a melody room.", HipHop, Advanced, 0, 72, 57,
     pattern(64, {
                     {Kick, "2.........1..... 2.........1..1.. 2.........1..... 2......1..1....."},
                     {Snare, "....1.......1... ....1.......1... ....1.......1... ....1.......1..3"},
                     {ClosedHat, "1...3...1...3... 1...3...1...3.3. 1...3...1...3... 1...3...1.3.3..."},
                     {Rim, "................ ................ ..............3. ................"},
                 })},
    {"Iron Cypher", "The rim stays dry and the last bar breaks for a short tom answer.", HipHop, Advanced, 2, 99, 53,
     pattern(64, {
                     {Kick, "2......1..1..... 2......1..1..... 2......1..1..... 2......1........"},
                     {Rim, "....2.......2... ....2.......2... ....2.......2... ....2..........."},
                     {ClosedHat, "1.3.1.3.1.3.1.3. 1.3.1.3.1.3.1.3. 1.3.1.3.1.3.1.3. 1.3.1.3........."},
                     {HighTom, "................ ................ ................ ..........2.1..."},
                     {LowTom, "................ ................ ................ .............1.2"},
                 })},
};

// ---------------------------------------------------------------------------------------------
// Rock

constexpr OrvekLibraryPattern rockBlock[] = {
    {"First Backbeat", "Count the kick on beats 1 and 3 and the snare on beats 2 and 4.", Rock, Starter, 0, 94, 50,
     pattern(16, {
                     {Kick, "2.......2......."},
                     {Snare, "....2.......2..."},
                     {ClosedHat, "1.3.1.3.1.3.1.3."},
                 })},
    {"Garage Drive", "Eighth-note hats and an extra kick before beat 3 give this beat momentum.", Rock, Starter, 2, 148,
     50,
     pattern(16, {
                     {Kick, "2.....1.2......."},
                     {Snare, "....2.......2..."},
                     {ClosedHat, "1.1.1.1.1.1.1.1."},
                 })},
    {"Wide Half", "The snare drops to beat 3 while a late kick keeps the phrase moving.", Rock, Starter, 0, 104, 50,
     pattern(16, {
                     {Kick, "2..........1..1."},
                     {Snare, "........2......."},
                     {ClosedHat, "1.1.1.1.1.1.1.1."},
                 })},
    {"Rim Verse", "Use the dry rim and softer hats under a verse or quieter guitar part.", Rock, Advanced, 0, 98, 53,
     pattern(32, {
                     {Kick, "2.......1.1..... 2.......1.1...1."},
                     {Rim, "....1.......1... ....1.......1..3"},
                     {ClosedHat, "3.3.3.3.3.3.3.3."},
                 })},
    {"Open Chorus", "The crash marks the first bar. The ride keeps the chorus moving afterward.", Rock, Advanced, 0,
     122, 50,
     pattern(32, {
                     {Kick, "2.......2.1..... 2.......2.1...1."},
                     {Snare, "....2.......2..."},
                     {Crash, "2............... ................"},
                     {Ride, "..1.1.1.1.1.1.1. 1.1.1.1.1.1.1.1."},
                 })},
    {"Tom Walk", "Low and high drums answer each other around the backbeat.", Rock, Advanced, 2, 112, 51,
     pattern(32, {
                     {Kick, "2.......1.1....."},
                     {Snare, "....2.......2..."},
                     {ClosedHat, "1...1...1...1..."},
                     {HighTom, "......1.......1. ......1..1....1."},
                     {LowTom, ".......1.......1 .......1..1....2"},
                 })},
    {"Straight Through", "An even eighth-note beat with a kick pickup into the next bar.", Rock, Advanced, 2, 168, 50,
     pattern(32, {
                     {Kick, "2.......1....... 2.......1.....1."},
                     {Snare, "....2.......2..."},
                     {ClosedHat, "1.1.1.1.1.1.1.1."},
                 })},
    {"Room Shuffle", "Swung sixteenths and soft snare notes make a loose four-bar loop.", Rock, Advanced, 0, 86, 60,
     pattern(64, {
                     {Kick, "2.........1..... 2......3..1..... 2.........1..3.. 2......3..1....."},
                     {Snare, "....2..3....2..3 ....2.3.3...2.3. ....2..3...32..3 ....2..3.3..2333"},
                     {ClosedHat, "1313131313131313 1313131313131313 1313131313131313 13131313131313.."},
                     {OpenHat, "................ ................ ................ ..............1."},
                 })},
    {"Arena Turn", "A wide crash accents the entrance. A tom run at the end leads into the next section.", Rock,
     Advanced, 2, 128, 50,
     pattern(64, {
                     {Kick, "2.......2.1..... 2.......2.1..... 2.......2.1..... 2.......2......."},
                     {Snare, "....2.......2... ....2.......2... ....2.......2... ....2..........."},
                     {ClosedHat, "..1.1.1.1.1.1.1. 1.1.1.1.1.1.1.1. 1.1.1.1.1.1.1.1. 1.1.1.1........."},
                     {Crash, "2............... ................ ................ ................"},
                     {HighTom, "................ ................ ................ ........2.1.1..."},
                     {LowTom, "................ ................ ................ .............122"},
                 })},
    {"Quiet to Loud", "Start with rim and hats, then bring in the snare and ride across four bars.", Rock, Advanced, 0,
     78, 50,
     pattern(64, {
                     {Kick, "................ 1.........1..... 2.........1..... 2.......2.1....."},
                     {Snare, "................ ................ ....1.......1..3 ....2.......2.33"},
                     {Rim, "....1.......1... ....1.......1... ................ ................"},
                     {ClosedHat, "3.3.3.3.3.3.3.3. 1.3.1.3.1.3.1.3. 1.1.1.1.1.1.1.1. ................"},
                     {Ride, "................ ................ ................ 2.1.1.1.2.1.1.1."},
                 })},
};

// ---------------------------------------------------------------------------------------------
// Dancehall

constexpr OrvekLibraryPattern dancehallBlock[] = {
    {"Yard Pocket", "The rim answers the kick just before beat 3. Tap the hats to hear the space between them.",
     Dancehall, Starter, 0, 96, 51,
     pattern(16, {
                     {Kick, "2.....1...1....."},
                     {Rim, ".......2......1."},
                     {ClosedHat, "..1...1...1...1."},
                 })},
    {"Digital Yard", "A deep sub and late clap give this simple digital riddim a firm center.", Dancehall, Starter, 1,
     99, 50,
     pattern(16, {
                     {Kick, "2.......2.....1."},
                     {Sub, "2.......1......."},
                     {Clap, "....2........1.."},
                     {ClosedHat, "..1...1...1...1."},
                 })},
    {"Light Riddim", "A more open groove with beat-3 snare and offbeat shakers.", Dancehall, Starter, 0, 92, 53,
     pattern(16, {
                     {Kick, "2.........1....."},
                     {Snare, "........2......."},
                     {Shaker, "..1...1...1...1."},
                 })},
    {"Spring Step", "The low drum and rim trade accents while the hats stay light.", Dancehall, Advanced, 1, 101, 54,
     pattern(32, {
                     {Kick, "2.......1......."},
                     {LowTom, "2.....1...2..... 1.....2...1...1."},
                     {Rim, "...1...2...1..2. ...2...1...2...."},
                     {ClosedHat, "..3...3...3...3."},
                 })},
    {"Corner Clap", "A bright clap pattern over two bars, with a short open-hat reply.", Dancehall, Advanced, 0, 104,
     50,
     pattern(32, {
                     {Kick, "2..1....2......."},
                     {Clap, "....2..1....2... ...1..2.....2..."},
                     {ClosedHat, "1.1.1.1.1.1.1.1. 1.1.1.1.1.1.1..1"},
                     {OpenHat, "................ ..............1."},
                 })},
    {"Late Pocket", "Soft snare notes and a cross-rim reply create a slower, syncopated pocket.", Dancehall, Advanced,
     0, 90, 55,
     pattern(32, {
                     {Kick, "2......1...1.... 2......1..1....."},
                     {Snare, "...3..1.....1..3 .3....1..3..1..."},
                     {Rim, "........2.....1. .......2......1."},
                     {ClosedHat, "..1...1...1...1."},
                 })},
    {"Bell Run", "A bell answer changes position in bar 2 while the shared pulse stays put.", Dancehall, Advanced, 2,
     105, 52,
     pattern(32, {
                     {Kick, "2.......2......."},
                     {Clap, "....1.......1..."},
                     {ClosedHat, "..1...1...1...1."},
                     {Bell, ".....2.......1.. ...2......1....."},
                 })},
    {"Rolling Yard", "Steady rim accents let the shaker and percussion shift over four bars.", Dancehall, Advanced, 1,
     98, 53,
     pattern(64, {
                     {Kick, "2.......2......."},
                     {Rim, "...2..2....2..2."},
                     {Shaker, "..1...1...1...1. .1.1.1.1.1.1.1.1 3.1.3.1.3.1.3.1. 3313331333133313"},
                     {Perc, ".........1...... ..........1...1. .....1...1...... .....1.....1..1."},
                 })},
    {"Floor Talk", "A cross-lane clap and snare phrase leaves space for a bass hook.", Dancehall, Advanced, 1, 94, 52,
     pattern(64, {
                     {Kick, "2.........1....."},
                     {Clap, "...2......1..... ...2......1..1.. ...2......1..... ...2......1....."},
                     {Snare, ".......2......2. .......2........ .......2......2. .......2....3.23"},
                     {ClosedHat, "..3...3...3...3."},
                 })},
    {"Street Lights", "A brighter four-bar riddim ends with a quick tom and rim turnaround.", Dancehall, Advanced, 2,
     109, 51,
     pattern(64, {
                     {Kick, "2..1....2......."},
                     {Clap, "....2.......2... ....2.......2... ....2.......2... ....2..........."},
                     {ClosedHat, "1.1.1.1.1.1.1.1. 1.1.1.1.1.1.1... 1.1.1.1.1.1.1.1. 1.1.1.1.1.1....."},
                     {OpenHat, "................ ..............1. ................ ................"},
                     {Rim, "......1.......1. ......1.......1. ......1.......1. ......1....2.2.."},
                     {HighTom, "................ ................ ................ ............2..."},
                     {LowTom, "................ ................ ................ ..............12"},
                 })},
};

// ---------------------------------------------------------------------------------------------
// Pop

constexpr OrvekLibraryPattern popBlock[] = {
    {"Clean Verse", "A simple clap backbeat gives a singer or melody room.", Pop, Starter, 0, 102, 50,
     pattern(16, {
                     {Kick, "2.......1.1....."},
                     {Clap, "....2.......2..."},
                     {ClosedHat, "1.1.1.1.1.1.1.1."},
                 })},
    {"Soft Half", "A single clap on beat 3 creates space for a slower pop hook.", Pop, Starter, 1, 77, 51,
     pattern(16, {
                     {Kick, "2..........1...."},
                     {Clap, "........2......."},
                     {ClosedHat, "1.3.1.3.1.3.1.3."},
                 })},
    {"Bright Chorus", "Four kicks and open hats lift a chorus with an even dance-pop pulse.", Pop, Starter, 1, 122, 50,
     pattern(16, {
                     {Kick, "2...1...2...1..."},
                     {Snare, "....1.......1..."},
                     {Clap, "....2.......2..."},
                     {OpenHat, "..1...1...1...1."},
                 })},
    {"Offbeat Hook", "A late kick and percussion answer follow the vocal-friendly backbeat.", Pop, Advanced, 1, 108, 52,
     pattern(32, {
                     {Kick, "2.......2.....1. 2.......2...1..."},
                     {Snare, "....2.......2..."},
                     {ClosedHat, "1.1.1.1.1.1.1.1."},
                     {Perc, "...............1 ......1......1.."},
                 })},
    {"Glitter Pocket", "Shaker accents and a soft bell give two bars a light bounce.", Pop, Advanced, 0, 114, 54,
     pattern(32, {
                     {Kick, "2.......1.1..... 2.......1.....1."},
                     {Clap, "....2.......2..."},
                     {Shaker, "3.2.3.233.2.3.23 3.2.3.233.2.3.2."},
                     {Bell, ".......3........ .......3.....3.."},
                 })},
    {"Synth Pop Drive", "Layered clap and snare give the backbeat a firm electronic snap.", Pop, Advanced, 0, 116, 50,
     pattern(32, {
                     {Kick, "2.......2.1..... 2.......2.1...1."},
                     {Snare, "....2.......2..."},
                     {Clap, "....2.......2..."},
                     {ClosedHat, "1313131313131313"},
                 })},
    {"Alt Pop Skip", "Broken kicks, muted hats, and a dry rim suit a more angular hook.", Pop, Advanced, 2, 96, 54,
     pattern(32, {
                     {Kick, "2..1.....1..1... 2.....1..1....1."},
                     {Rim, "....2.......2... ....2.....2....."},
                     {ClosedHat, "3.3.3.3.3.3.3.3."},
                 })},
    {"Midnight Lift", "The chorus builds through brighter hats and closes with a short fill.", Pop, Advanced, 1, 124, 51,
     pattern(64, {
                     {Kick, "2...1...2...1... 2...1...2...1... 2...1...2...1... 2...1...2......."},
                     {Snare, "................ ................ ................ .............312"},
                     {Clap, "....2.......2... ....2.......2... ....2.......2... ....2..........."},
                     {ClosedHat, "..3...3...3...3. ..1...1...1...1. 3...3...3...3... 3...3...3......."},
                     {OpenHat, "................ ................ ..1...1...1...1. ..2...2...2....."},
                     {Crash, "1............... ................ ................ ................"},
                     {Fill, "................ ................ ................ ............2..."},
                 })},
    {"Bridge and Return", "Pull the beat back to rim and shaker, then bring in the snare for the return.", Pop, Advanced,
     0, 92, 52,
     pattern(64, {
                     {Kick, "2.........1..... 2.........1..... 2.........1..... 2.......2.1....."},
                     {Snare, "................ ................ ..............33 ....2.......2..."},
                     {Rim, "....1.......1... ....1.......1..3 ....1.......1... ................"},
                     {ClosedHat, "................ ................ ................ 1.1.1.1.1.1.1.1."},
                     {Shaker, "..1...1...1...1. ..1...1...1.3.1. 3.1.3.1.3.1.3.1. 3.1.3.1.3.1.3.1."},
                 })},
    {"Final Chorus", "A crash and clap push the hook forward, with a brief gap at the end.", Pop, Advanced, 1, 120, 50,
     pattern(64, {
                     {Kick, "2...1...2...1... 2...1...2...1... 2...1...2...1... 2...1...2...2..."},
                     {Snare, "....1.......1... ....1.......1... ....1.......1... ....1..........."},
                     {Clap, "....2.......2..1 ....2.......2... ....2.......2..1 ....2.......2..."},
                     {OpenHat, "..1...1...1...1. ..1...1...1...1. ..1...1...1...1. ..1...1...1....."},
                     {Crash, "2............... ................ 1............... ................"},
                 })},
};

// ---------------------------------------------------------------------------------------------
// Dub

constexpr OrvekLibraryPattern dubBlock[] = {
    {"First One Drop", "Leave beat 1 open. The kick and rim meet on beat 3.", Dub, Starter, 0, 72, 53,
     pattern(16, {
                     {Kick, "........2......."},
                     {Rim, "........2......."},
                     {ClosedHat, "..1...1...1...1."},
                 })},
    {"Shaker One Drop", "A soft offbeat shaker leads into a single kick and snare on beat 3.", Dub, Starter, 0, 68, 54,
     pattern(16, {
                     {Kick, "........2......."},
                     {Snare, "........2......."},
                     {Shaker, "..3...3...3...3."},
                 })},
    {"Steppers Start", "Keep the kick on all four beats and let the rim mark beat 3.", Dub, Starter, 1, 84, 51,
     pattern(16, {
                     {Kick, "2...1...2...1..."},
                     {Rim, "........2......."},
                     {ClosedHat, "..1...1...1...1."},
                 })},
    {"Tape Room", "Space between the rim hits gives an external delay room to answer.", Dub, Advanced, 0, 64, 55,
     pattern(32, {
                     {Kick, "........2......."},
                     {Rim, "........2....... ....1...2......."},
                     {ClosedHat, "..3...3...3...3."},
                 })},
    {"Rockers Pocket", "Kicks on 1 and 3 strengthen the pulse while the snare stays on 3.", Dub, Advanced, 0, 76, 53,
     pattern(32, {
                     {Kick, "2.......2....... 2.......2.....1."},
                     {Snare, "........2......."},
                     {ClosedHat, "3.1.3.1.3.1.3.1."},
                     {Rim, "................ ...............3"},
                 })},
    {"Offbeat Space", "A sparse bell and shaker pattern leaves long gaps around the one drop.", Dub, Advanced, 0, 62, 56,
     pattern(32, {
                     {Kick, "........2......."},
                     {Rim, "........2......."},
                     {Bell, "..1............. ..........1....."},
                     {Shaker, "......3.......3. ..3...........3."},
                 })},
    {"Sub and Stick", "Low sub punctuates beat 3, with a softer rim answer in the second bar.", Dub, Advanced, 1, 80, 52,
     pattern(32, {
                     {Kick, "........1......."},
                     {Sub, "........2......."},
                     {Rim, "........2....... ........2.....3."},
                     {ClosedHat, "..1...1...1...1."},
                 })},
    {"Reel Dropout", "In the last bar the low drums drop away, leaving a rim and shaker to carry the loop.", Dub,
     Advanced, 0, 70, 54,
     pattern(64, {
                     {Kick, "........2....... ........2....... ........2....... ................"},
                     {Sub, "........1....... ........1....... ........1....... ................"},
                     {LowTom, "................ ................ ............1... ................"},
                     {Rim, "........2....... ........2....... ........2....... ........2.....1."},
                     {ClosedHat, "3.1.3.1.3.1.3.1. 3.1.3.1.3.1.3.1. 3.1.3.1.3.1.3.1. ................"},
                     {Shaker, "..1...1...1...1. ..1...1...1...1. ..1...1...1...1. ..1...1...1.3.1."},
                 })},
    {"Night Stepper", "An open hi-hat and low tom briefly answer a four-bar driving steppers rhythm.", Dub, Advanced, 1,
     90, 52,
     pattern(64, {
                     {Kick, "2...1...2...1..."},
                     {Rim, "........2......."},
                     {ClosedHat, "..1...1...1...1. ..1...1...1..... ..1...1...1...1. ..1...1...1...1."},
                     {OpenHat, "................ ..............1. ................ ................"},
                     {LowTom, "................ ................ ................ .............1.1"},
                 })},
    {"Dub Return", "A one-drop loop gradually clears out and returns with a crash on the downbeat.", Dub, Advanced, 0,
     78, 54,
     pattern(64, {
                     {Kick, "........2....... ........2....... ........1....... ................"},
                     {Rim, "........2....... ........1....... ................ ........3......."},
                     {ClosedHat, "..1...1...1...1. ..1...1......... ..3............. ................"},
                     {Shaker, ".3.3.3.3.3.3.3.3 .3.3.3.3........ ................ ................"},
                     {Crash, "2............... ................ ................ ................"},
                 })},
};

// ---------------------------------------------------------------------------------------------
// Factory grooves, one table per kit; every row is written out.

constexpr OrvekFactoryGroove kit0Grooves[] = {
    {"First Strike", groove(0, 124,
                            {
                                "2...1...1...1.1.", "....1.......2...", "....3.......1...", "..1...1...1.131.",
                                "......1.......1.", "................", "................", "................",
                                "................", "................", "................", "................",
                                "................", "................", "................", "................",
                                "1.31.32.1.31.31.",
                            })},
};

// The position of a record is the index callers pass to orvek_factory_groove(), so Low Beam is (1,
// 0) and Sidechain is (1, 1). New records belong at the end if existing indices are to keep their
// meaning. The first row of Low Beam, "2...1...2...1.1.", packs to 0x11020102: the hit at step 14
// adds 1 << 28 to the plain four-beat row.
constexpr OrvekFactoryGroove kit1Grooves[] = {
    {"Low Beam", groove(1, 126,
                        {
                            "2...1...2...1.1.", "....3.......3...", "....2.......2...", "..1..31...1.331.",
                            "......1.......2.", "..3.............", "...3...........1", "................",
                            "................", ".3...3...3...3..", "................", "3...............",
                            ".......1.....3..", "................", "................", "................",
                            "1.31.32.1.31.31.",
                        })},
    {"Sidechain", groove(1, 146,
                         {
                             "2.....1....1...3", "........2......3", "........1.......", "2.33.133..1.3311",
                             "......1.........", ".1.........1....", "................", "......3.........",
                             ".............3..", ".3.......3......", "....1...........", "................",
                             "...1.......3....", "3...............", "..............1.", "...............3",
                             "................",
                         })},
};

// Both records pass 2 as their kit, in step with the table's place in grooveTables. Adding a
// record needs no other edit, since the count is taken from the array size.
constexpr OrvekFactoryGroove kit2Grooves[] = {
    {"Broken Grid", groove(2, 136,
                           {
                               "2......3..1..1..", "....2......32...", "....3.......1...", "1.3..31.1.31.33.",
                               "......3.......1.", ".......1........", "...1.....3......", "...........1....",
                               "................", ".3.....3.3.....1", "................", "3...............",
                               "......1.........", "..3..........1..", "................", "...............3",
                               ".....32......31.",
                           })},
    {"Mill Shift", groove(2, 154,
                          {
                              "2....1..2......1", "....2.3.....2..3", "..........1.....", "..1...33.1...33.",
                              "......1.......1.", "..1.............", "................", ".........3......",
                              "...3.......1....", ".3...3...3......", "1.........3.....", "................",
                              ".......1........", "................", "3...............", "..............2.",
                              "................",
                          })},
};

// A view of one genre's array. The arrays have different names but the lookup must walk them as
// one list, and this pair of pointer and count gives them a common type.
struct LibraryBlock {
    // Points at the first record of a namespace-level constexpr array. Nothing is owned or freed,
    // and the pointer stays valid for the whole run of the program.
    const OrvekLibraryPattern* records;
    // Taken from the array type by block(), never typed in by hand, so it cannot drift from the
    // number of records.
    uint32_t count;
};

// Takes the array by reference so that the compiler can deduce N. A plain pointer parameter would
// lose the length, and the count would have to be passed separately.
template <uint32_t N>
constexpr LibraryBlock block(const OrvekLibraryPattern (&records)[N]) {
    // The array turns into a pointer to its first record here, while N preserves the length that
    // this conversion drops.
    return {records, N};
}

// Genre order 0 to 5.
constexpr LibraryBlock libraryBlocks[] = {
    block(houseBlock), block(hipHopBlock), block(rockBlock), block(dancehallBlock), block(popBlock), block(dubBlock),
};

// The same idea as LibraryBlock, for grooves. A count per table is needed because the kits differ:
// kit 0 has one groove, kits 1 and 2 have two each.
struct GrooveTable {
    const OrvekFactoryGroove* grooves;
    uint32_t count;
};

// Indexed directly by kit number, so the order of the entries is significant. The array is sized
// by ORVEK_KITS: an extra entry would not compile, while a kit without an entry would get a null
// pointer and a count of 0, which the lookup functions treat as a kit with no grooves.
constexpr GrooveTable grooveTables[ORVEK_KITS] = {
    {kit0Grooves, sizeof kit0Grooves / sizeof kit0Grooves[0]},
    {kit1Grooves, sizeof kit1Grooves / sizeof kit1Grooves[0]},
    {kit2Grooves, sizeof kit2Grooves / sizeof kit2Grooves[0]},
};

// Adds up the real block sizes, so one function serves both the build-time check and the exported
// count, and the two cannot disagree.
constexpr int32_t libraryCount() {
    uint32_t total = 0;
    for (const LibraryBlock& b : libraryBlocks) total += b.count;
    // The sum is unsigned like the block counts, while the C interface uses int32_t for library
    // counts and indices. The value is checked to be 60 below, so the conversion loses nothing.
    return static_cast<int32_t>(total);
}

// Each block is in its genre's place, ten records with the starters first.
constexpr bool blocksAreOrdered() {
    // Here g is at once the block's position and the genre number expected in each of its records.
    for (uint32_t g = 0; g < sizeof libraryBlocks / sizeof libraryBlocks[0]; ++g) {
        const LibraryBlock& b = libraryBlocks[g];
        // Equal block sizes make a library index easy to split: index / 10 is the genre and index
        // % 10 the place within it. Adding an eleventh pattern to a genre means changing this
        // number and the total asserted below.
        if (b.count != 10) return false;
        for (uint32_t i = 0; i < b.count; ++i) {
            // Catches both a stray record and a misplaced block. If the hip hop and rock blocks
            // traded places, position 1 would hold records of genre 2 and the first of them would
            // fail.
            if (b.records[i].genre != g) return false;
            // Within a block the value may stay the same or rise, never fall. House runs 0, 0, 0,
            // 1 and so on with three starters, hip hop has four, and both pass; a starter placed
            // after an advanced pattern gives 0 < 1 and fails. The i > 0 test comes first so that
            // the first record does not look at a neighbour before the array.
            if (i > 0 && b.records[i].advanced < b.records[i - 1].advanced) return false;
        }
    }
    // Reached only when every record of every listed block has passed. The function says nothing
    // about how many blocks there are; the total count covers that.
    return true;
}

// Six genres of ten. This catches a block missing from libraryBlocks, which blocksAreOrdered()
// would accept as long as the remaining ones are in order.
static_assert(libraryCount() == 60);
// Covers what the total cannot see, such as blocks of 11 and 9 records that still add up to 60.
static_assert(blocksAreOrdered());

} // namespace

// Valid indices for orvek_library_pattern() run from 0 to one less than this value. The result is
// the same on each call, so a caller may keep it.
extern "C" int32_t orvek_library_pattern_count(void) { return libraryCount(); }

// Treats the genre blocks as one continuous list. Index 23, for example, skips house (23 - 10 =
// 13) and hip hop (13 - 10 = 3) and lands on record 3 of the rock block, Rim Verse. The pointer
// refers to a constant table entry, so the caller must neither free nor change it, and it stays
// valid for the life of the program.
extern "C" const OrvekLibraryPattern* orvek_library_pattern(int32_t index) {
    // A negative index, taken without sign, is larger than every block and falls through.
    uint32_t i = static_cast<uint32_t>(index);
    // At the top of each pass i is the index relative to the start of the current block, which is
    // why it can be compared with that block's count alone.
    for (const LibraryBlock& b : libraryBlocks) {
        if (i < b.count) return &b.records[i];
        // Runs only when i is at least b.count, so the unsigned subtraction cannot wrap around and
        // make a bad index look like a good one.
        i -= b.count;
    }
    // Index 60 arrives here with i reduced to 0 after the last block, and larger values with a
    // remainder. Callers can use null as the end of the list or as the sign of a bad index.
    return nullptr;
}

// An unknown kit counts as a kit with no grooves and gives 0, so a loop over the result simply
// does nothing. The range test must come before the table is read, since grooveTables has no entry
// at or beyond ORVEK_KITS.
extern "C" int32_t orvek_factory_groove_count(uint32_t kit) {
    return kit < ORVEK_KITS ? static_cast<int32_t>(grooveTables[kit].count) : 0;
}

// Finds a groove by its kit and its position in that kit's table. Both arguments are unsigned, so
// a negative number converted by the caller becomes very large and fails the upper limit. For
// instance (2, 1) gives Mill Shift, while (0, 1) gives null because kit 0 has a single groove.
extern "C" const OrvekFactoryGroove* orvek_factory_groove(uint32_t kit, uint32_t index) {
    // The order of the two tests matters: || stops at a bad kit, so grooveTables[kit] is read only
    // when kit is in range.
    if (kit >= ORVEK_KITS || index >= grooveTables[kit].count) return nullptr;
    // Points into the constant table and does not copy, so repeated calls with the same arguments
    // return the same address. A caller that wants to edit the groove has to copy the state first.
    return &grooveTables[kit].grooves[index];
}
