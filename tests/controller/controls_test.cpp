/*
 * Drives the controller against a real engine whose audio is rendered by hand and thrown away.
 * Commands go from the controller to the engine, and poll brings playhead, level, pads and, when
 * hosted, the whole workspace back. Play is asynchronous: an audio start is awaited on the test
 * loop, and only a request that is still current may start the transport. The play tests therefore
 * alternate between a call, a completed start and a drain of the loop, then compare the published
 * values with what the engine reports.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "controller/controls.h"
#include "platform/foundation/temp_folder.h"
#include "platform/runtime/runtime.h"

namespace {

using platform::runtime::Completer;
using platform::runtime::Priority;
using platform::runtime::runInBackground;
using platform::runtime::Subscription;
using platform::runtime::Task;
using platform::runtime::TestRunLoop;

constexpr double rate = 48000;

Task<void> countedStart(int* calls) {
    ++*calls;
    co_return;
}

Task<void> failingStart(std::string description) {
    throw platform::Error(std::move(description));
    // The unreachable co_return makes this a coroutine. Without it the exception would leave the
    // call itself instead of being stored in the task.
    co_return;
}

// Completes on a background thread, with the given failure or none.
Task<void> backgroundStart(std::optional<std::string> failure) {
    // The failure is copied into the worker, which runs on another thread. Awaiting it below
    // brings a thrown error back into this task.
    auto worker = runInBackground(Priority::userInitiated, [failure] {
        if (failure) {
            throw platform::Error(*failure);
        }
    });
    co_await worker;
}

// Audio starts that wait until the test completes them, one Completer per start.
struct PendingStarts {
    // An index is the order of the calls to the action. Clearing the list drops starts that were
    // not completed, and the action captures this, so the list must outlive a controller that can
    // still call it.
    std::vector<Completer<void>> starts;

    OrvekControls::AudioStart action() {
        return [this] {
            starts.emplace_back();
            return starts.back().task();
        };
    }
};

// Leaves result empty until the task ends, so a test can tell false from unfinished. The caller
// keeps the target alive until then.
Task<void> storeResult(Task<bool> task, std::optional<bool>* result) {
    *result = co_await task;
}

struct AssetDeleter {
    void operator()(OrvekSampleAsset* asset) const { orvek_sample_asset_destroy(asset); }
};
using AssetPtr = std::unique_ptr<OrvekSampleAsset, AssetDeleter>;

// Comparing these bytes is stricter than comparing fields, because padding counts too.
std::vector<std::uint8_t> bytesOf(const OrvekWorkspace& workspace) {
    std::vector<std::uint8_t> bytes(sizeof workspace);
    std::memcpy(bytes.data(), &workspace, sizeof workspace);
    return bytes;
}

class ControlsTest : public testing::Test {
protected:
    // Runs after all members below are initialised, so the engine exists and is prepared before a
    // test makes its first controller.
    ControlsTest() { orvek_prepare(e, rate); }

    std::shared_ptr<OrvekControls> make(bool hosted, OrvekControls::AudioStart action = {}) {
        if (!action) {
            action = [this] { return countedStart(&startCalls); };
        }
        return std::make_shared<OrvekControls>(handle, hosted, OrvekSampleAssetStore{folder.path()}, std::move(action));
    }

    // Renders from the engine's own clock.
    void render(std::uint32_t frames, double hostTempo = 120, std::int32_t transport = 0) {
        // The samples are discarded. Rendering is done for its effect on the playhead, peak and
        // pads that the tests read afterwards.
        std::vector<float> left(frames), right(frames);
        orvek_render(e, left.data(), right.data(), frames, nullptr, 0, 0, hostTempo, transport);
    }

    // Whether the local transport runs in the engine.
    bool engineRuns() {
        // This is not a passive query: it advances the engine by 4800 frames, a tenth of a second,
        // before it reads the playhead, which is negative while the transport is stopped.
        render(4800);
        return orvek_playhead(e) >= 0;
    }

    TestRunLoop loop;
    TempFolder folder;
    std::shared_ptr<OrvekEngineHandle> handle = std::make_shared<OrvekEngineHandle>(orvek_create());
    // A plain copy of the pointer that owns nothing. It is initialised from handle, so it must
    // stay declared after it, and it is valid only while someone still holds the handle.
    OrvekEngine* const e = handle->pointer;
    int startCalls = 0;
    PendingStarts pending;
};

// --- Construction ---

TEST_F(ControlsTest, ConstructionAdoptsTheWorkspaceWithoutTouchingTheEngine) {
    // Values set in the engine beforehand show that the controller takes its document from there
    // and does not write defaults back.
    orvek_set_tempo(e, 133);
    orvek_set_kit(e, 2);
    const auto before = bytesOf(orvek_workspace(e));
    for (const bool hosted : {true, false}) {
        SCOPED_TRACE(hosted ? "hosted" : "standalone");
        const auto controls = make(hosted, pending.action());
        loop.settle();
        EXPECT_EQ(bytesOf(orvek_workspace(e)), before);
        EXPECT_EQ(controls->document.get(), OrvekDocument::fromWorkspace(orvek_workspace(e)));
        EXPECT_EQ(controls->document->tempo, 133);
        EXPECT_EQ(controls->document->kit, 2);
        EXPECT_FALSE(controls->document->patterns[0].sampleRows.has_value());
        EXPECT_FALSE(controls->document->samplePads.has_value());
        EXPECT_EQ(controls->hosted, hosted);
        EXPECT_EQ(controls->engine, handle);
        EXPECT_EQ(controls->sampleStore.root, folder.path());
        EXPECT_TRUE(pending.starts.empty()) << "construction starts no audio";
        EXPECT_FALSE(engineRuns());
        EXPECT_EQ(controls->playhead.get(), -1);
    }
}

TEST_F(ControlsTest, EachControllerTakesAFreshRandomSampleLoadToken) {
    const auto first = make(true);
    const auto second = make(true);
    EXPECT_NE(first->sampleLoad, second->sampleLoad);
}

TEST_F(ControlsTest, DefaultSampleStoreLivesInApplicationSupport) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // The value is copied because setenv may invalidate the pointer from getenv. An absent value
    // stays distinct from an empty one, so the variable is unset again at the end if it was unset
    // before.
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    const auto controls = std::make_shared<OrvekControls>(handle, true, std::nullopt,
                                                          [this] { return countedStart(&startCalls); });
    EXPECT_EQ(controls->sampleStore.root, folder.path() / "Orvek" / "Sample Assets");
    if (previous) {
        ::setenv("XDG_DATA_HOME", previous->c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

TEST_F(ControlsTest, RefusesAMissingEngineOrAudioStart) {
    const OrvekSampleAssetStore store{folder.path()};
    const OrvekControls::AudioStart start = [this] { return countedStart(&startCalls); };
    EXPECT_THROW(OrvekControls(nullptr, true, store, start), std::invalid_argument);
    EXPECT_THROW(OrvekControls(std::make_shared<OrvekEngineHandle>(nullptr), true, store, start), std::invalid_argument);
    EXPECT_THROW(OrvekControls(handle, true, store, {}), std::invalid_argument);
}

// --- Poll ---

TEST_F(ControlsTest, IdleEnginePublishesNothingTickAfterTick) {
    for (const bool hosted : {true, false}) {
        SCOPED_TRACE(hosted ? "hosted" : "standalone");
        const auto controls = make(hosted);
        int changes = 0;
        const Subscription counted = controls->observe([&] { ++changes; });
        // Ten ticks of 2000 frames are about 0.4 seconds in which a stopped engine must cause no
        // notification at all, not even with an equal value.
        for (int tick = 0; tick < 10; ++tick) {
            render(2000);
            controls->poll();
        }
        EXPECT_EQ(changes, 0);
    }
}

TEST_F(ControlsTest, PollPublishesPlayheadAndLevelOnlyWhenTheyChange) {
    const auto controls = make(false);
    std::vector<std::int64_t> heads, levels;
    const Subscription h = controls->playhead.observe([&](std::int64_t v) { heads.push_back(v); });
    const Subscription l = controls->level.observe([&](std::int64_t v) { levels.push_back(v); });
    controls->play();
    loop.settle();
    ASSERT_TRUE(controls->playing.get());
    render(4800); // the default groove
    controls->poll();
    // Nothing is rendered between the two polls, so the second reads the same values and must not
    // notify again.
    controls->poll();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0], orvek_playhead(e));
    EXPECT_GE(heads[0], 0);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0], OrvekControls::meterLevel(orvek_output_peak(e)));
    EXPECT_GT(levels[0], 0);
}

TEST_F(ControlsTest, PollReadsHostTempoSoundingPadsAndTheEndOfTakePlayback) {
    const auto controls = make(false);
    orvek_set_host_sync(e, 1);
    // The 2 says that the host transport moves. The engine is given 128.4 and the controller
    // publishes whole beats per minute, 128; once syncing is off it publishes 0.
    render(2048, 128.4, 2);
    controls->poll();
    EXPECT_EQ(controls->hostTempo.get(), 128);
    orvek_set_host_sync(e, 0);
    render(2048);
    controls->poll();
    EXPECT_EQ(controls->hostTempo.get(), 0);
    EXPECT_FALSE(controls->document->followsHost) << "standalone polls never adopt the workspace";

    // One second of sound outlasts the 256 frames rendered below, so the pad is still playing at
    // the poll. Pad 2 is reported as bit 2, which is 0b100.
    std::vector<float> audio(48000, 0.5f);
    const AssetPtr asset(orvek_sample_asset_create(audio.data(), audio.data(), 48000, rate));
    OrvekSamplePad pads[8]{};
    pads[2].asset = asset.get();
    pads[2].token = 1;
    ASSERT_TRUE(orvek_sample_bank(e, pads));
    orvek_sample_pad(e, 2, ORVEK_PAD_TRIGGER);
    render(256);
    controls->poll();
    EXPECT_EQ(controls->playingSamplePads.get(), 0b100u);

    controls->playingTake = true; // no take plays in the engine
    controls->poll();
    EXPECT_FALSE(controls->playingTake.get());
}

TEST(ControlsMeterLevel, FollowsTheDecibelScale) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // The levels fit 18 + 20 log10(peak) / 3, rounded down and held within 0 to 18. A peak of 0.1
    // is -20 dB: 18 - 6.67 = 11.33, so level 11. Zero, negative and NaN peaks have no usable
    // logarithm and give 0.
    const struct {
        float peak;
        std::int64_t level;
    } cases[] = {
        {0, 0}, {-1, 0}, {nan, 0},
        {0.001f, 0}, {0.0011f, 0}, {0.0028f, 0}, // level 1 needs 20 log10(peak) of -51 or more
        {0.0029f, 1}, {0.01f, 4}, {0.1f, 11}, {0.999f, 17},
        {1, 18}, {2, 18}, {infinity, 18},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OrvekControls::meterLevel(c.peak), c.level) << "peak " << c.peak;
    }
}

// The host restores a state while the editor is open; the next tick takes it over.
TEST_F(ControlsTest, HostedPollAdoptsARestoredWorkspace) {
    for (const bool follows : {false, true}) {
        SCOPED_TRACE(follows ? "restored project follows the host" : "restored project plays locally");
        // Both passes share the fixture's engine, so each sets the sync state it starts from; play
        // is refused while the document follows the host.
        orvek_set_host_sync(e, 0);
        const auto controls = make(true);
        controls->play();
        loop.settle();
        ASSERT_TRUE(controls->playing.get());
        // Placeholder edits, there only so that their removal can be seen: an undo recorded
        // against the old document must not be applied to the restored one.
        controls->undo = {OrvekControls::GridEdit{}};
        controls->redo = {OrvekControls::GridEdit{}};

        OrvekWorkspace restored = orvek_workspace(e);
        restored.current.tempo = 97;
        restored.patterns[1].rows[3] = 0x55;
        restored.current.followsHost = follows ? 1 : 0;
        orvek_restore_workspace(e, &restored);
        controls->poll();
        EXPECT_EQ(controls->document.get(), OrvekDocument::fromWorkspace(orvek_workspace(e)));
        EXPECT_EQ(controls->document->tempo, 97);
        EXPECT_TRUE(controls->undo->empty());
        EXPECT_TRUE(controls->redo->empty());
        // Adopting a project that follows the host ends local playback, while one that plays
        // locally leaves the running transport alone.
        EXPECT_EQ(controls->playing.get(), !follows);

        int documents = 0;
        const Subscription counted = controls->document.observe([&](const OrvekDocument&) { ++documents; });
        controls->poll();
        controls->poll();
        EXPECT_EQ(documents, 0) << "an equal workspace leaves the document alone";
        controls->stop();
    }
}

TEST_F(ControlsTest, HostedPollReplacesWhatTheWorkspaceDoesNotCarry) {
    const auto controls = make(true);
    // A document made from a workspace has no sample rows, so this one now differs from it
    // although the engine did not change. The poll treats that like a restore and drops the undo
    // list too.
    controls->document.modify([](OrvekDocument& d) { d.patterns[0].sampleRows = std::vector<std::uint32_t>(32, 1); });
    controls->undo = {OrvekControls::GridEdit{}};
    controls->poll();
    EXPECT_FALSE(controls->document->patterns[0].sampleRows.has_value());
    EXPECT_TRUE(controls->undo->empty());
}

TEST_F(ControlsTest, StandalonePollKeepsItsDocument) {
    const auto controls = make(false);
    const OrvekDocument before = controls->document.get();
    orvek_set_tempo(e, 97);
    controls->poll();
    EXPECT_EQ(controls->document.get(), before);
}

// --- Play and stop ---

TEST_F(ControlsTest, PlayStartsTheTransportOnceTheAudioHasStarted) {
    const auto controls = make(false, pending.action());
    controls->play();
    EXPECT_TRUE(controls->startingPlayback);
    EXPECT_EQ(controls->playRequest, 1);
    loop.drain();
    ASSERT_EQ(pending.starts.size(), 1u);
    EXPECT_FALSE(controls->playing.get());
    EXPECT_FALSE(engineRuns());

    pending.starts[0].succeed();
    loop.drain();
    EXPECT_TRUE(controls->playing.get());
    EXPECT_FALSE(controls->startingPlayback);
    EXPECT_TRUE(engineRuns());
}

TEST_F(ControlsTest, PlayWithAnAudioStartOnAnotherThread) {
    const auto controls = make(false, [] { return backgroundStart(std::nullopt); });
    controls->play();
    // The start completes on another thread at an unknown moment, hence settle and not drain.
    loop.settle();
    EXPECT_TRUE(controls->playing.get());
    EXPECT_TRUE(engineRuns());
}

TEST_F(ControlsTest, FailedAudioStartLeavesTheTransportStopped) {
    // Five ways to fail: in the task, on another thread, in the action before a task exists, with
    // a plain standard exception, and by destroying the completer without a result. Each must end
    // as text in audioError with startingPlayback cleared.
    const struct {
        const char* name;
        OrvekControls::AudioStart action;
        const char* error;
    } cases[] = {
        {"thrown by the task", [] { return failingStart("Audio device unavailable."); }, "Audio device unavailable."},
        {"on another thread", [] { return backgroundStart("The output is busy."); }, "The output is busy."},
        {"thrown by the action", []() -> Task<void> { throw platform::Error("No output device."); }, "No output device."},
        {"a standard exception", []() -> Task<void> { throw std::runtime_error("device lost"); }, "device lost"},
        {"abandoned", [] { return Completer<void>().task(); }, "The operation ended without a result."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto controls = make(false, c.action);
        controls->play();
        loop.settle();
        EXPECT_EQ(controls->audioError.get(), c.error);
        EXPECT_FALSE(controls->playing.get());
        EXPECT_FALSE(controls->startingPlayback);
        EXPECT_FALSE(engineRuns());
    }
}

TEST_F(ControlsTest, PlayIsRefusedWhileItCannotStart) {
    const struct {
        const char* name;
        void (*arrange)(OrvekControls&, TestRunLoop&, PendingStarts&);
    } cases[] = {
        {"document follows the host",
         [](OrvekControls& c, TestRunLoop&, PendingStarts&) {
             c.document.modify([](OrvekDocument& d) { d.followsHost = true; });
         }},
        {"already playing",
         [](OrvekControls& c, TestRunLoop& loop, PendingStarts& p) {
             c.play();
             loop.drain();
             p.starts.back().succeed();
             loop.drain();
         }},
        {"audio start pending",
         [](OrvekControls& c, TestRunLoop& loop, PendingStarts&) {
             c.play();
             loop.drain();
         }},
        {"take plays back", [](OrvekControls& c, TestRunLoop&, PendingStarts&) { c.playingTake = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pending.starts.clear();
        const auto controls = make(false, pending.action());
        c.arrange(*controls, loop, pending);
        // These are read after the arrangement, because a refused play must leave them as they
        // were, not at zero: with a start pending, startingPlayback stays true.
        const auto starts = pending.starts.size();
        const auto request = controls->playRequest;
        const bool starting = controls->startingPlayback;
        controls->play();
        loop.drain();
        EXPECT_EQ(pending.starts.size(), starts);
        EXPECT_EQ(controls->playRequest, request);
        EXPECT_EQ(controls->startingPlayback, starting);
        // Ends what the case began, since the next one uses the same engine.
        controls->stop();
        loop.settle();
    }
}

TEST_F(ControlsTest, StopWhileTheAudioStartsMakesThatPlayStale) {
    const auto controls = make(false, pending.action());
    controls->play();
    loop.drain();
    controls->stop();
    EXPECT_FALSE(controls->startingPlayback);
    // The start succeeds after the stop. Play took request 1 and stop moved the number to 2, so
    // the resumed play is out of date and does nothing.
    pending.starts[0].succeed();
    loop.drain();
    EXPECT_FALSE(controls->playing.get());
    EXPECT_FALSE(controls->startingPlayback);
    EXPECT_FALSE(engineRuns());
}

TEST_F(ControlsTest, OnlyTheNewestPlayActsWhicheverStartCompletesFirst) {
    for (const bool newestFirst : {true, false}) {
        SCOPED_TRACE(newestFirst ? "newest completes first" : "stale completes first");
        pending.starts.clear();
        const auto controls = make(false, pending.action());
        controls->play();
        loop.drain();
        // The requests are 1 for the first play, 2 for the stop and 3 for the second play, so
        // start 0 belongs to a stale request whenever it completes.
        controls->stop();
        controls->play();
        loop.drain();
        ASSERT_EQ(pending.starts.size(), 2u);
        int playingChanges = 0;
        const Subscription counted = controls->playing.observe([&](bool) { ++playingChanges; });

        pending.starts[newestFirst ? 1 : 0].succeed();
        loop.drain();
        EXPECT_EQ(controls->playing.get(), newestFirst);
        EXPECT_EQ(controls->startingPlayback, !newestFirst);
        pending.starts[newestFirst ? 0 : 1].succeed();
        loop.drain();
        EXPECT_TRUE(controls->playing.get());
        EXPECT_FALSE(controls->startingPlayback);
        EXPECT_EQ(playingChanges, 1);
        controls->stop();
    }
}

TEST_F(ControlsTest, PlayDoesNotStartWhenTheDocumentTurnedToTheHostMeanwhile) {
    const auto controls = make(false, pending.action());
    controls->play();
    loop.drain();
    // The check made by play has already passed, so the document must be checked again once the
    // audio has started.
    controls->document.modify([](OrvekDocument& d) { d.followsHost = true; });
    pending.starts[0].succeed();
    loop.drain();
    EXPECT_FALSE(controls->playing.get());
    EXPECT_FALSE(controls->startingPlayback);
    EXPECT_FALSE(engineRuns());
}

TEST_F(ControlsTest, StopSilencesEverythingAndKeepsTheDocumentAndError) {
    const auto controls = make(false);
    std::vector<float> audio(48000, 0.5f);
    const AssetPtr asset(orvek_sample_asset_create(audio.data(), audio.data(), 48000, rate));
    OrvekSamplePad pads[8]{};
    pads[0].asset = asset.get();
    pads[0].token = 1;
    ASSERT_TRUE(orvek_sample_bank(e, pads));
    orvek_sample_pad(e, 0, ORVEK_PAD_TRIGGER);
    controls->play();
    loop.settle();
    ASSERT_TRUE(engineRuns());
    controls->poll();
    ASSERT_EQ(controls->playingSamplePads.get(), 1u);
    // State that the test sets directly, to show that stop resets each kind and leaves the error
    // alone.
    controls->recording = true;
    controls->samplePadHeld = {1, 3};
    controls->samplePadTickets[5] = 7;
    controls->audioError = std::string("Earlier failure.");
    const OrvekDocument document = controls->document.get();
    const auto takeRequest = controls->takeRequest;
    const auto playRequest = controls->playRequest;

    controls->stop();
    EXPECT_FALSE(controls->playing.get());
    EXPECT_FALSE(controls->recording.get());
    EXPECT_FALSE(controls->startingPlayback);
    EXPECT_FALSE(controls->startingTake.get());
    EXPECT_FALSE(controls->playingTake.get());
    EXPECT_EQ(controls->takeRequest, takeRequest + 1);
    EXPECT_EQ(controls->playRequest, playRequest + 1);
    EXPECT_TRUE(controls->samplePadHeld.empty());
    // Each ticket goes up by one: the untouched ones from 0 to 1, ticket 5 from 7 to 8. Resetting
    // them to a fixed value would fail here.
    EXPECT_EQ(controls->samplePadTickets, (std::array<std::int64_t, 8>{1, 1, 1, 1, 1, 8, 1, 1}));
    EXPECT_EQ(controls->document.get(), document);
    EXPECT_EQ(controls->audioError.get(), "Earlier failure.");
    EXPECT_FALSE(engineRuns());
    // One second of frames gives the fade time to finish; straight after stop the pad may still
    // sound.
    render(48000); // the pad fades out
    controls->poll();
    EXPECT_EQ(controls->playingSamplePads.get(), 0u);

    int transportChanges = 0;
    const Subscription p = controls->playing.observe([&](bool) { ++transportChanges; });
    const Subscription r = controls->recording.observe([&](bool) { ++transportChanges; });
    controls->stop();
    EXPECT_EQ(transportChanges, 0) << "a stopped transport is not assigned again";
}

// --- Load a document ---

OrvekDocument loadable() {
    OrvekDocument document;
    document.tempo = 141;
    document.kit = 1;
    document.slot = 2;
    document.patterns[2].rows[0] = 0x1111;
    document.patterns[2].length = 32;
    document.sound.swing = 60;
    document.followsHost = true;
    return document;
}

TEST_F(ControlsTest, LoadDocumentReplacesEngineAndDocument) {
    for (const bool hosted : {true, false}) {
        SCOPED_TRACE(hosted ? "hosted" : "standalone");
        // The first pass is hosted and leaves the engine following the host. Without this reset
        // the second controller would adopt that and refuse to play, and the playing check at the
        // end would prove nothing.
        orvek_set_host_sync(e, 0);
        const auto controls = make(hosted);
        controls->play();
        loop.settle();
        controls->undo = {OrvekControls::GridEdit{}};
        controls->redo = {OrvekControls::GridEdit{}};

        controls->loadDocument(loadable());
        OrvekDocument expected = loadable();
        expected.followsHost = hosted; // standalone projects never follow a host
        EXPECT_EQ(controls->document.get(), expected);
        EXPECT_EQ(OrvekDocument::fromWorkspace(orvek_workspace(e)), expected);
        EXPECT_TRUE(controls->undo->empty());
        EXPECT_TRUE(controls->redo->empty());
        EXPECT_FALSE(controls->playing.get());
    }
}

TEST_F(ControlsTest, LoadDocumentIgnoresAnInvalidDocument) {
    const auto controls = make(false);
    controls->play();
    loop.settle();
    controls->undo = {OrvekControls::GridEdit{}};
    const OrvekDocument before = controls->document.get();
    const auto workspace = bytesOf(orvek_workspace(e));
    int changes = 0;
    const Subscription counted = controls->observe([&] { ++changes; });

    OrvekDocument invalid = loadable();
    // This tempo makes the whole document invalid. It is refused before anything changes: no
    // notification, no stop, the undo list intact and the engine's bytes the same.
    invalid.tempo = 300;
    controls->loadDocument(invalid);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(controls->document.get(), before);
    EXPECT_EQ(controls->undo->size(), 1u);
    EXPECT_TRUE(controls->playing.get());
    EXPECT_EQ(bytesOf(orvek_workspace(e)), workspace);
}

// --- Ownership ---

// The audio unit and the controller share the engine handle; the engine goes with the last.
TEST_F(ControlsTest, EngineLivesAsLongAsTheControllerHoldsIt) {
    auto controls = make(true, pending.action());
    const std::weak_ptr<OrvekEngineHandle> engine = handle;
    // From here the controller holds the only reference to the handle; e still points at the
    // engine but does not keep it alive.
    handle.reset(); // the audio unit goes
    ASSERT_FALSE(engine.expired());
    controls->play();
    loop.drain();

    const std::weak_ptr<OrvekControls> held = controls;
    controls.reset(); // the editor goes while the audio start is pending
    EXPECT_FALSE(held.expired()) << "the play task keeps its controller";
    pending.starts[0].succeed();
    loop.drain();
    // Once the play task ends it lets go of the controller, and the controller of the engine. From
    // here on e must not be used.
    EXPECT_TRUE(held.expired());
    EXPECT_TRUE(engine.expired());
}

// Callers such as the slice picker await enableAudio on their own; the controller stays alive
// until the start completes, even when the editor has let go of it.
TEST_F(ControlsTest, EnableAudioKeepsTheControllerWhileItWaits) {
    auto controls = make(false, pending.action());
    const std::weak_ptr<OrvekControls> held = controls;
    std::optional<bool> result;
    auto audio = controls->enableAudio();
    // Released before the task is handed to the loop, so the task itself must already hold the
    // controller.
    controls.reset();
    platform::runtime::startTask(storeResult(std::move(audio), &result));
    loop.drain();
    ASSERT_FALSE(held.expired());
    pending.starts[0].fail(platform::Error("Audio device unavailable."));
    loop.drain();
    // A failed start comes back as false and not as an exception. An unfinished task would leave
    // result empty, which does not equal false.
    EXPECT_EQ(result, false);
    EXPECT_TRUE(held.expired());
}

} // namespace
