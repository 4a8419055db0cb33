#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller/controls.h"
#include "platform/foundation/file_error.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/temp_folder.h"
#include "platform/runtime/runtime.h"
#include "storage/native_sample.h"
#include "storage/sample_package.h"
#include "storage/take_fixtures.h"
#include "storage/take_midi.h"

namespace {

using platform::runtime::Completer;
using platform::runtime::Task;
using platform::runtime::TestRunLoop;

constexpr double rate = 48000;
constexpr const char* unsavedBeforeRecording =
    "Save the current clip or discard it from Takes before recording another.";
constexpr const char* unsavedBeforeOpening =
    "Save or discard the current take from the Takes menu before opening another.";

// Audio starts that wait until the test completes them; every start completes at once while
// `immediate` is set.
struct AudioStarts {
    // A test that holds starts back clears this just before the action that asks for audio.
    bool immediate = true;
    int calls = 0;
    // In the order of the starts. The task of a held start stays suspended until the test calls
    // succeed() on its completer.
    std::vector<Completer<void>> pending;

    OrvekControls::AudioStart action() {
        // A plain function that hands out a task, not a coroutine itself, so the call is counted
        // when the controller asks for audio and not when the task first runs. It captures this,
        // so the object must outlive every use of the action.
        return [this]() -> Task<void> {
            ++calls;
            if (immediate) {
                return done();
            }
            pending.emplace_back();
            return pending.back().task();
        };
    }
    static Task<void> done() { co_return; }
};

Task<void> failedStart() {
    throw platform::Error("Audio device unavailable.");
    // Not reached, but its presence makes the function a coroutine, so the error is raised inside
    // the task, as from a device that fails to start, and not by the call that creates the task.
    co_return;
}

// The status byte carries the channel too: 0x9 in the high half is note on, and the low half is
// the channel minus one, so 0x99 is channel 10 and 0x92 channel 3. The velocity is fixed at 100.
OrvekMIDIEvent noteOn(std::uint32_t frame, std::uint8_t status, std::uint8_t note) {
    return {frame, status, note, 100};
}

// A drum hit of lane 0 on channel 10.
OrvekMIDIEvent drumHit(std::uint32_t frame = 0) {
    return noteOn(frame, 0x99, static_cast<std::uint8_t>(orvek_pad_note(0)));
}

// A take with one frozen sample (token 7) whose audio `store` holds when given.
OrvekLiveTake takeWithSample(const OrvekSampleAssetStore* store) {
    // 4800 frames at 48000 Hz, a tenth of a second of mono audio. Without a store the take still
    // gets this reference, but no file backs it, which is how tests obtain a take whose sample
    // cannot be found.
    const SampleFile file = sampleFile(rate, ramp(4800, 0.5f));
    if (store != nullptr) {
        store->write(file.bytes, file.reference);
    }
    OrvekLiveTake take = padTake();
    // Replaces just the asset, so the token and the other pad settings stay those of padTake().
    take.frozenSamples->front().setting.asset = file.reference;
    return take;
}

// A well-formed MIDI file with one empty track.
platform::Bytes plainMIDIFile() {
    // Big-endian fields: format 1, one track, and 0x03C0 = 3 x 256 + 192 = 960 ticks per quarter
    // note.
    const platform::Bytes header{0, 1, 0, 1, 0x03, 0xC0};
    platform::Bytes file = OrvekTakeMIDI::chunk("MThd", header);
    // The track holds its name and the end of track but no embedded take, so a reader gets through
    // the whole file before it can tell that no take is there.
    const platform::Bytes track = OrvekTakeMIDI::trackChunk("Song", {}, 0);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

class LiveTakesTest : public testing::Test {
public:
    // Runs after the members are initialised, so the engine exists and is prepared at the test
    // rate before a test makes a controller.
    LiveTakesTest() { orvek_prepare(e, rate); }

    // Controllers made here share the fixture's engine, store and audio starts, so state left in
    // the engine by one is seen by the next.
    std::shared_ptr<OrvekControls> make(bool hosted = false) {
        return std::make_shared<OrvekControls>(handle, hosted, store, starts.action());
    }

    void render(std::uint32_t frames, std::vector<OrvekMIDIEvent> events = {}) {
        std::vector<float> left(frames), right(frames);
        // The sound is thrown away; the call matters because the engine's recorder and player
        // advance with the rendered buffers.
        orvek_render(e, left.data(), right.data(), frames, events.data(), static_cast<std::uint32_t>(events.size()), 0,
                     120, 0);
    }

    // Records one drum hit and completes the capture: an active, unsaved take.
    void capture(OrvekControls& controls) {
        // Needs starts.immediate set and no unsaved take, otherwise this toggle does not lead to a
        // capture. A failed ASSERT leaves just this helper, so the calling test would carry on.
        controls.toggleLiveTake();
        loop.drain();
        ASSERT_TRUE(controls.capturingTake.get());
        render(256, {drumHit()});
        controls.toggleLiveTake();
        // The recorder finishes the take in the buffer after the second toggle, and poll() can
        // collect it from then on.
        render(256);
        controls.poll();
        ASSERT_TRUE(controls.hasUnsavedTake.get());
    }

    // Writes into the test's own folder, apart from the take library, so these files do not show
    // up in a listing. The extension matters to the tests that open the file.
    std::filesystem::path file(const std::string& name, const platform::Bytes& bytes) {
        const auto path = folder.path() / name;
        platform::writeFileAtomically(path, bytes);
        return path;
    }

    // The files of the take library, by name.
    std::vector<std::string> libraryFiles() const {
        std::vector<std::string> names;
        // The folder may not exist yet, or a test may have put a plain file in its place; the
        // iterator would throw in both cases.
        if (std::filesystem::is_directory(dataHome.library())) {
            for (const auto& entry : std::filesystem::directory_iterator(dataHome.library())) {
                names.push_back(entry.path().filename().string());
            }
        }
        // Directory order is unspecified, so the names are sorted to make results comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    ScopedDataHome dataHome; // restored after the loop has joined every background task
    TestRunLoop loop;
    TempFolder folder;
    const OrvekSampleAssetStore store{folder.path() / "assets"};
    std::shared_ptr<OrvekEngineHandle> handle = std::make_shared<OrvekEngineHandle>(orvek_create());
    // Initialised from the handle, so it has to be declared after it. The handle owns the engine.
    OrvekEngine* const e = handle->pointer;
    AudioStarts starts;
};

// --- Capture ---

TEST_F(LiveTakesTest, ACaptureRunsFromStartingThroughFinishingToAnUnsavedTake) {
    const auto controls = make();
    OrvekControls::SampleAssets assets;
    const OrvekLiveTake sampled = takeWithSample(nullptr);
    const OrvekSampleSetting padSetting = sampled.frozenSamples->front().setting;
    // The audio is handed over in memory, so the pad can sound although the store holds no file
    // for it.
    assets.emplace(padSetting.asset,
                   std::make_shared<OrvekNativeSample>(OrvekSamplePCM{padSetting.asset, ramp(4800), std::nullopt}));
    std::vector<std::optional<OrvekSampleSetting>> pads(8);
    pads[2] = padSetting;
    // Loading the bank before the capture gives pad 2 a token. The capture must remember the
    // setting under that token, because a recorded pad start carries the token alone.
    controls->syncSampleBank(pads, assets);
    const std::uint32_t token = controls->samplesRequested[2]->token;

    // Holding the audio start back makes the state between the request and the running audio
    // visible.
    starts.immediate = false;
    controls->toggleLiveTake();
    EXPECT_TRUE(controls->startingTake.get());
    EXPECT_EQ(controls->takeRequest, 1);
    loop.drain();
    ASSERT_EQ(starts.pending.size(), 1u);
    // The recorder reports 0 before a capture begins and 1 while it runs, as checked below.
    EXPECT_EQ(orvek_take_state(e), 0) << "nothing records before the audio runs";

    starts.pending[0].succeed();
    loop.drain();
    EXPECT_FALSE(controls->startingTake.get());
    EXPECT_TRUE(controls->capturingTake.get());
    EXPECT_TRUE(controls->playing.get()) << "a stopped pattern starts with the capture";
    EXPECT_EQ(controls->playRequest, 1);
    EXPECT_EQ(orvek_take_state(e), 1);
    ASSERT_EQ(controls->capturedPatches.size(), 1u);
    EXPECT_EQ(controls->capturedPatches.at(token).setting, padSetting);

    // One drum hit and one pad start. The pad start is what makes the finished take carry a frozen
    // sample.
    render(256, {drumHit(), noteOn(10, 0x92, 38)}); // pad 2 on channel 3
    controls->poll();
    EXPECT_TRUE(controls->capturingTake.get()) << "a running recorder leaves the capture as it is";

    // The second toggle ends the capture for the controller at once, but the engine closes its
    // take with the next buffer. Until then poll() has nothing to collect and the controller stays
    // in finishing.
    controls->toggleLiveTake();
    EXPECT_FALSE(controls->capturingTake.get());
    EXPECT_TRUE(controls->finishingTake.get());
    controls->poll();
    EXPECT_TRUE(controls->finishingTake.get()) << "the recorder has not finished before the next buffer";

    render(256);
    // The name comes from the clock during poll(). Taking it before and after allows for a second
    // passing in between: a change from 09-07-03 to 09-07-04 still matches one of the two.
    const std::string nameBefore = OrvekControls::capturedTakeName(std::chrono::system_clock::now());
    controls->poll();
    const std::string nameAfter = OrvekControls::capturedTakeName(std::chrono::system_clock::now());
    EXPECT_FALSE(controls->finishingTake.get());
    EXPECT_TRUE(controls->hasUnsavedTake.get());
    EXPECT_FALSE(controls->audioError->has_value());
    ASSERT_TRUE(controls->activeTake->has_value());
    const OrvekLiveTake& take = **controls->activeTake;
    EXPECT_TRUE(take.name == nameBefore || take.name == nameAfter) << take.name;
    // Version 2 goes with the presence of frozen samples; a take of drums alone would have version
    // 1.
    EXPECT_EQ(take.version, 2);
    ASSERT_TRUE(take.frozenSamples.has_value());
    EXPECT_EQ(take.frozenSamples->front().token, token);
    EXPECT_EQ(take.frozenSamples->front().setting, padSetting);
}

TEST_F(LiveTakesTest, ARunningPatternKeepsRunningIntoTheCapture) {
    const auto controls = make();
    controls->play();
    loop.drain();
    ASSERT_TRUE(controls->playing.get());
    // Compared after the capture starts: an unchanged counter shows that the running pattern was
    // not started a second time, whereas a stopped one raises it.
    const auto playRequest = controls->playRequest;
    controls->toggleLiveTake();
    loop.drain();
    EXPECT_TRUE(controls->capturingTake.get());
    EXPECT_EQ(controls->playRequest, playRequest);
}

TEST_F(LiveTakesTest, CapturedTakesAreNamedWithTheLocalDate) {
    // Years count from 1900 and months from 0, so this is 5 January 2026, 09:07:03.
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 5;
    local.tm_hour = 9;
    local.tm_min = 7;
    local.tm_sec = 3;
    // Lets mktime work out daylight saving itself. The date is built in local time, so the
    // expected name holds in any time zone.
    local.tm_isdst = -1;
    const auto date = std::chrono::system_clock::from_time_t(std::mktime(&local));
    // The day has no leading zero, while hours, minutes and seconds have two digits joined by
    // hyphens.
    EXPECT_EQ(OrvekControls::capturedTakeName(date), "Take Jan 5 09-07-03");
}

TEST_F(LiveTakesTest, TheRecordButtonDoesNothingWhileBusyOrHosted) {
    struct Case {
        const char* name;
        bool hosted;
        std::function<void(OrvekControls&)> arrange;
    };
    // The flags are set directly, which isolates the one condition under test without running a
    // real capture or playback.
    const std::vector<Case> cases{
        {"hosted", true, [](OrvekControls&) {}},
        {"starting", false, [](OrvekControls& c) { c.startingTake = true; }},
        {"finishing", false, [](OrvekControls& c) { c.finishingTake = true; }},
        {"playing a take", false, [](OrvekControls& c) { c.playingTake = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto controls = make(c.hosted);
        c.arrange(*controls);
        const auto takeRequest = controls->takeRequest;
        // The start counter belongs to the fixture and runs on across the cases, so the test
        // compares it with its value before the toggle and not with zero.
        const int calls = starts.calls;
        controls->toggleLiveTake();
        // Lets any work the toggle might have started run, so that a late effect would show in the
        // checks below.
        loop.settle();
        EXPECT_EQ(controls->takeRequest, takeRequest);
        EXPECT_EQ(starts.calls, calls);
        EXPECT_FALSE(controls->capturingTake.get());
        EXPECT_FALSE(controls->audioError->has_value());
    }
}

TEST_F(LiveTakesTest, AnUnsavedTakeMustBeSavedOrDiscardedBeforeRecordingAgain) {
    const auto controls = make();
    capture(*controls);
    const auto id = (*controls->activeTake)->id;
    controls->toggleLiveTake();
    // The refusal comes within the call: the message is set before the loop runs again.
    EXPECT_EQ(controls->audioError.get(), unsavedBeforeRecording);
    EXPECT_FALSE(controls->startingTake.get());
    EXPECT_EQ((*controls->activeTake)->id, id);

    // Discarding clears both the take and the unsaved flag, and with them the reason for the
    // refusal.
    controls->discardTake();
    EXPECT_FALSE(controls->activeTake->has_value());
    EXPECT_FALSE(controls->hasUnsavedTake.get());
    controls->toggleLiveTake();
    loop.drain();
    EXPECT_TRUE(controls->capturingTake.get());
}

TEST_F(LiveTakesTest, AStopBeforeTheAudioStartsDropsTheCapture) {
    const auto controls = make();
    starts.immediate = false;
    controls->toggleLiveTake();
    loop.drain();
    // Stops while the audio start is still pending, so the capture has been requested but not
    // begun.
    controls->stop();
    EXPECT_FALSE(controls->startingTake.get());
    // The audio start completes late. Its continuation must notice that the request was overtaken,
    // or recording would begin after the user pressed stop.
    starts.pending[0].succeed();
    loop.drain();
    EXPECT_FALSE(controls->capturingTake.get());
    EXPECT_FALSE(controls->playing.get());
    EXPECT_EQ(orvek_take_state(e), 0);
}

TEST_F(LiveTakesTest, AStopFinishesARunningCapture) {
    const auto controls = make();
    controls->toggleLiveTake();
    loop.drain();
    render(256, {drumHit()});
    // Acts like the second press of the record button and also halts the pattern. What was
    // captured is kept, and it still takes a buffer and a poll() to become the active take.
    controls->stop();
    EXPECT_FALSE(controls->capturingTake.get());
    EXPECT_TRUE(controls->finishingTake.get());
    EXPECT_FALSE(controls->playing.get());
    render(256);
    controls->poll();
    EXPECT_FALSE(controls->finishingTake.get());
    EXPECT_TRUE(controls->hasUnsavedTake.get());
}

TEST_F(LiveTakesTest, CaptureFailuresLeaveTheActiveTakeAsItWas) {
    struct Case {
        const char* name;
        std::function<void(LiveTakesTest&, OrvekControls&)> run;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases{
        {"the audio does not start",
         [](LiveTakesTest& t, OrvekControls& c) {
             c.toggleLiveTake();
             t.loop.drain();
         },
         "Audio device unavailable."},
        {"the engine refuses to record",
         [](LiveTakesTest& t, OrvekControls& c) {
             // Arming the recorder behind the controller's back makes the engine refuse the
             // controller's own request.
             orvek_take_begin(t.e); // an earlier take is still armed
             c.toggleLiveTake();
             t.loop.drain();
             // Ends the armed take and renders a buffer, so that the next case can record on the
             // same engine.
             orvek_take_end(t.e);
             t.render(64);
         },
         "Orvek couldn’t start recording. If you just stopped playback, wait a moment and try again."},
        {"nothing was captured",
         [](LiveTakesTest& t, OrvekControls& c) {
             c.toggleLiveTake();
             t.loop.drain();
             // No buffer was rendered between the two toggles, so no event could enter the take.
             c.toggleLiveTake(); // before any buffer
             t.render(64);
             c.poll();
         },
         "No notes captured. Start a beat or play the pads while recording."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Picks the failing audio start by the text of the case name, so the name in the table and
        // the one here must stay identical.
        const bool failingAudio = std::string(c.name) == "the audio does not start";
        const auto controls = failingAudio ? std::make_shared<OrvekControls>(handle, false, store, [] { return failedStart(); })
                                           : make();
        // Set without the unsaved flag; with it, the toggle would be refused before the failure
        // under test could occur.
        controls->activeTake = simpleTake();
        c.run(*this, *controls);
        EXPECT_EQ(controls->audioError.get(), c.error);
        EXPECT_FALSE(controls->startingTake.get());
        EXPECT_FALSE(controls->capturingTake.get());
        EXPECT_FALSE(controls->finishingTake.get());
        ASSERT_TRUE(controls->activeTake->has_value());
        EXPECT_EQ((*controls->activeTake)->id, takeId());
        EXPECT_FALSE(controls->hasUnsavedTake.get());
        // Brings the shared engine to rest before the next case.
        controls->stop();
        render(64);
    }
}

TEST_F(LiveTakesTest, ACaptureTheEngineEndsWhenFullIsReadyWithItsMessage) {
    const auto controls = make();
    controls->toggleLiveTake();
    loop.drain();
    std::vector<OrvekMIDIEvent> hits;
    // One hit on every frame of a 512-frame buffer fills the take quickly.
    for (std::uint32_t frame = 0; frame < 512; ++frame) {
        hits.push_back(drumHit(frame));
    }
    // The hits alone reach the limit after 32768 / 512 = 64 buffers. The bound of 80 leaves some
    // room and ends the loop if the recorder does not reach state 5, the one for a take that ended
    // because it was full.
    for (int buffer = 0; buffer < 80 && orvek_take_state(e) != 5; ++buffer) {
        render(512, hits);
    }
    ASSERT_EQ(orvek_take_state(e), 5);
    // The engine has already ended the take, but the controller learns of it at the next poll().
    // It then goes straight to an unsaved take, without the finishing state, since no further
    // buffer is needed.
    EXPECT_TRUE(controls->capturingTake.get());
    controls->poll();
    EXPECT_FALSE(controls->capturingTake.get());
    EXPECT_FALSE(controls->finishingTake.get());
    EXPECT_TRUE(controls->hasUnsavedTake.get());
    ASSERT_TRUE(controls->activeTake->has_value());
    EXPECT_EQ((*controls->activeTake)->notes.size(), OrvekLiveTake::maximumNotes);
    EXPECT_EQ(controls->audioError.get(),
              "Live Take reached its recording limit. The captured portion is ready to save.");
}

// --- Playback ---

TEST_F(LiveTakesTest, ThePlayButtonPlaysTheActiveTakeAndStopsEverything) {
    const auto controls = make();
    controls->activeTake = simpleTake();
    // The pattern runs and the recording flag is set first, so that the checks can show take
    // playback turning both off.
    controls->play();
    loop.drain();
    controls->recording = true;
    const auto playRequest = controls->playRequest;

    controls->toggleTakePlayback();
    loop.settle();
    EXPECT_TRUE(controls->playingTake.get());
    EXPECT_FALSE(controls->playing.get());
    EXPECT_FALSE(controls->recording.get());
    // Stopping the pattern raises this counter, so a pattern start still under way would find
    // itself overtaken.
    EXPECT_GT(controls->playRequest, playRequest);
    EXPECT_TRUE(orvek_take_is_playing(e));
    EXPECT_FALSE(controls->audioError->has_value());

    controls->toggleTakePlayback();
    EXPECT_FALSE(controls->playingTake.get());
    // One second of audio at 48000 Hz gives the engine the buffers it needs to carry out the stop
    // before it is asked.
    render(48000);
    EXPECT_FALSE(orvek_take_is_playing(e));
}

TEST_F(LiveTakesTest, ThePlayButtonDoesNothingWithoutATakeOrWhileATakeIsUnderWay) {
    struct Case {
        const char* name;
        std::function<void(OrvekControls&)> arrange;
    };
    // The last three cases do have an active take, so the flag alone can be the reason for the
    // refusal.
    const std::vector<Case> cases{
        {"no active take", [](OrvekControls&) {}},
        {"starting", [](OrvekControls& c) { c.activeTake = simpleTake(); c.startingTake = true; }},
        {"capturing", [](OrvekControls& c) { c.activeTake = simpleTake(); c.capturingTake = true; }},
        {"finishing", [](OrvekControls& c) { c.activeTake = simpleTake(); c.finishingTake = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto controls = make();
        c.arrange(*controls);
        const auto takeRequest = controls->takeRequest;
        controls->toggleTakePlayback();
        loop.settle();
        EXPECT_EQ(controls->takeRequest, takeRequest);
        EXPECT_FALSE(controls->playingTake.get());
        EXPECT_FALSE(orvek_take_is_playing(e));
    }
}

TEST_F(LiveTakesTest, PlaybackFindsItsSamplesInTheStoreOrSaysWhichAreMissing) {
    struct Case {
        const char* name;
        bool stored;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases{
        {"stored", true, std::nullopt},
        {"missing", false,
         "Some samples are missing. The rest of the take will play. Open the portable Orvek Take file to restore "
         "its audio."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case. Both takes refer to the same audio, so with a shared store the file
        // written for the first case would also be found by the second.
        const OrvekSampleAssetStore own{folder.path() / c.name};
        const auto controls = std::make_shared<OrvekControls>(handle, false, own, starts.action());
        controls->activeTake = takeWithSample(c.stored ? &own : nullptr);
        controls->toggleTakePlayback();
        loop.settle();
        EXPECT_TRUE(controls->playingTake.get()) << "the drums and acid play in any case";
        EXPECT_EQ(controls->audioError.get(), c.error);
        // Stops playback and renders a second of audio, so that the next case finds the engine
        // free to play.
        controls->stop();
        render(48000);
    }
}

TEST_F(LiveTakesTest, PlaybackTheEngineRefusesIsReported) {
    const auto controls = make();
    controls->activeTake = simpleTake();
    // An armed recorder makes the engine turn down playback. The controller must then report the
    // error, leave the playing flag clear and keep the take.
    orvek_take_begin(e); // the recorder is armed
    controls->toggleTakePlayback();
    loop.settle();
    EXPECT_FALSE(controls->playingTake.get());
    EXPECT_EQ(controls->audioError.get(), "The take could not play. Wait for the audio engine to stop and try again.");
    ASSERT_TRUE(controls->activeTake->has_value());
}

TEST_F(LiveTakesTest, APlayRequestOvertakenBeforeTheAudioStartsPlaysNothing) {
    const auto controls = make();
    // Uses the immediate start; holding starts back before this call would leave the helper
    // without a capture.
    capture(*controls);
    render(256);
    starts.immediate = false;
    controls->toggleTakePlayback();
    loop.drain();
    controls->discardTake(); // bumps the generation
    // Completes the start of the playback request, which the discard has overtaken in the
    // meantime. Continuing regardless would play a take that is no longer active.
    starts.pending.back().succeed();
    loop.settle();
    EXPECT_FALSE(controls->playingTake.get());
    EXPECT_FALSE(orvek_take_is_playing(e));
}

// --- Saving and the library ---

TEST_F(LiveTakesTest, SavingStoresTheTakeUnderItsTrimmedNameAndListsIt) {
    const std::string seventy(70, 'x');
    std::string accented;
    // Each letter is two bytes in UTF-8, so 61 of them take 122 bytes. The expected 120 bytes are
    // 60 whole letters, which shows that the limit of 60 counts characters and that no letter is
    // cut in half.
    for (int i = 0; i < 61; ++i) {
        accented += "é";
    }
    struct Case {
        std::string given;
        std::string saved;
    };
    const std::vector<Case> cases{
        {"  Night Groove \n", "Night Groove"},
        {" \t\n ", "Take"},
        {"", "Take"},
        {seventy, std::string(60, 'x')},
        {accented, accented.substr(0, 120)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // The library outlives a case, so it is emptied for the count of one saved take to hold.
        std::filesystem::remove_all(dataHome.library());
        const auto controls = make(true); // no listing at construction
        OrvekLiveTake take = simpleTake();
        take.id = platform::UUID::random();
        controls->activeTake = take;
        controls->hasUnsavedTake = true;
        controls->saveTake(c.given);
        // Raised within the call, before any file is written, which is what lets the controller
        // refuse a second save or a discard in the meantime.
        EXPECT_TRUE(controls->savingTake.get());
        loop.settle();
        EXPECT_FALSE(controls->savingTake.get());
        EXPECT_FALSE(controls->hasUnsavedTake.get());
        EXPECT_FALSE(controls->audioError->has_value());
        ASSERT_TRUE(controls->activeTake->has_value());
        EXPECT_EQ((*controls->activeTake)->name, c.saved);
        // An unsaved take keeps its id when saved, so the listed item and the active take can be
        // matched.
        EXPECT_EQ((*controls->activeTake)->id, take.id);
        ASSERT_EQ(controls->savedTakes->size(), 1u);
        EXPECT_EQ(controls->savedTakes->front().id, take.id);
        EXPECT_EQ(controls->savedTakes->front().url.extension(), ".mid");
        // Reads the name back from inside the file. The listed name comes from the file name,
        // where characters such as accented letters are replaced.
        EXPECT_EQ(OrvekControls::readTakeFile(controls->savedTakes->front().url, store).name, c.saved);
    }
}

TEST_F(LiveTakesTest, ATakeWithSamplesIsSavedAsAPackageAndASecondSaveMakesASecondFile) {
    const auto controls = make();
    loop.settle();
    // The audio must be in the controller's store, because the package writer takes it from there.
    controls->activeTake = takeWithSample(&store);
    controls->saveTake("First");
    loop.settle();
    ASSERT_EQ(controls->savedTakes->size(), 1u);
    EXPECT_EQ(controls->savedTakes->front().url.extension(), ".orvektake");
    const auto firstId = (*controls->activeTake)->id;

    controls->saveTake("Second");
    loop.settle();
    ASSERT_EQ(controls->savedTakes->size(), 2u);
    // The active take was already saved, so saving it again stores a copy with an id of its own,
    // and the first file stays as it was.
    EXPECT_NE((*controls->activeTake)->id, firstId);
    EXPECT_EQ((*controls->activeTake)->name, "Second");
    EXPECT_EQ(libraryFiles().size(), 2u);
}

TEST_F(LiveTakesTest, AFailedSaveLeavesTheTakeUnsaved) {
    const auto controls = make();
    capture(*controls);
    // A copy, because the test later compares the controller's take with its state before the
    // save.
    const auto before = **controls->activeTake;
    loop.settle(); // the listing at construction made the folder
    std::filesystem::remove_all(dataHome.library());
    // A plain file now stands where the library folder belongs, so creating the folder fails and
    // the save with it.
    platform::writeFileAtomically(dataHome.library(), platform::Bytes{1}); // no folder can be made there
    controls->saveTake("Keeper");
    loop.settle();
    EXPECT_FALSE(controls->savingTake.get());
    EXPECT_TRUE(controls->hasUnsavedTake.get());
    ASSERT_TRUE(controls->audioError->has_value());
    EXPECT_FALSE(controls->audioError->value().empty());
    ASSERT_TRUE(controls->activeTake->has_value());
    EXPECT_EQ((*controls->activeTake)->id, before.id);
    // The new name is applied after a successful save, so the take does not become "Keeper" here.
    EXPECT_EQ((*controls->activeTake)->name, before.name);
}

TEST_F(LiveTakesTest, DiscardIsRefusedWhileSavingAndSaveNeedsATake) {
    const auto controls = make();
    controls->saveTake("Nothing");
    EXPECT_FALSE(controls->savingTake.get());

    capture(*controls);
    controls->saveTake("Kept");
    // Both this call and the next come before the loop runs again, while the first save is still
    // under way. If the discard went through, the save would finish for a take that is gone.
    controls->discardTake();
    controls->saveTake("Again"); // one save at a time
    loop.settle();
    ASSERT_TRUE(controls->activeTake->has_value());
    EXPECT_EQ((*controls->activeTake)->name, "Kept");
    EXPECT_EQ(libraryFiles().size(), 1u);
}

TEST_F(LiveTakesTest, ASaveFinishingAfterAnotherTakeBecameActiveLeavesThatOneActive) {
    const auto controls = make();
    OrvekLiveTake other = simpleTake();
    other.id = platform::UUID::random();
    other.name = "Other";
    controls->activeTake = simpleTake();
    controls->saveTake("Renamed");
    // Replaces the take directly between the start of the save and its end. The finished save must
    // compare takes before it applies the new name, or "Renamed" would overwrite the other one.
    controls->activeTake = other; // as an open that completes first leaves it
    loop.settle();
    ASSERT_TRUE(controls->activeTake->has_value());
    EXPECT_EQ((*controls->activeTake)->name, "Other");
    // The file was written all the same, so the listing shows it although its take is no longer
    // active.
    EXPECT_EQ(controls->savedTakes->size(), 1u);
    EXPECT_FALSE(controls->savingTake.get());
}

TEST_F(LiveTakesTest, TheLibraryIsListedAtStandaloneConstructionOnly) {
    // Needs no store, because this take has no frozen samples and is written as a MIDI file.
    OrvekLiveTakeLibrary::save(simpleTake(), nullptr);
    const auto standalone = make(false);
    const auto hosted = make(true);
    loop.settle();
    ASSERT_EQ(standalone->savedTakes->size(), 1u);
    EXPECT_EQ(standalone->savedTakes->front().id, takeId());
    EXPECT_TRUE(hosted->savedTakes->empty());
}

TEST_F(LiveTakesTest, AFailedListingKeepsThePreviousOne) {
    const auto controls = make();
    OrvekLiveTakeLibrary::save(simpleTake(), nullptr);
    loop.settle();
    ASSERT_EQ(controls->savedTakes->size(), 1u);
    std::filesystem::remove_all(dataHome.library());
    // With a file in place of the folder the listing throws. The refresh keeps the old items and
    // stays silent, as the checks below show: it runs in the background, so it does not raise an
    // error message.
    platform::writeFileAtomically(dataHome.library(), platform::Bytes{1});
    platform::runtime::startTask(controls->refreshSavedTakes());
    loop.settle();
    EXPECT_EQ(controls->savedTakes->size(), 1u);
    EXPECT_FALSE(controls->audioError->has_value());
}

// --- Take files ---

TEST_F(LiveTakesTest, OpeningAPackageRestoresItsSamplesSoThatPlaybackFindsThem) {
    // A store apart from the controller's, like one on another machine: the controller's own store
    // does not hold the audio until the package has been opened.
    const OrvekSampleAssetStore source{folder.path() / "elsewhere"};
    const OrvekLiveTake take = takeWithSample(&source);
    const std::vector<OrvekSampleAssetRef> references = take.frozenSampleRefs();
    // The upper-case extension shows that letter case does not matter when a package is
    // recognised.
    const auto package = file("Groove.ORVEKTAKE",
                              OrvekSamplePackage::encodePackage(OrvekSamplePackage::takeKind,
                                                                OrvekTakeMIDI::encode(take), references, source));
    const auto controls = make();
    controls->openTake(package);
    loop.settle();
    ASSERT_TRUE(controls->activeTake->has_value());
    EXPECT_EQ((*controls->activeTake)->id, take.id);
    EXPECT_FALSE(controls->hasUnsavedTake.get());
    // Opening has unpacked the audio into the controller's store. Playback looks it up there, so a
    // sample that had not been restored would set the audio error checked at the end.
    EXPECT_TRUE(std::filesystem::exists(store.path(references.front())));

    controls->toggleTakePlayback();
    loop.settle();
    EXPECT_TRUE(controls->playingTake.get());
    EXPECT_FALSE(controls->audioError->has_value());
}

TEST_F(LiveTakesTest, OpeningAMIDITakeMakesItActiveAndSaved) {
    const auto controls = make();
    controls->openTake(file("take.mid", OrvekTakeMIDI::encode(simpleTake())));
    loop.settle();
    ASSERT_TRUE(controls->activeTake->has_value());
    EXPECT_EQ((*controls->activeTake)->id, takeId());
    EXPECT_FALSE(controls->hasUnsavedTake.get());
    // Opening a take counts as a request, which is how a later open or a stop can overtake it.
    EXPECT_EQ(controls->takeRequest, 1);
}

TEST_F(LiveTakesTest, FilesThatAreNoTakeAreReportedAndTheActiveTakeStays) {
    const platform::Bytes midi = OrvekTakeMIDI::encode(simpleTake());
    // The reference list is empty because the store holds no file for the asset of padTake(), and
    // listing it would make the encoder throw.
    const platform::Bytes package = OrvekSamplePackage::encodePackage(OrvekSamplePackage::takeKind,
                                                                      OrvekTakeMIDI::encode(padTake()), {}, store);
    const std::string corrupt = platform::FileError::fileReadCorruptFile().description();
    // A case without a file name stands for a path at which nothing was written.
    struct Case {
        const char* name;
        std::string fileName;
        platform::Bytes bytes;
        std::optional<std::string> error; // nothing: any text
    };
    // The MIDI file under a package extension holds a valid take, yet has to fail: the extension
    // decides how a file is read, with no second attempt in the other format.
    const std::vector<Case> cases{
        {"a MIDI file without a take", "song.mid", plainMIDIFile(), OrvekTakeError::notALiveTake().description()},
        {"a take file cut short", "short.mid", platform::Bytes(midi.begin(), midi.begin() + midi.size() / 2), corrupt},
        {"a package cut short", "short.orvektake", platform::Bytes(package.begin(), package.begin() + package.size() / 2),
         std::nullopt},
        {"a take MIDI file named as a package", "take.orvektake", midi, std::nullopt},
        {"a missing file", "", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto controls = make(true);
        OrvekLiveTake active = simpleTake();
        // An id of its own tells the take that was active before from the one inside the files,
        // which uses the fixture's fixed id.
        active.id = platform::UUID::random();
        controls->activeTake = active;
        const auto path = c.fileName.empty() ? folder.path() / "absent.mid" : file(c.fileName, c.bytes);
        controls->openTake(path);
        loop.settle();
        ASSERT_TRUE(controls->audioError->has_value());
        if (c.error) {
            EXPECT_EQ(controls->audioError.get(), c.error);
        }
        EXPECT_FALSE(controls->audioError->value().empty());
        ASSERT_TRUE(controls->activeTake->has_value());
        EXPECT_EQ((*controls->activeTake)->id, active.id);
    }
}

TEST_F(LiveTakesTest, OpeningIsRefusedWhileATakeIsUnsavedOrUnderWay) {
    const auto path = file("take.mid", OrvekTakeMIDI::encode(simpleTake()));
    const auto controls = make();
    // Leaves a real unsaved take, which opening another would otherwise replace without asking.
    capture(*controls);
    const auto captured = (*controls->activeTake)->id;
    controls->openTake(path);
    loop.settle();
    EXPECT_EQ(controls->audioError.get(), unsavedBeforeOpening);
    EXPECT_EQ((*controls->activeTake)->id, captured);
    EXPECT_TRUE(controls->hasUnsavedTake.get());

    // Removes the unsaved take, so that in the loop below the single flag set is what refuses the
    // open.
    controls->discardTake();
    for (auto* flag : {&controls->startingTake, &controls->capturingTake, &controls->finishingTake,
                       &controls->playingTake}) {
        *flag = true;
        const auto takeRequest = controls->takeRequest;
        controls->openTake(path);
        loop.settle();
        // An unchanged counter shows that the open was turned away at the start, and not begun and
        // dropped later.
        EXPECT_EQ(controls->takeRequest, takeRequest);
        EXPECT_FALSE(controls->activeTake->has_value());
        *flag = false;
    }
}

TEST_F(LiveTakesTest, OnlyTheLatestOpenApplies) {
    const auto controls = make(true);
    OrvekLiveTake second = simpleTake();
    second.id = platform::UUID::random();
    // Both opens are requested before the loop runs. The first would end in an error, but by then
    // the second has overtaken it, so neither its result nor its message may reach the controller.
    controls->openTake(file("broken.mid", platform::Bytes{1, 2, 3}));
    controls->openTake(file("second.mid", OrvekTakeMIDI::encode(second)));
    loop.settle();
    EXPECT_FALSE(controls->audioError->has_value()) << "the first open's failure is stale";
    ASSERT_TRUE(controls->activeTake->has_value());
    EXPECT_EQ((*controls->activeTake)->id, second.id);

    // A stop while a take is read drops it too.
    controls->activeTake = std::nullopt;
    controls->openTake(file("take.mid", OrvekTakeMIDI::encode(simpleTake())));
    // Called before the loop delivers the file's contents, so the take arrives for a request that
    // no longer counts.
    controls->stop();
    loop.settle();
    EXPECT_FALSE(controls->activeTake->has_value());
}

} // namespace
