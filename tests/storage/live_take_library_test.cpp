/*
 * Checks how live takes become files in the library folder and how that folder is listed back. Two
 * tests hand names and paths straight to static functions and need no files; the others save or
 * plant files under a temporary data home and read them back. A plain take goes out as a MIDI
 * file, and one with frozen samples as a package whose body is such a MIDI file. Tests that use
 * the folder construct ScopedDataHome first, because the library finds its folder through the
 * environment.
 */
#include "storage/live_take_library.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/foundation/file_error.h"
#include "storage/sample_package.h"
#include "storage/take_midi.h"
#include "take_fixtures.h"

namespace {

using platform::FileError;

const std::string idText = "0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0";

// The rows show the rule: ASCII letters, digits, space, underscore and dash stay, each other
// character becomes one underscore, and the result stops at 40 characters. Counting goes by
// visible character, not by byte, so the two-byte é gives a single underscore. In the last row 39
// x's leave room for one more character, so the second é is dropped.
TEST(OrvekLiveTakeLibrary, SafeNames) {
    const struct {
        std::string name;
        std::string safe;
    } cases[] = {
        {"Kick & Bass!", "Kick _ Bass_"},
        {"Café", "Caf_"},
        {"Cafe\xCC\x81 x", "Caf_ x"},                                   // e and a combining accent: one character
        {"a👨‍👩b", "a_b"}, // one emoji of three scalars
        {"two\nlines\r\nend", "two_lines_end"},                         // CR LF is one character
        {"under_score-dash 09", "under_score-dash 09"},
        {"a\xFF" "b", "a_b"}, // not UTF-8
        {"./../x", "_____x"},
        {std::string(60, 'x'), std::string(40, 'x')},
        {std::string(39, 'x') + "éé", std::string(39, 'x') + "_"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OrvekLiveTakeLibrary::safeName(c.name), c.safe) << c.name;
    }
}

// The stem is read from its end: the last 36 characters must be a UUID, one separator stands
// before them, and the rest is the name, which may not be empty. The shortest accepted stem
// therefore has 38 characters, as in x, dash and id. Extension and UUID match in either letter
// case.
TEST(OrvekLiveTakeLibrary, ItemsFromFileNames) {
    const struct {
        std::string file;
        std::optional<std::string> name;
    } cases[] = {
        {"Kick _ Bass_-" + idText + ".mid", "Kick _ Bass_"},
        {"x-" + idText + ".MID", "x"},
        {"x-" + idText + ".OrvekTake", "x"},
        {"x-0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0.mid", "x"},
        {"x_" + idText + ".mid", "x"}, // the separator is not examined
        {"Caf_-" + idText + ".orvektake", "Caf_"},
        {"é-" + idText + ".mid", "é"},
        {idText + ".mid", std::nullopt},
        {"-" + idText + ".mid", std::nullopt}, // 37 characters
        {"x-" + idText + ".wav", std::nullopt},
        {"x-" + idText, std::nullopt},
        {"x-" + idText + "Z.mid", std::nullopt},
        {"x-0F1E2D3C+4B5A-4968-8776-A5B4C3D2E1F0.mid", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = OrvekLiveTakeLibrary::item(std::filesystem::path("/nowhere") / c.file);
        // An assertion rather than an expectation, because the block below dereferences c.name
        // when found is set.
        ASSERT_EQ(found.has_value(), c.name.has_value()) << c.file;
        if (found) {
            EXPECT_EQ(found->first.name, *c.name) << c.file;
            EXPECT_EQ(found->first.id, takeId()) << c.file;
            EXPECT_EQ(found->first.url.filename(), c.file);
            EXPECT_EQ(found->second, platform::distantPast); // no such file
        }
    }
}

TEST(OrvekLiveTakeLibrary, SavesAPlainTakeAsMIDI) {
    ScopedDataHome home;
    OrvekLiveTake take = simpleTake();
    take.name = "Kick & Bass!";
    OrvekLiveTakeLibrary::save(take, nullptr);
    const std::filesystem::path file = home.library() / ("Kick _ Bass_-" + idText + ".mid");
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    const OrvekLiveTake back = OrvekTakeMIDI::decode(OrvekSamplePackage::readFile(file));
    // The file name lost its & and !, but the MIDI data keeps the take's own name, so the whole
    // take compares equal.
    EXPECT_EQ(back.toJSON(), take.toJSON());

    // Saved again under the same name and id: the file is replaced.
    take.notes.push_back(takeEvent(10, OrvekTakeNoteKind::drum, 4));
    OrvekLiveTakeLibrary::save(take, nullptr);
    EXPECT_EQ(OrvekTakeMIDI::decode(OrvekSamplePackage::readFile(file)).notes.size(), 2u);
    EXPECT_EQ(OrvekLiveTakeLibrary::items().size(), 1u);
}

TEST(OrvekLiveTakeLibrary, SavesATakeWithSamplesAsAPackage) {
    ScopedDataHome home;
    TempFolder storeFolder;
    const OrvekSampleAssetStore store{storeFolder.path()};
    const SampleFile audio = sampleFile(48000, ramp(4800));
    OrvekLiveTake take = padTake();
    (*take.frozenSamples)[0].setting.asset = audio.reference;

    // Without a store there is nowhere to fetch the samples from, and the empty store on the next
    // line lacks the asset the take refers to. The two causes are reported as different errors.
    EXPECT_EQ(fileErrorOf([&] { OrvekLiveTakeLibrary::save(take, nullptr); }), FileError::Code::fileWriteUnknown);
    EXPECT_EQ(sampleErrorOf([&] { OrvekLiveTakeLibrary::save(take, &store); }),
              OrvekSampleAssetError::Case::missingAsset);
    // The failed saves may or may not have created the folder; either is accepted as long as
    // nothing is left in it.
    EXPECT_TRUE(!std::filesystem::exists(home.library()) || std::filesystem::is_empty(home.library()));

    store.write(audio.bytes, audio.reference);
    OrvekLiveTakeLibrary::save(take, &store);
    const std::filesystem::path file = home.library() / ("Take-" + idText + ".orvektake");
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    const OrvekSamplePackage package =
        OrvekSamplePackage::decodePackage(OrvekSamplePackage::readFile(file), OrvekSamplePackage::takeKind);
    EXPECT_EQ(package.assets.at(audio.reference.digest), audio.bytes);
    EXPECT_EQ(OrvekTakeMIDI::decode(package.body).toJSON(), take.toJSON());
}

TEST(OrvekLiveTakeLibrary, ListsOnlyTakeFilesNewestFirst) {
    ScopedDataHome home;
    EXPECT_TRUE(OrvekLiveTakeLibrary::items().empty()); // creates the folder
    EXPECT_TRUE(std::filesystem::is_directory(home.library()));

    const std::string ids[] = {"00000000-0000-4000-8000-000000000001", "00000000-0000-4000-8000-000000000002",
                               "00000000-0000-4000-8000-000000000003"};
    const std::string names[] = {"first-" + ids[0] + ".mid", "second-" + ids[1] + ".ORVEKTAKE",
                                 "third-" + ids[2] + ".mid"};
    for (const std::string& name : names) {
        // One letter is no valid take, yet these files must be listed: listing goes by file name
        // and date and does not decode the contents.
        writeText(home.library() / name, "x");
    }
    // Four near misses: a hidden file, an id with no name before it, a wrong extension, and 36
    // characters that form no UUID.
    for (const std::string& ignored : {std::string(".hidden-") + ids[0] + ".mid", ids[1] + ".mid",
                                       "notes-" + ids[2] + ".txt", "x-" + std::string(36, 'z') + ".mid"}) {
        writeText(home.library() / ignored, "x");
    }

    const std::vector<OrvekLiveTakeLibrary::Item> items = OrvekLiveTakeLibrary::items();
    ASSERT_EQ(items.size(), 3u);
    // Newest creation date first; equal dates (coarse file-system clocks) keep the listing's order.
    std::vector<std::pair<platform::Date, std::string>> expected;
    for (const auto& entry : std::filesystem::directory_iterator(home.library())) {
        // The dot check is made here, apart from item(), so that the expected list leaves out the
        // hidden file.
        if (const auto found = OrvekLiveTakeLibrary::item(entry.path());
            found && !entry.path().filename().string().starts_with('.')) {
            expected.emplace_back(found->second, found->first.name);
        }
    }
    std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.first > b.first; });
    ASSERT_EQ(expected.size(), 3u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].name, expected[i].second);
        EXPECT_EQ(items[i].url.parent_path(), home.library());
    }
}

TEST(OrvekLiveTakeLibrary, FolderErrorsPassThrough) {
    ScopedDataHome home;
    std::filesystem::create_directories(home.path() / "Orvek");
    writeText(home.path() / "Orvek" / "Live Takes", "a file in the folder's place");
    EXPECT_THROW(OrvekLiveTakeLibrary::items(), platform::PosixError);
    EXPECT_THROW(OrvekLiveTakeLibrary::save(simpleTake(), nullptr), platform::PosixError);
    ::setenv("XDG_DATA_HOME", "relative", 1);
    const char* homeVariable = std::getenv("HOME");
    // Copied into a string because the pointer from getenv need not stay valid once unsetenv has
    // run.
    const std::string savedHome = homeVariable ? homeVariable : "";
    ::unsetenv("HOME");
    // With a relative XDG_DATA_HOME and no HOME there is no base for the folder. HOME is put back
    // afterwards so that later tests in the process still find it.
    EXPECT_THROW(OrvekLiveTakeLibrary::folderURL(), platform::Error);
    if (homeVariable) {
        ::setenv("HOME", savedHome.c_str(), 1);
    }
}

} // namespace
