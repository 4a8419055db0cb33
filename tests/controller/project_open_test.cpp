#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller/controls.h"
#include "engine.h"
#include "platform/foundation/file_error.h"
#include "platform/foundation/json_coding.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/temp_folder.h"
#include "platform/runtime/runtime.h"
#include "storage/fixtures.h"
#include "storage/sample_package.h"

namespace {

namespace fs = std::filesystem;
using platform::runtime::Task;
using platform::runtime::TestRunLoop;

// Names Drums and Acid as unaffected because a project with lost samples still opens. Both the
// deleted and the damaged audio tests expect this text.
constexpr const char* missingMessage =
    "Some samples are missing. Drums and Acid are still available. Replace missing samples from the Samples bank.";

// Finishes at once, so nothing in these tests has to wait for audio to start.
Task<void> noAudioStart() { co_return; }

// Lets unique_ptr release assets made by the C interface, also when an ASSERT leaves the test
// early.
struct AssetDeleter {
    void operator()(OrvekSampleAsset* asset) const { orvek_sample_asset_destroy(asset); }
};
using AssetPtr = std::unique_ptr<OrvekSampleAsset, AssetDeleter>;

// Start and pan get values other than the 0 that a fresh import has, so the settings that pass
// through a file are not plain defaults. Fields not set here keep their defaults.
OrvekSampleSetting setting(const SampleFile& sample, std::string name, double gain) {
    OrvekSampleSetting result;
    result.asset = sample.reference;
    result.name = std::move(name);
    result.start = 0.25;
    result.gain = gain;
    result.pan = -0.5;
    return result;
}

// The string is built from a range, not from a C string, so zero bytes inside packages are kept.
void writeBytes(const fs::path& path, const platform::Bytes& bytes) {
    writeText(path, std::string(bytes.begin(), bytes.end()));
}

// The description of what the call throws.
template <class Call>
std::string descriptionOf(Call&& call) {
    // Catches platform::Error alone. An exception of another type escapes and fails the calling
    // test.
    try {
        call();
    } catch (const platform::Error& error) {
        return error.description();
    }
    // A call that unexpectedly succeeds yields this text, which then fails the comparison with the
    // error shown.
    return "(nothing thrown)";
}

// One controller on its own engine and sample store, standalone unless asked.
struct Machine {
    // The engine is created first and shared with the controller, so a test can render the very
    // engine that an open changes. The store root need not exist yet.
    explicit Machine(const fs::path& storeRoot, bool hosted = false)
        : handle(std::make_shared<OrvekEngineHandle>(orvek_create())),
          controls(std::make_shared<OrvekControls>(handle, hosted, OrvekSampleAssetStore{storeRoot},
                                                   [] { return noAudioStart(); })) {
        orvek_prepare(handle->pointer, 48000);
    }

    // Triggers the pads and renders their sound.
    std::vector<float> padSound(std::initializer_list<std::uint32_t> pads) {
        // The short first render lets a newly submitted bank become current before the pads are
        // triggered. The second render overwrites both buffers from the start, so the result is
        // 4096 left samples followed by 4096 right ones. The longest pad, the kick, starts at 0.25
        // of 2400 frames and so has 1800 frames to play, which fits in one call.
        std::vector<float> left(4096), right(4096);
        orvek_render(handle->pointer, left.data(), right.data(), 64, nullptr, 0, 0, 120, 0);
        for (const std::uint32_t pad : pads) {
            orvek_sample_pad(handle->pointer, pad, ORVEK_PAD_TRIGGER);
        }
        orvek_render(handle->pointer, left.data(), right.data(), 4096, nullptr, 0, 0, 120, 0);
        left.insert(left.end(), right.begin(), right.end());
        return left;
    }

    // Must stay above controls: members are initialised in declaration order, and the controller
    // is built from this handle.
    std::shared_ptr<OrvekEngineHandle> handle;
    std::shared_ptr<OrvekControls> controls;
};

class ProjectOpenTest : public testing::Test {
protected:
    // Puts the three samples in the store and describes a project that uses them, without opening
    // it. Each test therefore starts with no audio loaded and with a controller document that
    // differs from the project.
    void SetUp() override {
        for (const SampleFile* sample : {&kick, &snare, &hat}) {
            machine.controls->sampleStore.write(sample->bytes, sample->reference);
        }
        project = machine.controls->document.get();
        project.tempo = 97;
        project.kit = 1;
        project.sound.macros[1] = 0.7f;
        // The list has eight entries, one per pad. Pads 1, 3, 4, 6 and 7 stay empty.
        project.samplePads = std::vector<std::optional<OrvekSampleSetting>>(8);
        (*project.samplePads)[0] = setting(kick, "Kick", -3);
        (*project.samplePads)[2] = setting(snare, "Snare", 0);
        (*project.samplePads)[5] = setting(hat, "Hat", 2);
        // An invalid document is refused as a corrupt file, so a bad fixture would make the
        // success tests fail for the wrong reason.
        ASSERT_TRUE(project.isValid());
    }

    // Asks the engine itself, not the controller's document, so a test can tell whether an open
    // reached the engine.
    std::int64_t engineTempo() {
        return OrvekDocument::fromWorkspace(orvek_workspace(machine.handle->pointer)).tempo;
    }
    fs::path file(const std::string& name, const platform::Bytes& bytes) {
        const fs::path path = folder.path() / name;
        writeBytes(path, bytes);
        return path;
    }
    // Uses one fixed name, so a second call replaces the earlier file. Tests that need two
    // projects on disk at once name the other one through file().
    fs::path jsonFile(const OrvekDocument& document) { return file("project.json", document.encode()); }
    // Reads the audio back from the store, so the store must still hold all three samples when
    // this is called.
    platform::Bytes packageBytes() {
        return OrvekSamplePackage::encodePackage(OrvekSamplePackage::projectKind, project.encode(),
                                                 project.sampleAssetRefs(), machine.controls->sampleStore);
    }

    // Opens the file and lets the background part finish.
    void open(OrvekControls& controls, const fs::path& path) {
        controls.openProject(path);
        loop.settle();
    }

    // Declaration order matters here: the machine's store path comes from folder, and destruction
    // runs backwards, so the controller goes before the folder and the loop.
    TestRunLoop loop;
    TempFolder folder;
    Machine machine{folder.path() / "here"};
    SampleFile kick = sampleFile(48000, ramp(2400));
    // Has a second channel and a rate other than the 48000 the engine is prepared with, unlike the
    // kick and the hat.
    SampleFile snare = sampleFile(44100, ramp(1800), ramp(1800, 0.5f));
    SampleFile hat = sampleFile(48000, ramp(900, 0.25f));
    OrvekDocument project;
};

TEST_F(ProjectOpenTest, RefusedWhileHostedOrWhileATakeIsUnderWay) {
    Machine hosted(folder.path() / "hosted", true);
    using Published = OrvekControls::Published<bool>;
    // A null flag marks the hosted case, where the controller is refused for what it is and not
    // for a state set by the test.
    struct Case {
        const char* what;
        OrvekControls* controls;
        Published* flag;
    };
    const Case cases[] = {
        {"hosted", hosted.controls.get(), nullptr},
        {"starting a take", machine.controls.get(), &machine.controls->startingTake},
        {"capturing a take", machine.controls.get(), &machine.controls->capturingTake},
        {"finishing a take", machine.controls.get(), &machine.controls->finishingTake},
    };
    const fs::path path = jsonFile(project);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OrvekDocument before = c.controls->document.get();
        // A refused open must leave this token alone, because a new token makes work already under
        // way drop its result.
        const auto token = c.controls->sampleLoad;
        if (c.flag != nullptr) {
            *c.flag = true;
        }
        open(*c.controls, path);
        EXPECT_EQ(c.controls->audioError.get(), "Finish the take before opening a different project.");
        EXPECT_EQ(c.controls->sampleLoad, token);
        EXPECT_EQ(c.controls->document.get(), before);
        if (c.flag != nullptr) {
            *c.flag = false;
        }
        // Clears the message so that the next case cannot pass on the one left here.
        c.controls->audioError = std::nullopt;
    }
}

TEST_F(ProjectOpenTest, FailuresShowTheirErrorAndChangeNothing) {
    OrvekDocument invalid = project;
    invalid.tempo = 300;
    OrvekSamplePackage notADocument{1, "project", platform::Bytes{'{', '}'}, {}};
    OrvekSamplePackage aTake{1, "take", project.encode(), {}};
    OrvekSamplePackage version2{2, "project", project.encode(), {}};
    OrvekSamplePackage crowded{1, "project", project.encode(), {}};
    for (int i = 0; i < 257; ++i) {
        crowded.assets["asset" + std::to_string(i)] = platform::Bytes{1};
    }
    // A NUL inside an asset's key, written into the binary form where the key's bytes are.
    OrvekSamplePackage named{1, "project", project.encode(), {{std::string(64, 'e'), platform::Bytes{1}}}};
    platform::Bytes nulInKey = named.encode();
    const std::string key(64, 'e');
    const auto at = std::search(nulInKey.begin(), nulInKey.end(), key.begin(), key.end());
    ASSERT_NE(at, nulInKey.end());
    at[10] = 0;
    const std::string xmlTake = [&] {
        const platform::Bytes binary = aTake.encode();
        const platform::Bytes xml = platform::plist::encode(platform::plist::decode(binary), platform::plist::Format::xml);
        return std::string(xml.begin(), xml.end());
    }();
    // A file that starts like a package reports the package's own error.
    const auto packageError = [](const platform::Bytes& bytes) {
        return descriptionOf([&] { OrvekSamplePackage::decodePackage(bytes, OrvekSamplePackage::projectKind); });
    };
    const std::string corrupt(platform::FileError::description(platform::FileError::Code::fileReadCorruptFile));
    const fs::path large = folder.path() / "large.json";
    writeText(large, "");
    fs::resize_file(large, OrvekSamplePackage::maximumFileBytes + 1);

    const std::string notJSON = descriptionOf([] { OrvekDocument::fromDecoder(std::string_view("\x01\x02")); });
    const std::string missingPatterns = descriptionOf([] { OrvekDocument::fromDecoder(std::string_view("{}")); });
    struct Row {
        const char* what;
        fs::path path;
        std::string error;
    };
    const Row rows[] = {
        {"no such file", folder.path() / "absent.json", "No such file or directory."},
        {"a folder", folder.path(), "Is a directory."},
        {"64 MiB and a byte", large, std::string(platform::FileError::description(platform::FileError::Code::fileReadTooLarge))},
        {"neither package nor JSON", file("junk", platform::Bytes{1, 2, 3}), notJSON},
        {"a package whose body is no document", file("empty.orvek", notADocument.encode()), missingPatterns},
        {"a take package", file("take.orvek", aTake.encode()), corrupt},
        {"a take package in XML", file("take.xml", platform::Bytes(xmlTake.begin(), xmlTake.end())), corrupt},
        {"a package of version 2", file("v2.orvek", version2.encode()), corrupt},
        {"a package of 257 assets", file("crowded.orvek", crowded.encode()), corrupt},
        {"a package with a NUL in a key", file("nul.orvek", nulInKey), packageError(nulInKey)},
        {"a damaged package", file("cut.orvek", platform::Bytes(nulInKey.begin(), nulInKey.begin() + 40)),
         packageError(platform::Bytes(nulInKey.begin(), nulInKey.begin() + 40))},
        {"an invalid document", file("invalid.json", invalid.encode()), corrupt},
    };
    ASSERT_NE(notJSON, missingPatterns);
    ASSERT_NE(packageError(nulInKey), notJSON);

    auto& controls = *machine.controls;
    const OrvekDocument before = controls.document.get();
    const auto tempo = engineTempo();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        controls.audioError = std::nullopt;
        open(controls, row.path);
        EXPECT_EQ(controls.audioError.get(), row.error);
        EXPECT_EQ(controls.document.get(), before);
        EXPECT_TRUE(controls.sampleAssets->empty());
        EXPECT_EQ(engineTempo(), tempo);
    }
}

TEST_F(ProjectOpenTest, AJsonProjectWithoutPadsOpensWithAllPadsEmpty) {
    // Audio of an earlier project is dropped whole.
    open(*machine.controls, jsonFile(project));
    ASSERT_EQ(machine.controls->sampleAssets->size(), 3u);

    OrvekDocument plain = project;
    // Removes the list itself, which is not the same as a list of eight empty pads.
    plain.samplePads.reset();
    plain.tempo = 133;
    open(*machine.controls, jsonFile(plain));
    EXPECT_EQ(machine.controls->audioError.get(), std::nullopt);
    EXPECT_EQ(machine.controls->document.get(), plain);
    EXPECT_TRUE(machine.controls->sampleAssets->empty());
    EXPECT_EQ(engineTempo(), 133);
    // Triggering the three former pads must sound exactly like triggering none, so the engine's
    // bank was emptied too and not just the controller's map.
    EXPECT_EQ(machine.padSound({0, 2, 5}), machine.padSound({}));
}

TEST_F(ProjectOpenTest, AJsonProjectPlaysTheStoredAudioAndMarksDeletedAudioMissing) {
    open(*machine.controls, jsonFile(project));
    EXPECT_EQ(machine.controls->audioError.get(), std::nullopt);
    EXPECT_EQ(machine.controls->document.get(), project);
    EXPECT_EQ(machine.controls->sampleAssets->size(), 3u);

    // The first open already holds this audio in memory, so the pad can turn up missing only if
    // the next open goes back to the store.
    fs::remove(machine.controls->sampleStore.path(snare.reference));
    OrvekDocument next = project;
    // Makes the second project differ from the one now open, so the later comparison proves that
    // it was applied despite the missing audio.
    next.tempo = 101;
    open(*machine.controls, jsonFile(next));
    EXPECT_EQ(machine.controls->audioError.get(), missingMessage);
    EXPECT_EQ(machine.controls->document.get(), next);
    EXPECT_EQ(machine.controls->sampleAssets->size(), 2u);
    EXPECT_FALSE(machine.controls->sampleAssets->contains(snare.reference));
}

TEST_F(ProjectOpenTest, APackageOpensElsewhereWithTheSamePadsAndSound) {
    const fs::path path = file("project.orvek", packageBytes());
    open(*machine.controls, jsonFile(project));
    const std::vector<float> sound = machine.padSound({0, 2, 5});

    // The nested folder does not exist, so the open has to create the store before it can save the
    // package's audio.
    Machine other(folder.path() / "elsewhere" / "Sample Assets");
    ASSERT_FALSE(fs::exists(other.controls->sampleStore.root));
    open(*other.controls, path);
    EXPECT_EQ(other.controls->audioError.get(), std::nullopt);
    EXPECT_EQ(other.controls->document.get(), project);
    EXPECT_EQ(other.controls->sampleAssets->size(), 3u);
    for (const SampleFile* sample : {&kick, &snare, &hat}) {
        EXPECT_EQ(other.controls->sampleStore.load(sample->reference), sample->bytes) << "left in the store";
    }
    const std::vector<float> reopened = other.padSound({0, 2, 5});
    EXPECT_EQ(reopened, sound);
    // Two silent renders would also be equal, so this rules out that both machines played nothing.
    EXPECT_NE(reopened, other.padSound({}));
}

TEST_F(ProjectOpenTest, ADamagedAssetLeavesOnlyItsPadMissing) {
    // Assets are keyed by digest. Flipping one bit of byte 100 leaves the key as it was but the
    // bytes no longer match it, and the package still decodes.
    OrvekSamplePackage package = OrvekSamplePackage::decodePackage(packageBytes(), "project");
    package.assets.at(snare.reference.digest)[100] ^= 0x04;
    const fs::path path = file("damaged.orvek", package.encode());

    Machine other(folder.path() / "elsewhere");
    open(*other.controls, path);
    EXPECT_EQ(other.controls->audioError.get(), missingMessage);
    EXPECT_EQ(other.controls->document.get(), project);
    EXPECT_EQ(other.controls->sampleAssets->size(), 2u);
    EXPECT_FALSE(other.controls->sampleAssets->contains(snare.reference));
    // The bytes that fail their digest must not reach the store, where a later project could pick
    // them up.
    EXPECT_FALSE(fs::exists(other.controls->sampleStore.path(snare.reference)));

    // The two intact pads play as they do with all the audio present.
    open(*machine.controls, jsonFile(project));
    EXPECT_EQ(other.padSound({0, 5}), machine.padSound({0, 5}));
    EXPECT_NE(other.padSound({0, 5}), other.padSound({}));
    EXPECT_EQ(other.padSound({2}), other.padSound({}));
}

TEST_F(ProjectOpenTest, ARefusedBankChangesNothing) {
    auto& controls = *machine.controls;
    OrvekEngine* const e = machine.handle->pointer;
    // A playing bank of five long stereo assets leaves the engine less audio memory than the
    // project's pads need.
    const std::uint32_t frames = static_cast<std::uint32_t>((OrvekEngine::maxLiveBytes - 10000) / 40);
    // A stereo float frame takes 8 bytes, so five assets take 40 bytes per frame and together
    // leave about 10000 bytes of the limit. The project needs 9600 for the kick, 14400 for the
    // stereo snare and 3600 for the hat, 27600 in total.
    const std::vector<float> silence(frames, 0.0f);
    // Keeps the test's own hold on the assets until the test ends, past the point where the bank
    // is in use.
    std::vector<AssetPtr> held;
    OrvekSamplePad pads[8]{};
    for (std::uint32_t pad = 0; pad < 5; ++pad) {
        held.emplace_back(orvek_sample_asset_create(silence.data(), silence.data(), frames, 192000));
        ASSERT_NE(held.back(), nullptr);
        pads[pad] = {held.back().get(), pad + 1, 0, frames, 0, 0, 0, 0, 0};
    }
    ASSERT_TRUE(orvek_sample_bank(e, pads));
    // Triggers no pad; its renders make the submitted bank the one in use, so its memory still
    // counts when the project opens.
    machine.padSound({});

    const OrvekDocument before = controls.document.get();
    open(controls, jsonFile(project));
    EXPECT_EQ(controls.audioError.get(), "Let the current samples finish playing, then try again.");
    EXPECT_EQ(controls.document.get(), before);
    EXPECT_TRUE(controls.sampleAssets->empty());
}

TEST_F(ProjectOpenTest, AResultOvertakenWhileReadingIsDropped) {
    auto& controls = *machine.controls;
    OrvekDocument second = project;
    second.tempo = 150;
    const fs::path first = jsonFile(project);
    // Needs a name of its own: jsonFile would overwrite the first project, and both opens would
    // read the same content.
    const fs::path secondPath = file("second.json", second.encode());

    // A second open applies only the second project; a stale failure says nothing either.
    controls.openProject(folder.path() / "absent.json");
    controls.openProject(first);
    controls.openProject(secondPath);
    // All three reads finish here. The first fails and the second succeeds, but neither holds the
    // current token any more.
    loop.settle();
    EXPECT_EQ(controls.document.get(), second);
    EXPECT_EQ(controls.audioError.get(), std::nullopt);

    // A take starting while the project is read drops it without a word.
    const OrvekDocument before = controls.document.get();
    controls.openProject(first);
    // Set after openProject has let the call through, so this covers the check made when the
    // result arrives, not the refusal at the start.
    controls.startingTake = true;
    loop.settle();
    EXPECT_EQ(controls.document.get(), before);
    EXPECT_EQ(controls.audioError.get(), std::nullopt);
    // Left set, it would have the next open refused at once, and the import case would pass
    // without testing anything.
    controls.startingTake = false;

    // So does an import begun meanwhile, which takes the token over.
    controls.openProject(first);
    controls.importSample(1, fs::path(folder.path() / "absent.wav"), std::nullopt);
    loop.settle();
    EXPECT_EQ(controls.document.get(), before);
}

TEST_F(ProjectOpenTest, AnOpenAbandonsARunningImport) {
    auto& controls = *machine.controls;
    controls.importSample(3, fs::path(folder.path() / "absent.wav"), std::nullopt);
    ASSERT_EQ(controls.importingSample.get(), 3);
    controls.openProject(jsonFile(project));
    // Checked before the loop settles: the open itself clears the importing mark and does not wait
    // for the import to end.
    EXPECT_EQ(controls.importingSample.get(), std::nullopt);
    loop.settle();
    EXPECT_EQ(controls.audioError.get(), std::nullopt) << "the stale import says nothing";
    EXPECT_EQ(controls.document.get(), project);
    EXPECT_EQ(controls.importingSample.get(), std::nullopt);
}

} // namespace
