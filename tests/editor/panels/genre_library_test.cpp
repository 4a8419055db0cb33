/*
 * Tests the pattern library in three layers: the catalogue built from engine records, the filter
 * that narrows it, and the browser panel that shows the result. The helpers reduce entries to
 * their ids, which are engine indexes, so expected results can be written as plain lists. The
 * panel tests keep the filter in the fixture and hand the panel a binding to it; taps and typing
 * write through that binding, and the tests then check the filter, the labels on screen and the
 * recorded loads.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/panels/orvek_genre_library.h"
#include "editor/widgets/palette.h"
#include "panel_test_support.h"
#include "platform/ui/host.h"
#include "platform/ui/ui_test_support.h"

using namespace orvek::ui;

namespace {

// Keeps the order of the entries, so comparing ids checks sorting as well as membership.
std::vector<std::int64_t> ids(const std::vector<OrvekLibraryEntry>& entries) {
    std::vector<std::int64_t> out;
    for (const auto& e : entries) out.push_back(e.id);
    return out;
}

// Both ends are included: range(0, 9) gives ten ids.
std::vector<std::int64_t> range(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> out;
    for (std::int64_t i = from; i <= to; ++i) out.push_back(i);
    return out;
}

// Sets the query alone and leaves the other filter fields at their defaults, so the result depends
// on the text search.
std::vector<std::int64_t> matching(const std::string& query) {
    OrvekLibraryFilter filter;
    filter.query = query;
    return ids(filter.apply(OrvekLibraryEntry::catalogue()));
}

} // namespace

TEST(LibraryCatalogue, HoldsEveryFactoryPatternInEngineOrder) {
    const auto& catalogue = OrvekLibraryEntry::catalogue();
    ASSERT_EQ(catalogue.size(), 60u);
    EXPECT_EQ(ids(catalogue), range(0, 59));
    // Compares addresses, not contents: a second call has to return the same object.
    EXPECT_EQ(&OrvekLibraryEntry::catalogue(), &catalogue); // built once

    const OrvekLibraryEntry& jack = catalogue[3];
    EXPECT_EQ(jack.name, "Jack Steps");
    EXPECT_EQ(jack.description, "Try the swung hats and rim ghosts over a steady dance pulse.");
    EXPECT_EQ(jack.genre, OrvekGenre::house);
    EXPECT_FALSE(jack.starter);
    EXPECT_EQ(jack.kit, 0);
    EXPECT_EQ(jack.tempo, 125);
    EXPECT_EQ(jack.length, 32);
    EXPECT_EQ(jack.swing, 58u);
    EXPECT_EQ(catalogue[59].name, "Dub Return");
    EXPECT_EQ(catalogue[59].genre, OrvekGenre::dub);
    EXPECT_TRUE(catalogue[13].starter);
    // The catalogue is laid out in blocks of ten per genre, so entry 13 has raw value 13 / 10 = 1,
    // Hip hop, and entry 59 has 5, dub.
    for (std::size_t i = 0; i < catalogue.size(); ++i) EXPECT_EQ(catalogue[i].genre.rawValue(), i / 10) << i;
}

TEST(LibraryCatalogue, SkipsMissingRecordsAndUnknownGenres) {
    std::vector<OrvekLibraryPattern> records(4);
    const char* names[] = {"Caf\u00e9 Stomp", "Seventh", "Wrapped", nullptr};
    // 3 and 5 are known genres, and 5 is the highest. 6 is one past the end, and 0xFFFFFFFF would
    // turn into -1 if it were narrowed to a signed int, slipping under a check of the upper limit
    // alone.
    const std::uint32_t genres[] = {3, 6, 0xFFFFFFFFu, 5};
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i] = {};
        records[i].name = names[i];
        records[i].description = "d";
        records[i].genre = genres[i];
        // Record 0 gets 0 and becomes a starter; record 3 gets 3 % 2 = 1 and does not.
        records[i].advanced = static_cast<std::uint32_t>(i % 2);
        records[i].kit = 2;
        records[i].tempo = 90;
        records[i].swing = 55;
        records[i].pattern.length = 64;
    }
    // Five records asked for, the last one missing.
    const auto entries = OrvekLibraryEntry::fromRecords(5, [&](std::int32_t i) -> const OrvekLibraryPattern* {
        // The pointers lead into records, which is not resized while the entries are being built.
        // Index 4 returns null to stand for the missing record.
        return i < 4 ? &records[static_cast<std::size_t>(i)] : nullptr;
    });
    // An id is the record's index in the engine, not its place in the result, so the last entry
    // keeps 3 after two records are skipped.
    ASSERT_EQ(ids(entries), (std::vector<std::int64_t>{0, 3}));
    EXPECT_EQ(entries[0].name, "Caf\u00e9 Stomp");
    EXPECT_EQ(entries[0].genre, OrvekGenre::dancehall);
    EXPECT_TRUE(entries[0].starter);
    EXPECT_EQ(entries[0].length, 64);
    EXPECT_EQ(entries[1].name, ""); // a record without a name
    EXPECT_FALSE(entries[1].starter);
    EXPECT_TRUE(OrvekLibraryEntry::matches(entries[0], "cafe stomp")); // accent in the text only
    // Kit 2 is called Foundry and kit 0 Voltage. The record's own texts contain neither word, so
    // the match comes from the kit name.
    EXPECT_TRUE(OrvekLibraryEntry::matches(entries[0], "foundry"));
    EXPECT_FALSE(OrvekLibraryEntry::matches(entries[0], "voltage"));
}

TEST(LibraryGenres, NamesBlurbsAndRawValues) {
    EXPECT_EQ(OrvekGenre::fromRawValue(1), std::optional<OrvekGenre>(OrvekGenre::hipHop));
    EXPECT_EQ(OrvekGenre::fromRawValue(5), std::optional<OrvekGenre>(OrvekGenre::dub));
    EXPECT_FALSE(OrvekGenre::fromRawValue(6));
    EXPECT_FALSE(OrvekGenre::fromRawValue(0xFFFFFFFFu));
    EXPECT_EQ(OrvekGenre(OrvekGenre::hipHop).displayName(), "Hip hop");
    // No genre stands for the unfiltered view, which has a name and blurb of its own.
    EXPECT_EQ(OrvekGenre::displayName(std::nullopt), "All genres");
    EXPECT_EQ(OrvekGenre::blurb(std::nullopt), "Pick a starter, then change a few steps to make it yours.");
    EXPECT_EQ(OrvekGenre(OrvekGenre::dancehall).blurb(), "Syncopated kick, rim, and clap pockets with space for bass.");
}

// A query is trimmed, stripped of case and accents, and looked for as one unbroken phrase inside a
// single text of the entry. That is why "club four" finds entry 0 and "four club" finds nothing. A
// query that is blank after trimming matches the full catalogue.
TEST(LibrarySearch, MatchesNameGenreDescriptionKitAndTempo) {
    const auto house = range(0, 9);
    struct Case {
        std::string query;
        std::vector<std::int64_t> expected;
    } cases[] = {
        {"house", house}, // through the genre name, "Piano House" and "Warehouse Ride" among them
        {"HOUSE", house},
        {"  house \n", house},
        {"r\u00f3ck", {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 54}}, // an accent the text lacks; "Rockers Pocket"
        {"140", {13}},                // tempo and description
        {"House 122", {}},            // the genre and the tempo are separate texts
        {"club four", {0}},
        {"four club", {}},
        {"garage", {21}},
        {"", range(0, 59)},
        {"   ", range(0, 59)},
    };
    for (const auto& c : cases) EXPECT_EQ(matching(c.query), c.expected) << c.query;

    // Collected from the kit numbers instead of listed by hand; equality also shows that no entry
    // with another kit matches the word.
    std::vector<std::int64_t> voltage;
    for (const auto& e : OrvekLibraryEntry::catalogue())
        if (e.kit == 0) voltage.push_back(e.id);
    EXPECT_EQ(matching("voltage"), voltage);
}

TEST(LibraryFilter, GenreStartersAndQueryAllHold) {
    const auto& catalogue = OrvekLibraryEntry::catalogue();
    OrvekLibraryFilter filter;
    filter.startersOnly = true;
    // The factory table has four Hip hop starters, three for every other genre.
    EXPECT_EQ(ids(filter.apply(catalogue)),
              (std::vector<std::int64_t>{0, 1, 2, 10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51, 52}));
    // The conditions add up as the test goes on: the 19 starters shrink to the three House ones,
    // and the query then leaves entry 1.
    filter.genre = OrvekGenre::house;
    EXPECT_EQ(ids(filter.apply(catalogue)), (std::vector<std::int64_t>{0, 1, 2}));
    filter.query = "pocket";
    EXPECT_EQ(ids(filter.apply(catalogue)), (std::vector<std::int64_t>{1}));
    // The query and the starters setting are still in force here. Dropping the starters setting
    // below lets entry 35 in beside 30.
    filter.genre = OrvekGenre::dancehall;
    EXPECT_EQ(ids(filter.apply(catalogue)), (std::vector<std::int64_t>{30}));
    filter.startersOnly = false;
    EXPECT_EQ(ids(filter.apply(catalogue)), (std::vector<std::int64_t>{30, 35}));
}

namespace {

// The browser on a filter the test owns, as the main view would hold it.
class GenreLibraryTest : public ::testing::Test {
protected:
    // May be called again within a test; the new host replaces the old one. size is the area of
    // the host and width is what the panel is told to lay itself out for, so the two can differ.
    void show(Size size, double width, std::int64_t slot = 0) {
        Binding<OrvekLibraryFilter> binding{[this] { return filter; },
                                            [this](OrvekLibraryFilter f) {
                                                // The panel changes the filter through this setter
                                                // alone, so writes counts its own changes.
                                                // Invalidating the host makes the next lookup see
                                                // the new filter.
                                                filter = std::move(f);
                                                ++writes;
                                                host->invalidate();
                                            }};
        auto onLoad = [this](std::int64_t id, bool useKit) { loads.emplace_back(id, useKit); };
        host = panels_testing::panelHost(ScrollView(Node(OrvekGenreLibrary{slot, width, binding, onLoad})), size);
    }
    // Changes the filter from outside the panel, as its owner might, so writes stays as it was.
    void setFilter(const std::function<void(OrvekLibraryFilter&)>& change) {
        change(filter);
        host->invalidate();
    }
    std::string resultLine() { return host->find("genre-result-count").label(); }
    bool selected(const std::string& label) { return host->find(label).hasTrait(Trait::selected); }

    OrvekLibraryFilter filter;
    int writes = 0;
    std::vector<std::pair<std::int64_t, bool>> loads;
    // Declared last and so destroyed first, while the filter and the lists that the panel's
    // callbacks reach through this still exist.
    std::unique_ptr<Host> host;
};

} // namespace

TEST_F(GenreLibraryTest, ResultLineCountsWhatTheFilterKeepsForTheSlot) {
    // Static, so it can be checked without a host. Slot 1 reads as pattern B.
    EXPECT_EQ(OrvekGenreLibrary::resultLine(12, 1), "12 patterns · Load to pattern B");
    show({1280, 2400}, 1280, 1);
    EXPECT_EQ(resultLine(), "60 patterns · Load to pattern B");
    EXPECT_FALSE(host->exists("No patterns match these filters."));
    setFilter([](OrvekLibraryFilter& f) { f.query = "club four"; });
    // A count of one drops the plural s, while zero below keeps it.
    EXPECT_EQ(resultLine(), "1 pattern · Load to pattern B");
    setFilter([](OrvekLibraryFilter& f) { f.query = "zzz"; });
    EXPECT_EQ(resultLine(), "0 patterns · Load to pattern B");
    EXPECT_TRUE(host->exists("No patterns match these filters."));
    EXPECT_FALSE(host->exists("Load Club Four"));
}

TEST_F(GenreLibraryTest, ChipsSelectOneGenreAndKeepTheOtherSettings) {
    // The starters, kit and query fields all move away from their defaults, so a chip that wrote a
    // fresh filter with just the genre set would fail the checks below.
    filter.startersOnly = true;
    filter.useSuggestedKit = false;
    filter.query = "o";
    show({1280, 1400}, 1280);
    EXPECT_TRUE(selected("All genres"));
    EXPECT_FALSE(selected("House"));
    EXPECT_TRUE(host->exists("Pick a starter, then change a few steps to make it yours."));

    host->find("Hip hop").tap();
    EXPECT_EQ(filter.genre, std::optional<OrvekGenre>(OrvekGenre::hipHop));
    EXPECT_TRUE(filter.startersOnly);
    EXPECT_FALSE(filter.useSuggestedKit);
    EXPECT_EQ(filter.query, "o");
    EXPECT_TRUE(selected("Hip hop"));
    EXPECT_FALSE(selected("All genres"));
    EXPECT_TRUE(host->exists("Swung boom bap, open pockets, and half-time trap."));
    // Hip hop has four starters, and the query "o" keeps them all because it occurs in the genre's
    // name.
    EXPECT_EQ(resultLine(), "4 patterns · Load to pattern A");

    // Counts writes instead of comparing filters, since writing back an equal filter would leave
    // no other trace.
    const int before = writes;
    host->find("Hip hop").tap(); // already selected: nothing is written
    EXPECT_EQ(writes, before);
    host->find("All genres").tap();
    EXPECT_FALSE(filter.genre);
}

TEST_F(GenreLibraryTest, TypingDeletingAndClearingTheSearch) {
    filter.genre = OrvekGenre::rock;
    filter.startersOnly = true;
    show({1280, 1400}, 1280);
    EXPECT_FALSE(host->exists("Clear search"));
    // The x makes the query match nothing. Deleting it leaves "Gar", which finds Garage Drive
    // among the rock starters, so the list has to follow a deletion as well as typing.
    host->find("Search patterns").typeText("Garx");
    EXPECT_EQ(filter.query, "Garx");
    EXPECT_EQ(resultLine(), "0 patterns · Load to pattern A");
    host->find("Search patterns").key("backspace");
    EXPECT_EQ(filter.query, "Gar");
    EXPECT_EQ(host->find("Search patterns").value(), "Gar");
    EXPECT_EQ(resultLine(), "1 pattern · Load to pattern A");
    EXPECT_TRUE(host->exists("Load Garage Drive"));

    // Clearing touches the query alone. With rock and the starters setting kept, the count returns
    // to that genre's three starters.
    host->find("Clear search").tap();
    EXPECT_EQ(filter.query, "");
    EXPECT_EQ(filter.genre, std::optional<OrvekGenre>(OrvekGenre::rock));
    EXPECT_TRUE(filter.startersOnly);
    EXPECT_TRUE(filter.useSuggestedKit);
    EXPECT_FALSE(host->exists("Clear search"));
    EXPECT_EQ(resultLine(), "3 patterns · Load to pattern A");

    // Spaces alone show the clear button and still match everything.
    host->find("Search patterns").typeText("  ");
    EXPECT_EQ(filter.query, "  ");
    EXPECT_TRUE(host->exists("Clear search"));
    EXPECT_EQ(resultLine(), "3 patterns · Load to pattern A");
}

TEST_F(GenreLibraryTest, StartersButtonAndSuggestedKitSwitch) {
    show({1280, 1400}, 1280);
    EXPECT_FALSE(selected("Starters only"));
    EXPECT_EQ(host->find("Starters only").symbols(), std::vector<std::string>{"circle"});
    host->find("Starters only").tap();
    EXPECT_TRUE(filter.startersOnly);
    EXPECT_TRUE(selected("Starters only"));
    EXPECT_EQ(host->find("Starters only").symbols(), std::vector<std::string>{"checkmark.circle.fill"});
    // Four Hip hop starters plus three for each of the other five genres: 4 + 5 * 3 = 19.
    EXPECT_EQ(resultLine(), "19 patterns · Load to pattern A");

    EXPECT_EQ(host->find("Use suggested kit").value(), "On");
    host->find("Use suggested kit").tap();
    EXPECT_FALSE(filter.useSuggestedKit);
    EXPECT_TRUE(filter.startersOnly);
}

// Steppers Start is third in the filtered list but has engine index 52, and it is the index that
// must be passed on. The kit switch is read when the button is pressed, so the second load reports
// false without the panel being built again.
TEST_F(GenreLibraryTest, LoadHandsTheEngineIndexAndTheKitSwitch) {
    filter.genre = OrvekGenre::dub;
    filter.startersOnly = true;
    show({1280, 1400}, 1280);
    host->find("Load Steppers Start").tap();
    host->find("Use suggested kit").tap();
    host->find("Load Steppers Start").activate();
    EXPECT_EQ(loads, (std::vector<std::pair<std::int64_t, bool>>{{52, true}, {52, false}}));
}

// The lines are derived from the entry: Jack Steps has 32 steps at 16 to a bar, hence 2 bars, and
// its swing of 58 is shown as a percentage. A swing of 50, as in Heavy Half, reads as Straight.
TEST_F(GenreLibraryTest, CardsShowTheirDetails) {
    show({1280, 2600}, 1280);
    struct Case {
        std::string tempoLine, feelLine;
    } cases[] = {
        {"House · 122 BPM · 1 bar", "Voltage · Straight"},    // 0 Club Four
        {"House · 125 BPM · 2 bars", "Voltage · 58% swing"},  // 3 Jack Steps
        {"House · 130 BPM · 4 bars", "Foundry · Straight"},   // 7 Warehouse Ride
        {"Hip hop · 140 BPM · 1 bar", "Pressure · Straight"}, // 13 Heavy Half
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(host->exists(c.tempoLine)) << c.tempoLine;
        EXPECT_TRUE(host->exists(c.feelLine)) << c.feelLine;
    }
    // The two badges split the catalogue between them: 19 + 41 = 60.
    EXPECT_EQ(host->findAll("Starter").size(), 19u);
    EXPECT_EQ(host->findAll("Explore").size(), 41u);
    EXPECT_TRUE(host->exists("Start here. Count four kicks, then listen for the clap on beats 2 and 4."));
}

TEST_F(GenreLibraryTest, TwoColumnsFrom765PointsOn) {
    // The host stays 1280 wide in both passes, so the column count has to come from the width
    // given to the panel. 765 itself already gets two columns.
    for (double width : {764.9, 765.0}) {
        show({1280, 4000}, width);
        const Rect first = host->find("Load Club Four").frame();
        const Rect second = host->find("Load Deep Pocket").frame();
        if (width < OrvekGenreLibrary::twoColumnWidth) {
            // In one column the second card sits below the first at the same x; in two columns it
            // sits beside it at the same y.
            EXPECT_GT(second.y, first.y) << width;
            EXPECT_DOUBLE_EQ(second.x, first.x) << width;
        } else {
            EXPECT_DOUBLE_EQ(second.y, first.y) << width;
            EXPECT_GT(second.x, first.x) << width;
        }
    }
}

// Checks that the images can be written; it does not compare them with stored ones.
TEST_F(GenreLibraryTest, Snapshots) {
    show({1280, 720}, 1280, 1);
    EXPECT_TRUE(host->writePNG(orvek::ui::testing::outputPath("genre_library_1280x720.png")));
    // Set directly, without invalidating, because the show below builds a new host that reads the
    // filter afresh.
    filter.genre = OrvekGenre::hipHop;
    filter.query = "half";
    show({600, 900}, 600, 2);
    EXPECT_TRUE(host->writePNG(orvek::ui::testing::outputPath("genre_library_600x900.png")));
}
