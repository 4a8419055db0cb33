/*
 * Checks that the engine can record a performance into a take and play it back, at the frames
 * where the events happened. Control calls such as begin, end, play and stop only post a request;
 * a later render carries it out, so the tests make a request, render some frames and then inspect
 * the state. A finished recording is copied out with finishedTake and handed back through play,
 * which validates it first. States and limits that would take long to reach are set up by writing
 * engine fields or calling its recording methods directly. The threaded test runs the same
 * requests against a renderer on another thread.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include "engine.h"
#include "engine/engine_fixture.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The status byte joins the message type and a zero-based channel: channel 9 gives 0x99. The
// channel is not masked, so it must stay within 0 to 15. In these tests channel 9 reaches the
// drums, channel 1 the acid voice and channel 2 the sample pads.
OrvekMIDIEvent noteOn(uint32_t frame, uint8_t channel, uint8_t note, uint8_t velocity = 127) {
    return {frame, static_cast<uint8_t>(0x90 | channel), note, velocity};
}
OrvekMIDIEvent noteOff(uint32_t frame, uint8_t channel, uint8_t note) {
    return {frame, static_cast<uint8_t>(0x80 | channel), note, 0};
}

// A take as the caller holds it.
struct Take {
    // The note and settings counts in here are separate from the vector sizes. Whoever edits the
    // vectors must update them, and a test may set them apart on purpose.
    OrvekTakeInfo info{};
    std::vector<OrvekTakeNote> notes;
    std::vector<OrvekTakeSettings> settings;
    // A recording stores only a pad's token, so the caller must supply the pads themselves before
    // a take with pad events can play.
    std::vector<OrvekSamplePad> pads;
};

// Call this only once the recording is finished or full, because until then orvek_take_info
// reports zero counts and the copy would be empty. The copy matters since the next
// orvek_take_begin reuses the same buffer. The pads stay empty.
Take finishedTake(OrvekEngine* e) {
    Take take;
    take.info = orvek_take_info(e);
    take.notes.assign(orvek_take_notes(e), orvek_take_notes(e) + take.info.noteCount);
    take.settings.assign(orvek_take_settings(e), orvek_take_settings(e) + take.info.settingsCount);
    return take;
}

// The pad count comes from the vector, but the note and settings counts come from take.info, so a
// count that disagrees with its vector reaches the engine as it stands.
bool play(OrvekEngine* e, const Take& take) {
    return orvek_take_play_samples(e, take.notes.data(), take.settings.data(), take.pads.data(),
                                   static_cast<uint32_t>(take.pads.size()), take.info);
}

OrvekTakeSettings settingsAt(uint32_t frame, uint32_t kit = 0, double tempo = 120) {
    return {orvekDefaultMix(), tempo, frame, kit};
}

// The second field is the gate, 0 here, and the fifth is the note, which for a drum hit holds the
// track number.
OrvekTakeNote drumHit(uint32_t frame, uint8_t track, float velocity = 0.8f) {
    return {frame, 0, velocity, ORVEK_TAKE_DRUM_HIT, track, 0, 0};
}

// Renders buffers of 64 frames until playback is idle; false when it never gets there.
bool renderUntilIdle(OrvekEngine* e, uint32_t maxBuffers = 10000) {
    // The state is tested before each render, so an engine that is already idle renders nothing.
    // The default limit is 10000 × 64 = 640000 frames, which keeps a playback that never stops
    // from hanging the test.
    for (uint32_t i = 0; i < maxBuffers && orvek_take_is_playing(e); ++i) render(e, 64);
    return !orvek_take_is_playing(e);
}

// Scans the whole voice pool for the track number, so it tells whether the track holds a voice,
// not whether that voice is audible.
bool anyDrumVoiceOn(OrvekEngine* e, int32_t track) {
    for (const OrvekDrumVoice& voice : e->drumVoices)
        if (voice.track == track) return true;
    return false;
}

// Compares bytes, not values: two NaNs with the same bits are equal, while 0.0 and -0.0 differ.
// That makes it strict enough to show that a mix was left untouched.
bool mixEquals(const OrvekMix& a, const OrvekMix& b) { return std::memcmp(&a, &b, sizeof(OrvekMix)) == 0; }

// A one-second mono asset of constant level.
struct Asset {
    OrvekSampleAsset* asset = nullptr;
    explicit Asset(uint32_t frames = 48000, float level = 0.5f) {
        std::vector<float> samples(frames, level);
        // The null second channel makes the asset mono. Creation can give a null asset, which a
        // pad would treat as silent, so tests that depend on the audio check the pointer first.
        asset = orvek_sample_asset_create(samples.data(), nullptr, frames, 48000);
    }
    ~Asset() { orvek_sample_asset_destroy(asset); }
    // Copying is ruled out because two copies would both destroy the same asset.
    Asset(const Asset&) = delete;
    Asset& operator=(const Asset&) = delete;
};

// Fields not set here are zero. A null asset gives a silent pad, which a take may still name by
// its token; a token of 0 is refused in a take.
OrvekSamplePad samplePad(OrvekSampleAsset* asset, uint32_t token, bool gated = false) {
    OrvekSamplePad pad{};
    pad.asset = asset;
    pad.token = token;
    pad.gated = gated ? 1 : 0;
    return pad;
}

// --- The buffer. ---

TEST(TakeBuffer, EveryPageIsResidentOnceAllocated) {
    // Recording writes into this buffer during rendering, where a first touch of a page that is
    // not resident would cause a page fault. A fresh buffer also has to start with an empty
    // header.
    OrvekTakeBuffer* buffer = OrvekTakeBuffer::allocate();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->info.frames, 0u);
    EXPECT_EQ(buffer->info.noteCount, 0u);
    EXPECT_EQ(buffer->info.sampleRate, 0);

    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // mincore needs a page-aligned start, so the address is rounded down to its page. The range
    // then also covers whatever precedes the buffer on that page.
    const auto begin = reinterpret_cast<uintptr_t>(buffer) & ~(page - 1);
    const auto end = reinterpret_cast<uintptr_t>(buffer) + sizeof(OrvekTakeBuffer);
    // One result byte per page, rounded up: with 4096-byte pages, a span of 10000 bytes needs
    // (10000 + 4095) / 4096 = 3 entries.
    std::vector<unsigned char> resident((end - begin + page - 1) / page);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()), 0);
    size_t missing = 0;
    // Only the lowest bit of each byte says whether the page is resident, so the others are masked
    // off.
    for (unsigned char r : resident) missing += (r & 1) == 0;
    EXPECT_EQ(missing, 0u);
    OrvekTakeBuffer::release(buffer);
    // Releasing null has to be harmless.
    OrvekTakeBuffer::release(nullptr);
}

// --- Record state machine. ---

TEST(TakeRecordState, BeginAndEndFromEveryState) {
    // endReturns is the state that orvek_take_end found, and afterEnd is the state it left behind.
    // The two differ only when a recording was armed or running.
    struct Case {
        int32_t state;
        bool begins;
        int32_t endReturns;
        int32_t afterEnd;
    };
    // Begin is accepted only when no recording is under way: from idle, finished or full. End
    // turns armed and recording into a stop request and leaves the other four states as they were.
    const Case cases[] = {
        {ORVEK_RECORD_IDLE, true, ORVEK_RECORD_IDLE, ORVEK_RECORD_IDLE},
        {ORVEK_RECORD_ARMED, false, ORVEK_RECORD_ARMED, ORVEK_RECORD_STOP_REQUESTED},
        {ORVEK_RECORD_RECORDING, false, ORVEK_RECORD_RECORDING, ORVEK_RECORD_STOP_REQUESTED},
        {ORVEK_RECORD_STOP_REQUESTED, false, ORVEK_RECORD_STOP_REQUESTED, ORVEK_RECORD_STOP_REQUESTED},
        {ORVEK_RECORD_FINISHED, true, ORVEK_RECORD_FINISHED, ORVEK_RECORD_FINISHED},
        {ORVEK_RECORD_FULL, true, ORVEK_RECORD_FULL, ORVEK_RECORD_FULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        EnginePtr e = makeEngine();
        // The state is written directly, so each row starts exactly there without the renders that
        // would normally lead to it.
        e->recordState.store(c.state);
        EXPECT_EQ(orvek_take_begin(e.get()), c.begins);
        EXPECT_EQ(orvek_take_state(e.get()), c.begins ? ORVEK_RECORD_ARMED : c.state);
        // A refused begin allocates nothing.
        EXPECT_EQ(orvek_take_notes(e.get()) != nullptr, c.begins);

        // An accepted begin has moved the state to armed, so the row's own state is put back
        // before end is tried.
        e->recordState.store(c.state);
        EXPECT_EQ(orvek_take_end(e.get()), c.endReturns);
        EXPECT_EQ(orvek_take_state(e.get()), c.afterEnd);
    }
}

// Recording and playback exclude each other. A refused begin must leave the record state idle and
// allocate no buffer, which is why both array pointers are still null.
TEST(TakeRecordState, BeginRefusedWhilePlaybackIsNotIdle) {
    for (int32_t playback : {ORVEK_PLAYBACK_REQUESTED, ORVEK_PLAYBACK_PLAYING, ORVEK_PLAYBACK_STOP_REQUESTED}) {
        EnginePtr e = makeEngine();
        e->playbackState.store(playback);
        EXPECT_FALSE(orvek_take_begin(e.get())) << playback;
        EXPECT_EQ(orvek_take_state(e.get()), ORVEK_RECORD_IDLE);
        EXPECT_EQ(orvek_take_notes(e.get()), nullptr);
        EXPECT_EQ(orvek_take_settings(e.get()), nullptr);
    }
}

// Covers a stop that arrives before the renderer has seen the begin. The state goes from armed to
// stop requested, and the next render finishes the take without recording its own frames.
TEST(TakeRecordState, StopBeforeAnyRenderGivesAnEmptyTakeAtTheEngineRate) {
    EnginePtr e = makeEngine(44100);
    ASSERT_TRUE(orvek_take_begin(e.get()));
    // Kept to compare at the end of the test: three takes in a row must all use this one
    // allocation.
    const OrvekTakeNote* notes = orvek_take_notes(e.get());
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(orvek_take_end(e.get()), ORVEK_RECORD_ARMED);
    EXPECT_EQ(orvek_take_info(e.get()).sampleRate, 0); // not finished yet
    render(e.get(), 64);
    ASSERT_EQ(orvek_take_state(e.get()), ORVEK_RECORD_FINISHED);
    OrvekTakeInfo info = orvek_take_info(e.get());
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.frames, 0u);
    EXPECT_EQ(info.noteCount, 0u);
    EXPECT_EQ(info.settingsCount, 0u);

    // A real take, then another empty one: the same buffer, the header reset each time.
    ASSERT_TRUE(orvek_take_begin(e.get()));
    render(e.get(), 100, {noteOn(3, 9, 36)});
    EXPECT_EQ(orvek_take_state(e.get()), ORVEK_RECORD_RECORDING);
    EXPECT_EQ(orvek_take_info(e.get()).frames, 0u); // readable only once finished
    EXPECT_EQ(orvek_take_end(e.get()), ORVEK_RECORD_RECORDING);
    // This buffer only carries out the stop. Its 64 frames are not added, so the take stays at
    // 100.
    render(e.get(), 64);
    info = orvek_take_info(e.get());
    EXPECT_EQ(info.frames, 100u);
    EXPECT_EQ(info.noteCount, 1u);
    EXPECT_EQ(info.settingsCount, 1u);

    // The take before this one left 100 frames, one note and one settings record. Zeros afterwards
    // show that begin clears the header and does not just reuse it.
    ASSERT_TRUE(orvek_take_begin(e.get()));
    orvek_take_end(e.get());
    render(e.get(), 64);
    info = orvek_take_info(e.get());
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.frames, 0u);
    EXPECT_EQ(info.noteCount, 0u);
    EXPECT_EQ(info.settingsCount, 0u);
    EXPECT_EQ(orvek_take_notes(e.get()), notes);
}

// A rate change cannot continue a recording, since its frames are counted at the old rate.
// orvek_prepare therefore finishes the take at once, without a render, and keeps every frame
// recorded so far.
TEST(TakeRecordState, PrepareFinishesARunningRecordingWithoutTrimming) {
    EnginePtr e = makeEngine(48000);
    ASSERT_TRUE(orvek_take_begin(e.get()));
    render(e.get(), 256);
    // The hit lands on 256 + 43 = 299, the last of the 300 frames, so dropping even one frame at
    // the end would lose it.
    render(e.get(), 44, {noteOn(43, 9, 38)});
    orvek_prepare(e.get(), 44100);
    EXPECT_EQ(orvek_take_state(e.get()), ORVEK_RECORD_FINISHED);
    const OrvekTakeInfo info = orvek_take_info(e.get());
    EXPECT_EQ(info.sampleRate, 48000);
    EXPECT_EQ(info.frames, 300u);
    ASSERT_EQ(info.noteCount, 1u);
    EXPECT_EQ(orvek_take_notes(e.get())[0].frame, 299u);
    EXPECT_EQ(info.settingsCount, 1u);
    // Rendering on after the finish must not add to the closed take.
    render(e.get(), 64);
    EXPECT_EQ(orvek_take_info(e.get()).frames, 300u);

    // The next take runs at the new rate.
    ASSERT_TRUE(orvek_take_begin(e.get()));
    render(e.get(), 64);
    orvek_take_end(e.get());
    render(e.get(), 64);
    EXPECT_EQ(orvek_take_info(e.get()).sampleRate, 44100);
}

// --- What a recording holds. ---

TEST(TakeRecording, SettingsOncePerBufferOnlyWhenTheyChange) {
    // The mix, tempo and kit are looked at once per buffer, and a record is written only when
    // something differs from the previous one. The first buffer always writes one, so playback
    // knows its starting state.
    EnginePtr e = makeEngine();
    ASSERT_TRUE(orvek_take_begin(e.get()));
    for (int i = 0; i < 3; ++i) render(e.get(), 256);
    const OrvekTakeSettings* settings = orvek_take_settings(e.get());
    // The count is read from the buffer itself because orvek_take_info reports nothing until the
    // recording is finished. This works here because the test renders on its own thread.
    ASSERT_EQ(e->takeBuffer->info.settingsCount, 1u);
    EXPECT_EQ(settings[0].frame, 0u);
    EXPECT_EQ(settings[0].tempo, 124);
    EXPECT_EQ(settings[0].kit, 0u);
    EXPECT_TRUE(mixEquals(settings[0].mix, orvek_workspace(e.get()).mix));

    OrvekMix mix = orvek_workspace(e.get()).mix;
    mix.macros[1] = 0.7f; // Tone only
    orvek_set_mix(e.get(), &mix);
    render(e.get(), 256);
    render(e.get(), 256);
    ASSERT_EQ(e->takeBuffer->info.settingsCount, 2u);
    // Three buffers of 256 frames came before the change, so the record carries frame 768. The
    // second buffer after the change adds nothing.
    EXPECT_EQ(settings[1].frame, 768u);
    EXPECT_EQ(settings[1].mix.macros[1], 0.7f);

    orvek_set_kit(e.get(), 2);
    render(e.get(), 256);
    orvek_set_tempo(e.get(), 130);
    render(e.get(), 256);
    ASSERT_EQ(e->takeBuffer->info.settingsCount, 4u);
    // Two more buffers have passed: 768 + 2 × 256 = 1280. The tempo change follows one buffer
    // later, at 1536.
    EXPECT_EQ(settings[2].frame, 1280u);
    EXPECT_EQ(settings[2].kit, 2u);
    EXPECT_EQ(settings[3].frame, 1536u);
    EXPECT_EQ(settings[3].tempo, 130);

    // Under host sync the host tempo is recorded exactly.
    orvek_set_host_sync(e.get(), 1);
    render(e.get(), 256, {}, 0, 133.25, 2);
    // The position moves on by the beats that 256 frames last at this tempo, 256 / 48000 × 133.25
    // / 60, about 0.0118. The host thus appears to run on steadily, and the unchanged tempo adds
    // no second record.
    render(e.get(), 256, {}, 256 / 48000.0 * 133.25 / 60, 133.25, 2);
    ASSERT_EQ(e->takeBuffer->info.settingsCount, 5u);
    EXPECT_EQ(settings[4].frame, 1792u);
    EXPECT_EQ(settings[4].tempo, 133.25);

    orvek_take_end(e.get());
    render(e.get(), 256);
    // Nine buffers were recorded, 9 × 256 = 2304 frames. The tenth only carried out the stop.
    EXPECT_EQ(orvek_take_info(e.get()).frames, 2304u);
    EXPECT_EQ(orvek_take_info(e.get()).settingsCount, 5u);
}

// Plays each kind of event from each source that can cause it, one buffer at a time, and checks
// that the stored frame is the buffer's start plus the event's offset.
TEST(TakeRecording, EverySoundingEventIsStampedWithItsFrame) {
    EnginePtr e = makeEngine();
    Asset audio;
    ASSERT_NE(audio.asset, nullptr);
    OrvekSamplePad pads[8] = {};
    // The pad is gated, so its note-off ends it and leaves a pad end event in the take. Token 77
    // is what the take stores to name the pad.
    pads[2] = samplePad(audio.asset, 77, true);
    ASSERT_TRUE(orvek_sample_bank(e.get(), pads));
    render(e.get(), 64); // takes the bank

    ASSERT_TRUE(orvek_take_begin(e.get()));
    render(e.get(), 256, {noteOn(10, 9, 36)});                               // drum track 0
    render(e.get(), 256, {noteOn(5, 1, 48, 64), noteOff(200, 1, 48)});        // acid note and release
    orvek_preview(e.get(), 3);                                               // drum track 3 at the buffer start
    render(e.get(), 256, {noteOn(20, 2, 38, 100), noteOff(30, 2, 38)});       // pad 2 start and release
    render(e.get(), 256, {noteOn(7, 2, 38)});                                // pad 2 start
    orvek_sample_stop(e.get());                                              // stops the sounding pad
    render(e.get(), 256);
    orvek_take_end(e.get());
    render(e.get(), 64);

    const Take take = finishedTake(e.get());
    // The fields are listed in the order the table is easiest to read, not in the order of
    // OrvekTakeNote, so they are compared one by one.
    struct Expected {
        uint32_t frame;
        uint8_t kind, note, slide;
        uint32_t gate;
        float velocity;
    };
    // Frames are buffer start plus offset: the note-off at 200 in the second buffer gives 256 +
    // 200 = 456. MIDI velocity is divided by 127, so 64 becomes about 0.504. A pad start keeps the
    // token in gate and marks a gated pad in slide. In a pad end, slide is 0 for a note-off and 1
    // for orvek_sample_stop.
    const Expected expected[] = {
        {10, ORVEK_TAKE_DRUM_HIT, 0, 0, 0, 1.0f},
        {261, ORVEK_TAKE_ACID_NOTE, 48, 0, 0, 64 / 127.0f},
        {456, ORVEK_TAKE_ACID_RELEASE, 0, 0, 0, 0},
        {512, ORVEK_TAKE_DRUM_HIT, 3, 0, 0, 0.91f},
        {532, ORVEK_TAKE_PAD_START, 2, 1, 77, 100 / 127.0f},
        {542, ORVEK_TAKE_PAD_END, 2, 0, 0, 0},
        {775, ORVEK_TAKE_PAD_START, 2, 1, 77, 1.0f},
        {1024, ORVEK_TAKE_PAD_END, 2, 1, 0, 0},
    };
    // Stops the test on a different count, since the loop below indexes the table by the take's
    // own size.
    ASSERT_EQ(take.notes.size(), std::size(expected));
    for (size_t i = 0; i < take.notes.size(); ++i) {
        SCOPED_TRACE(i);
        const OrvekTakeNote& n = take.notes[i];
        EXPECT_EQ(n.frame, expected[i].frame);
        EXPECT_EQ(n.kind, expected[i].kind);
        EXPECT_EQ(n.note, expected[i].note);
        EXPECT_EQ(n.slide, expected[i].slide);
        EXPECT_EQ(n.gate, expected[i].gate);
        EXPECT_FLOAT_EQ(n.velocity, expected[i].velocity);
        EXPECT_EQ(n.reserved, 0);
    }
    EXPECT_EQ(take.info.frames, 1280u);
}

// --- Limits. ---

TEST(TakeLimits, NoteLimitEndsTheTakeAndDropsTheFinalFrame) {
    // One long buffer is enough here, because the limit has to act on the frame where it is hit
    // and not at the end of the buffer.
    EnginePtr e = makeEngine();
    // Nine hits per frame: the 32769th event arrives in frame 3640, whose events are all dropped.
    std::vector<OrvekMIDIEvent> events;
    for (uint32_t f = 0; f < 4096; ++f)
        for (int k = 0; k < 9; ++k) events.push_back(noteOn(f, 9, 42));
    ASSERT_TRUE(orvek_take_begin(e.get()));
    render(e.get(), 4096, events);
    ASSERT_EQ(orvek_take_state(e.get()), ORVEK_RECORD_FULL);
    const OrvekTakeInfo info = orvek_take_info(e.get());
    // Frames 0 to 3639 hold 3640 × 9 = 32760 hits, which leaves 8 free slots. Frame 3640 fills
    // those and its ninth hit finds no room, so the eight are taken back too. The take ends on a
    // whole frame, never on part of a chord.
    EXPECT_EQ(info.frames, 3640u);
    EXPECT_EQ(info.noteCount, 3640u * 9);
    EXPECT_EQ(orvek_take_notes(e.get())[info.noteCount - 1].frame, 3639u);
    EXPECT_EQ(info.settingsCount, 1u);

    // Full is final: the next buffer changes nothing, end reports it, a new take may begin.
    render(e.get(), 256, {noteOn(0, 9, 36)});
    EXPECT_EQ(orvek_take_info(e.get()).noteCount, info.noteCount);
    EXPECT_EQ(orvek_take_end(e.get()), ORVEK_RECORD_FULL);
    EXPECT_TRUE(orvek_take_begin(e.get()));
}

// Like the note limit above, but with a settings record on the frame that overflows. Leaving it in
// would give a settings record at the take's end, which playback refuses.
TEST(TakeLimits, FullTakeDropsSettingsOfTheFinalFrameToo) {
    EnginePtr e = makeEngine();
    ASSERT_TRUE(orvek_take_begin(e.get()));
    render(e.get(), 64);
    // Without a render in between, all 32000 events fall on frame 64, the first one after the
    // rendered buffer.
    for (uint32_t i = 0; i < 32000; ++i) e->logTakeEvent(ORVEK_TAKE_DRUM_HIT, 1, 0, 0, 0.5f);
    e->countRecordedFrame();
    e->controlTakeCapture(125); // a settings record at frame 65
    // 32000 + 768 = 32768 is exactly the limit, and reaching it does not end the take. Only the
    // next event, which no longer fits, does.
    for (uint32_t i = 0; i < 768; ++i) e->logTakeEvent(ORVEK_TAKE_DRUM_HIT, 2, 0, 0, 0.5f);
    EXPECT_EQ(orvek_take_state(e.get()), ORVEK_RECORD_RECORDING);
    e->logTakeEvent(ORVEK_TAKE_DRUM_HIT, 3, 0, 0, 0.5f);
    ASSERT_EQ(orvek_take_state(e.get()), ORVEK_RECORD_FULL);
    const OrvekTakeInfo info = orvek_take_info(e.get());
    // Frame 65 is undone as a whole: its 768 notes and its settings record go, leaving frames 0 to
    // 64, the 32000 notes and the first record.
    EXPECT_EQ(info.frames, 65u);
    EXPECT_EQ(info.noteCount, 32000u);
    EXPECT_EQ(info.settingsCount, 1u);
    // Events that arrive after the take is full are ignored.
    e->logTakeEvent(ORVEK_TAKE_DRUM_HIT, 3, 0, 0, 0.5f);
    EXPECT_EQ(orvek_take_info(e.get()).noteCount, 32000u);
}

TEST(TakeLimits, SettingsLimitEndsTheTake) {
    EnginePtr e = makeEngine();
    ASSERT_TRUE(orvek_take_begin(e.get()));
    render(e.get(), 64); // record 0 at frame 0, tempo 124
    // The tempo alternates so that each call differs from the record before it and must be stored.
    // Together with record 0 that makes 8192. The last pass, i = 8191, is odd and stores 125.
    for (uint32_t i = 1; i < 8192; ++i) {
        e->controlTakeCapture(i % 2 == 1 ? 125 : 124);
        e->countRecordedFrame();
    }
    ASSERT_EQ(e->takeBuffer->info.settingsCount, 8192u);
    EXPECT_EQ(orvek_take_state(e.get()), ORVEK_RECORD_RECORDING);
    e->controlTakeCapture(125); // the last record had 124: unchanged, nothing needed
    EXPECT_EQ(orvek_take_state(e.get()), ORVEK_RECORD_RECORDING);
    // A new tempo needs record 8193, which has no room. As with notes, being exactly full is
    // allowed and only the overflow ends the take.
    e->controlTakeCapture(126);
    ASSERT_EQ(orvek_take_state(e.get()), ORVEK_RECORD_FULL);
    const OrvekTakeInfo info = orvek_take_info(e.get());
    EXPECT_EQ(info.settingsCount, 8192u);
    // The final frame, 8255, never got a settings record, so nothing has to be taken back. The
    // last stored record sits one frame earlier, at 64 + 8190 = 8254.
    EXPECT_EQ(info.frames, 64u + 8191u);
    EXPECT_EQ(orvek_take_settings(e.get())[8191].frame, 64u + 8190u);
}

// The low rate of 8000 Hz keeps the frame counts small: 30 minutes are 8000 × 1800 = 14400000
// frames.
TEST(TakeLimits, ThirtyMinutesEndTheTakeAndItStillPlays) {
    EnginePtr e = makeEngine(8000);
    ASSERT_TRUE(orvek_take_begin(e.get()));
    render(e.get(), 64);
    // Jumps to 100 frames before the limit. In the next buffer offset 99 is then the last frame
    // that fits, 14399999, and offset 100 is already past the end.
    e->recordedFrames = 8000 * 1800 - 100;
    render(e.get(), 256, {noteOn(99, 9, 36), noteOn(100, 9, 38)});
    ASSERT_EQ(orvek_take_state(e.get()), ORVEK_RECORD_FULL);
    Take take = finishedTake(e.get());
    EXPECT_EQ(take.info.frames, 14400000u);
    ASSERT_EQ(take.notes.size(), 1u); // the final frame's hit stays, the one after the end is not recorded
    EXPECT_EQ(take.notes[0].frame, 14399999u);
    EXPECT_EQ(take.notes[0].note, 0);
    take.notes[0].frame = 0; // the white-box jump left a gap; play from the start
    EXPECT_TRUE(play(e.get(), take));
    // Stopped before a buffer has started it, so the 30 minutes are not rendered. That play
    // accepted the length is what counts.
    EXPECT_EQ(orvek_take_stop_playback(e.get()), ORVEK_PLAYBACK_REQUESTED);
    EXPECT_TRUE(renderUntilIdle(e.get()));
}

// --- Playback validation. ---

// A valid take with two silent pads and every kind of event.
Take validTake() {
    Take t;
    // The take lasts 4800 frames, a tenth of a second. The two zero counts are filled in below,
    // once the arrays are known.
    t.info = {48000, 4800, 0, 0};
    // The gate means different things by kind: for the acid note it is a length of 100 frames, and
    // for the pad start it is token 7, which names the second pad.
    t.notes = {
        drumHit(0, 0),
        {100, 7, 1.0f, ORVEK_TAKE_PAD_START, 0, 0, 0},
        {200, 0, 0, ORVEK_TAKE_PAD_END, 0, 0, 0},
        {300, 100, 0.5f, ORVEK_TAKE_ACID_NOTE, 40, 0, 0},
        {400, 0, 0, ORVEK_TAKE_ACID_RELEASE, 0, 0, 0},
    };
    t.settings = {settingsAt(0), settingsAt(1000, 1, 130)};
    // The tokens are deliberately out of order, since the caller need not sort them.
    t.pads = {samplePad(nullptr, 9), samplePad(nullptr, 7)};
    t.info.noteCount = static_cast<uint32_t>(t.notes.size());
    t.info.settingsCount = static_cast<uint32_t>(t.settings.size());
    return t;
}

// A named change to a valid take. It is applied to a fresh validTake each time, so cases cannot
// influence one another.
struct Mutation {
    const char* name;
    std::function<void(Take&)> change;
};

// Validation must be complete before anything is changed. All refused takes therefore go to one
// engine, and after each the earlier pad list, the live mix and the idle state must still be
// there.
TEST(TakePlaybackValidation, EveryBadTakeIsRefusedAndLeavesTheEngineAlone) {
    // The values sit just past a limit where there is one, and several have their accepted
    // neighbour in BoundaryValuesAreAccepted, such as rates 7999 and 8000. Each case should give
    // only one reason for refusal; otherwise it could pass while the check it names is gone.
    const Mutation refused[] = {
        {"rate NaN", [](Take& t) { t.info.sampleRate = kNaN; }},
        {"rate infinite", [](Take& t) { t.info.sampleRate = INFINITY; }},
        {"rate 7999", [](Take& t) { t.info.sampleRate = 7999; }},
        {"rate 384001", [](Take& t) { t.info.sampleRate = 384001; }},
        {"frames 0", [](Take& t) { t.info.frames = 0; }},
        {"frames above 30 minutes", [](Take& t) { t.info.frames = 48000 * 1800 + 1; }},
        {"no notes", [](Take& t) { t.info.noteCount = 0; }},
        {"too many notes", [](Take& t) { t.notes.resize(32769, t.notes.back()); t.info.noteCount = 32769; }},
        {"no settings", [](Take& t) { t.info.settingsCount = 0; }},
        {"too many settings",
         [](Take& t) {
             t.settings.resize(8193);
             // The frames strictly increase and the take is lengthened to 10000 below, so that the
             // number of records is the only thing wrong with it.
             for (uint32_t i = 0; i < 8193; ++i) t.settings[i] = settingsAt(i);
             t.info.settingsCount = 8193;
             t.info.frames = 10000;
         }},
        {"too many pads",
         [](Take& t) {
             t.pads.clear();
             // The tokens 1 to 1025 are distinct, not zero and include the 7 that the pad start
             // names, so only the number of pads can cause the refusal.
             for (uint32_t i = 1; i <= 1025; ++i) t.pads.push_back(samplePad(nullptr, i));
         }},
        {"first settings at frame 1", [](Take& t) { t.settings[0].frame = 1; }},
        {"pad with token 0", [](Take& t) { t.pads.push_back(samplePad(nullptr, 0)); }},
        {"two pads with one token", [](Take& t) { t.pads.push_back(samplePad(nullptr, 9)); }},
        {"note at the take's end", [](Take& t) { t.notes.back().frame = 4800; }},
        {"notes going backwards", [](Take& t) { t.notes[2].frame = 99; }},
        {"kind 5", [](Take& t) { t.notes[0].kind = 5; }},
        {"note 128", [](Take& t) { t.notes[3].note = 128; }},
        {"drum track 16", [](Take& t) { t.notes[0].note = 16; }},
        {"pad start on pad 8", [](Take& t) { t.notes[1].note = 8; }},
        {"pad end on pad 8", [](Take& t) { t.notes[2].note = 8; }},
        {"pad events without pads", [](Take& t) { t.pads.clear(); }},
        {"pad start naming no pad", [](Take& t) { t.notes[1].gate = 8; }},
        {"velocity NaN", [](Take& t) { t.notes[0].velocity = kNaN; }},
        {"velocity negative", [](Take& t) { t.notes[0].velocity = -0.01f; }},
        {"velocity above 1", [](Take& t) { t.notes[3].velocity = 1.01f; }},
        {"drum gate above 20 s", [](Take& t) { t.notes[0].gate = 48000 * 20 + 1; }},
        {"acid gate above 20 s", [](Take& t) { t.notes[3].gate = 48000 * 20 + 1; }},
        {"release gate above 20 s", [](Take& t) { t.notes[4].gate = 48000 * 20 + 1; }},
        {"settings at the take's end", [](Take& t) { t.settings[1].frame = 4800; }},
        {"settings not increasing", [](Take& t) { t.settings[1].frame = 0; }},
        {"kit 3", [](Take& t) { t.settings[1].kit = 3; }},
        {"tempo NaN", [](Take& t) { t.settings[1].tempo = std::nan(""); }},
        {"tempo below 10", [](Take& t) { t.settings[1].tempo = 9.99; }},
        {"tempo above 999", [](Take& t) { t.settings[1].tempo = 999.01; }},
    };

    EnginePtr e = makeEngine();
    // A previous take left its pad list behind; refusals must keep it.
    Take previous = validTake();
    // Given as 7, 3 but expected below as 3, 7, because the engine keeps its list sorted by token.
    // A list taken over from a refused take would look different, since validTake carries 7 and 9.
    previous.pads = {samplePad(nullptr, 7), samplePad(nullptr, 3)};
    ASSERT_TRUE(play(e.get(), previous));
    render(e.get(), 64);
    orvek_take_stop_playback(e.get());
    ASSERT_TRUE(renderUntilIdle(e.get()));
    const OrvekMix liveMix = orvek_workspace(e.get()).mix;

    for (const Mutation& m : refused) {
        SCOPED_TRACE(m.name);
        Take t = validTake();
        m.change(t);
        EXPECT_FALSE(play(e.get(), t));
        EXPECT_FALSE(orvek_take_is_playing(e.get()));
        ASSERT_EQ(e->playbackPads.size(), 2u);
        EXPECT_EQ(e->playbackPads[0].token, 3u);
        EXPECT_EQ(e->playbackPads[1].token, 7u);
        // A refused take might still have left a request behind. A render would pick it up, so the
        // checks that follow come after one.
        render(e.get(), 64);
        EXPECT_FALSE(e->playbackActive);
        EXPECT_TRUE(mixEquals(e->snapshot.mix, liveMix));
    }

    // Null arrays.
    Take t = validTake();
    // Each array is null in turn while its count says otherwise, so play must check the pointers
    // before reading through them.
    EXPECT_FALSE(orvek_take_play_samples(e.get(), nullptr, t.settings.data(), t.pads.data(), 2, t.info));
    EXPECT_FALSE(orvek_take_play_samples(e.get(), t.notes.data(), nullptr, t.pads.data(), 2, t.info));
    EXPECT_FALSE(orvek_take_play_samples(e.get(), t.notes.data(), t.settings.data(), nullptr, 2, t.info));
    EXPECT_FALSE(orvek_take_play(e.get(), t.notes.data(), t.settings.data(), t.info)); // pad events, no pads
    EXPECT_FALSE(orvek_take_is_playing(e.get()));

    // The unmutated take is accepted.
    EXPECT_TRUE(play(e.get(), validTake()));
}

// Playback may start only from idle, with no recording armed, running or stopping. A finished or
// full recording is no obstacle. A refusal must not disturb a playback that is already in
// progress.
TEST(TakePlaybackValidation, RefusedWhileRecordingOrPlaying) {
    for (int32_t record : {ORVEK_RECORD_ARMED, ORVEK_RECORD_RECORDING, ORVEK_RECORD_STOP_REQUESTED}) {
        EnginePtr e = makeEngine();
        e->recordState.store(record);
        EXPECT_FALSE(play(e.get(), validTake())) << record;
        EXPECT_EQ(e->playbackState.load(), ORVEK_PLAYBACK_IDLE);
    }
    for (int32_t record : {ORVEK_RECORD_FINISHED, ORVEK_RECORD_FULL}) {
        EnginePtr e = makeEngine();
        e->recordState.store(record);
        EXPECT_TRUE(play(e.get(), validTake())) << record;
    }
    for (int32_t playback : {ORVEK_PLAYBACK_REQUESTED, ORVEK_PLAYBACK_PLAYING, ORVEK_PLAYBACK_STOP_REQUESTED}) {
        EnginePtr e = makeEngine();
        e->playbackState.store(playback);
        EXPECT_FALSE(play(e.get(), validTake())) << playback;
        EXPECT_EQ(e->playbackState.load(), playback);
        EXPECT_TRUE(e->playbackPads.empty());
    }
}

TEST(TakePlaybackValidation, BoundaryValuesAreAccepted) {
    // Frames run from 0 to 4799 in this take, so 4799 is the last one allowed. A gate may reach
    // past the end of the take: 20 seconds are accepted in a take of a tenth of a second.
    const Mutation accepted[] = {
        {"rate 8000", [](Take& t) { t.info.sampleRate = 8000; }},
        {"rate 384000", [](Take& t) { t.info.sampleRate = 384000; }},
        {"exactly 30 minutes", [](Take& t) { t.info.frames = 48000 * 1800; }},
        {"velocities 0 and 1", [](Take& t) { t.notes[0].velocity = 0; t.notes[1].velocity = 1; }},
        {"acid gate of 20 s", [](Take& t) { t.notes[3].gate = 48000 * 20; }},
        {"note in the last frame", [](Take& t) { t.notes.back().frame = 4799; }},
        {"settings in the last frame", [](Take& t) { t.settings[1].frame = 4799; }},
        {"notes sharing a frame", [](Take& t) { t.notes[1].frame = 0; }},
        {"1024 pads",
         [](Take& t) {
             t.pads.clear();
             for (uint32_t i = 1024; i >= 1; --i) t.pads.push_back(samplePad(nullptr, i * 3));
             // The tokens run down from 3072 to 3 in steps of three, so the pad start names the
             // first pad given, which is the last one once the list is sorted.
             t.notes[1].gate = 3 * 1024;
         }},
        {"unusable mix values are sanitised", [](Take& t) { t.settings[0].mix.macros[2] = kNaN; }},
    };
    for (const Mutation& m : accepted) {
        SCOPED_TRACE(m.name);
        EnginePtr e = makeEngine();
        Take t = validTake();
        m.change(t);
        EXPECT_TRUE(play(e.get(), t));
        EXPECT_TRUE(orvek_take_is_playing(e.get()));
        // Stopping before the first buffer keeps the longest case, 86400000 frames, from being
        // rendered.
        EXPECT_EQ(orvek_take_stop_playback(e.get()), ORVEK_PLAYBACK_REQUESTED);
        EXPECT_TRUE(renderUntilIdle(e.get()));
    }
}

// A pad without audio is accepted and stays silent, but one that has audio must be usable. A
// single pad that does not prepare refuses the whole take.
TEST(TakePlaybackValidation, PadsWithAudioMustPrepare) {
    Asset audio;
    ASSERT_NE(audio.asset, nullptr);
    EnginePtr e = makeEngine();
    Take t = validTake();
    t.pads[1] = samplePad(audio.asset, 7);
    t.pads[1].tune = 30; // out of range: does not prepare
    EXPECT_FALSE(play(e.get(), t));
    t.pads[1].tune = 0;
    // The asset has 48000 frames, so starting at 48000 leaves nothing to play.
    t.pads[1].start = 48000; // empty range
    EXPECT_FALSE(play(e.get(), t));
    t.pads[1].start = 0;
    EXPECT_TRUE(play(e.get(), t));
    ASSERT_EQ(e->playbackPads.size(), 2u);
    // Sorting has moved token 7 in front of 9. Only the pad with audio is prepared; the silent one
    // stays in the list so that its token can still be found.
    EXPECT_EQ(e->playbackPads[0].token, 7u);
    EXPECT_TRUE(e->playbackPads[0].prepared.valid);
    EXPECT_EQ(e->playbackPads[1].token, 9u);
    EXPECT_FALSE(e->playbackPads[1].prepared.valid);
}

// --- Playback. ---

TEST(TakePlayback, PlaysAtAnotherOutputRate) {
    // Take frames are scaled by 48000 / 44100: the 88200 frames become 96000, the change at 44100
    // comes at output frame 48000, and the gate of 4410 becomes 4800. The buffers are cut so that
    // each check falls directly before or after one of these frames.
    EnginePtr e = makeEngine(48000);
    Take t;
    t.info = {44100, 88200, 0, 0};
    t.settings = {settingsAt(0), settingsAt(44100, 1)};
    t.settings[1].mix.macros[1] = 0.9f;
    t.notes = {{0, 4410, 0.7f, ORVEK_TAKE_ACID_NOTE, 45, 0, 0}, drumHit(44100, 2)};
    t.info.noteCount = 2;
    t.info.settingsCount = 2;
    ASSERT_TRUE(play(e.get(), t));

    render(e.get(), 1);
    EXPECT_DOUBLE_EQ(e->takeRateRatio, 48000.0 / 44100.0);
    EXPECT_EQ(e->playbackLength, 96000u);
    EXPECT_EQ(e->acid.gate, 4800 - 1); // the gate scales with the rate; one tick has run

    render(e.get(), 47999); // output frames 0 to 47999
    EXPECT_EQ(e->snapshot.mix.macros[1], 0.5f);
    EXPECT_EQ(e->snapshot.state.kit, 0u);
    EXPECT_FALSE(anyDrumVoiceOn(e.get(), 2));
    render(e.get(), 1); // output frame 48000 = take frame 44100
    EXPECT_EQ(e->snapshot.mix.macros[1], 0.9f);
    EXPECT_EQ(e->snapshot.state.kit, 1u);
    EXPECT_TRUE(anyDrumVoiceOn(e.get(), 2));

    render(e.get(), 47999); // up to output frame 95999: still playing
    EXPECT_TRUE(e->playbackActive);
    // The 96000 frames rendered so far were numbers 0 to 95999. The end is noticed when the next
    // frame comes up, and with no pad voice left to fade, playback is idle at once.
    render(e.get(), 1); // output frame 96000 is the take's length
    EXPECT_FALSE(e->playbackActive);
    EXPECT_FALSE(orvek_take_is_playing(e.get()));
}

// While a take plays, its own mix and kit are in force and live edits must wait. They are not
// lost: they apply once the take is over.
TEST(TakePlayback, RecordedMixAndKitReplaceTheLiveOnesUntilTheEnd) {
    EnginePtr e = makeEngine();
    Take t;
    t.info = {48000, 1000, 1, 1};
    t.settings = {settingsAt(0, 2)};
    // Each lane has four values in voices, and the one at offset 3 is the level in decibels. A
    // level of -6 gives a gain of 10^(-6/20), about 0.501.
    t.settings[0].mix.voices[4 * 0 + 3] = -6; // track 0 level
    t.settings[0].mix.muted = 1u << 5;
    // An unusable value does not refuse the take. It is replaced by 0.5, which is why expected is
    // adjusted below before the byte comparison.
    t.settings[0].mix.macros[0] = kNaN;
    t.notes = {drumHit(10, 0)};
    ASSERT_TRUE(play(e.get(), t));

    render(e.get(), 10);
    OrvekMix expected = t.settings[0].mix;
    expected.macros[0] = 0.5f;
    EXPECT_TRUE(mixEquals(e->snapshot.mix, expected));
    EXPECT_EQ(e->snapshot.state.kit, 2u);
    EXPECT_FLOAT_EQ(e->gains[0], std::pow(10.0f, -6 / 20.0f));
    EXPECT_EQ(e->gains[5], 0);

    // Live edits wait for the end of the take.
    OrvekMix live = orvek_workspace(e.get()).mix;
    live.macros[3] = 0.1f;
    orvek_set_mix(e.get(), &live);
    orvek_set_kit(e.get(), 1);
    render(e.get(), 500);
    EXPECT_TRUE(mixEquals(e->snapshot.mix, expected));
    // Brings the total to 1010 frames, so the take of 1000 ends inside this buffer. The live mix
    // and kit are checked after one more.
    render(e.get(), 500); // the take ends in this buffer
    EXPECT_FALSE(e->playbackActive);
    EXPECT_EQ(e->lastSequence, 0u);
    render(e.get(), 64);
    EXPECT_TRUE(mixEquals(e->snapshot.mix, live));
    EXPECT_EQ(e->snapshot.state.kit, 1u);
    EXPECT_EQ(e->gains[0], 1);
}

// Live input during playback must be consumed as well as ignored. If requests stayed pending, they
// would all sound the moment the take is over.
TEST(TakePlayback, MidiPreviewsAndPadRequestsAreDrainedAndIgnored) {
    EnginePtr e = makeEngine();
    Asset audio;
    OrvekSamplePad pads[8] = {};
    pads[0] = samplePad(audio.asset, 5);
    ASSERT_TRUE(orvek_sample_bank(e.get(), pads));
    render(e.get(), 64);

    Take t;
    t.info = {48000, 48000, 1, 1};
    t.settings = {settingsAt(0)};
    // A take needs at least one note. A release far into the take is silent, so a voice heard
    // before it could only come from live input.
    t.notes = {{47000, 0, 0, ORVEK_TAKE_ACID_RELEASE, 0, 0, 0}};
    ASSERT_TRUE(play(e.get(), t));
    render(e.get(), 64);

    orvek_preview(e.get(), 3);
    // Drum tracks are 0 to 15, so this asks for the lane after them. The acid envelope is checked
    // below for that reason as well as for the note on channel 1.
    orvek_preview(e.get(), 16);
    orvek_sample_pad(e.get(), 0, ORVEK_PAD_TRIGGER);
    render(e.get(), 256, {noteOn(0, 9, 36), noteOn(1, 1, 50), noteOn(2, 2, 36)});
    for (int32_t track = 0; track < 16; ++track) EXPECT_FALSE(anyDrumVoiceOn(e.get(), track));
    EXPECT_EQ(e->acid.envelopeTarget, 0);
    EXPECT_EQ(e->heldNote, -1);
    EXPECT_EQ(e->livePlayer.activeVoiceCount(), 0u);
    // A zero here means the renderer has taken the request, not merely left it unplayed.
    EXPECT_EQ(e->previewMask.load(), 0u);
    EXPECT_EQ(e->padRequests[0].load(), 0u);

    orvek_take_stop_playback(e.get());
    ASSERT_TRUE(renderUntilIdle(e.get()));
    render(e.get(), 64);
    EXPECT_FALSE(anyDrumVoiceOn(e.get(), 3)); // nothing was kept for later
    EXPECT_EQ(e->livePlayer.activeVoiceCount(), 0u);
    // The same preview sounds now, which shows that the silence before came from the playback and
    // not from the preview itself.
    orvek_preview(e.get(), 3);
    render(e.get(), 64);
    EXPECT_TRUE(anyDrumVoiceOn(e.get(), 3));
}

// playbackActive drops when the take ends, but orvek_take_is_playing stays true until its pad
// voices have faded. A new recording or take therefore cannot begin over the tail of the old one.
TEST(TakePlayback, IdleOnlyAfterTheTakesSampleVoicesFade) {
    struct Case {
        const char* name;
        bool stop; // stop request, else the take runs to its end
    };
    for (const Case& c : {Case{"stopped", true}, Case{"ran to its end", false}}) {
        SCOPED_TRACE(c.name);
        EnginePtr e = makeEngine();
        // Held by pointer so the test can give up its own reference in the middle of the playback.
        auto audio = std::make_unique<Asset>();
        Take t;
        t.info = {48000, c.stop ? 48000u : 64u, 1, 1};
        t.settings = {settingsAt(0)};
        // The take has no pad end event, so the pad is still sounding when the take stops or runs
        // out, and the engine has to release it.
        t.notes = {{0, 11, 1.0f, ORVEK_TAKE_PAD_START, 2, 0, 0}};
        t.pads = {samplePad(audio->asset, 11)};
        ASSERT_TRUE(play(e.get(), t));
        audio.reset(); // the take keeps its own reference to the audio

        Rendered out = render(e.get(), 64);
        EXPECT_GT(out.left[32], 0.1f);
        EXPECT_EQ(e->takePlayer.activePads(), 1u << 2);
        if (c.stop) {
            EXPECT_EQ(orvek_take_stop_playback(e.get()), ORVEK_PLAYBACK_PLAYING);
        }

        // The release takes 144 frames at 48000 Hz; playback stays busy until then.
        render(e.get(), 64);
        EXPECT_FALSE(e->playbackActive);
        EXPECT_TRUE(orvek_take_is_playing(e.get()));
        out = render(e.get(), 64);
        EXPECT_TRUE(orvek_take_is_playing(e.get()));
        EXPECT_GT(std::fabs(out.left[0]), 0.0f);
        // The two buffers before covered 128 of the 144 release frames. The last 16 fall in this
        // one, and after it playback is idle.
        render(e.get(), 64);
        EXPECT_FALSE(orvek_take_is_playing(e.get()));
        EXPECT_EQ(e->takePlayer.activeVoiceCount(), 0u);
        EXPECT_TRUE(orvek_take_begin(e.get()));
    }
}

// A stop can overtake the start. The renderer then has to drop the take without playing its hit at
// frame 0, and until that render happens the engine still counts as busy and refuses to record.
TEST(TakePlayback, StopBeforeTheFirstBufferNeverStarts) {
    EnginePtr e = makeEngine();
    ASSERT_TRUE(play(e.get(), validTake()));
    EXPECT_EQ(orvek_take_stop_playback(e.get()), ORVEK_PLAYBACK_REQUESTED);
    EXPECT_EQ(orvek_take_stop_playback(e.get()), ORVEK_PLAYBACK_STOP_REQUESTED);
    EXPECT_FALSE(orvek_take_begin(e.get()));
    render(e.get(), 64);
    EXPECT_FALSE(e->playbackActive);
    EXPECT_FALSE(anyDrumVoiceOn(e.get(), 0));
    EXPECT_FALSE(orvek_take_is_playing(e.get()));
    EXPECT_EQ(orvek_take_stop_playback(e.get()), ORVEK_PLAYBACK_IDLE);
}

// After its last frame a take no longer owns the acid voice, although its pad may still be fading.
// A stop in that phase must not release a note that is being played live.
TEST(TakePlayback, LiveAcidNoteSurvivesAStopAfterTheTakeEnded) {
    EnginePtr e = makeEngine();
    Asset audio;
    Take t;
    t.info = {48000, 64, 1, 1};
    t.settings = {settingsAt(0)};
    t.notes = {{0, 11, 1.0f, ORVEK_TAKE_PAD_START, 0, 0, 0}};
    t.pads = {samplePad(audio.asset, 11)};
    ASSERT_TRUE(play(e.get(), t));
    render(e.get(), 64);
    render(e.get(), 64); // the take ends; its pad fades
    ASSERT_FALSE(e->playbackActive);
    ASSERT_TRUE(orvek_take_is_playing(e.get()));
    // The fade has run for 64 frames and this adds 16. At 80 of 144 frames the engine is still
    // busy, so the stop below finds it playing.
    render(e.get(), 16, {noteOn(0, 1, 45)}); // a live acid note while the pad still fades
    ASSERT_EQ(e->heldNote, 45);
    EXPECT_EQ(orvek_take_stop_playback(e.get()), ORVEK_PLAYBACK_PLAYING);
    render(e.get(), 64);
    EXPECT_EQ(e->heldNote, 45);
    EXPECT_NE(e->acid.envelopeTarget, 0);
}

// Records a performance, plays it back at the same rate and compares the audio.
TEST(TakeRoundTrip, SameRateReproducesTheEventsAtTheirFrames) {
    EnginePtr e = makeEngine(48000);
    orvek_set_track(e.get(), 0, row("1...1...1...1..."));
    orvek_set_track(e.get(), 3, row("..2...2...2...23"));
    orvek_set_track(e.get(), 16, row("1.11..1.1.1..1.1"));
    OrvekMix mix = orvek_workspace(e.get()).mix;
    mix.humanize = 60;
    mix.swing = 62;
    orvek_set_mix(e.get(), &mix);
    orvek_set_playing(e.get(), 1);

    // 120 buffers of 512 frames are 61440 frames, or 1.28 seconds at 48000 Hz.
    constexpr uint32_t bufferFrames = 512;
    constexpr uint32_t buffers = 120;
    const std::vector<OrvekMIDIEvent> midi[] = {
        {noteOn(17, 9, 38, 90)},
        {noteOn(3, 1, 52, 100), noteOn(400, 1, 55, 70)},
        {noteOff(250, 1, 52), noteOff(251, 1, 55)},
        {noteOn(511, 9, 49, 127)},
    };
    // Entry k is the buffer that receives midi[k], so the two arrays must stay the same length.
    const uint32_t midiAt[] = {3, 10, 20, 33};

    ASSERT_TRUE(orvek_take_begin(e.get()));
    std::vector<float> live;
    for (uint32_t b = 0; b < buffers; ++b) {
        std::vector<OrvekMIDIEvent> events;
        for (size_t k = 0; k < std::size(midiAt); ++k)
            if (midiAt[k] == b) events = midi[k];
        if (b == 40) { // a live edit mid-take
            mix.macros[1] = 0.8f;
            orvek_set_mix(e.get(), &mix);
        }
        const Rendered out = render(e.get(), bufferFrames, events);
        live.insert(live.end(), out.left.begin(), out.left.end());
    }
    orvek_take_end(e.get());
    // With the sequencer stopped, the steps heard in the playback can only come from the take.
    // What swing and humanize did to them must already be in its frames and velocities.
    orvek_set_playing(e.get(), 0);
    // Carries out the stop. Its output is left out of live because it is not part of the take.
    render(e.get(), 64);
    const Take take = finishedTake(e.get());
    ASSERT_EQ(take.info.frames, buffers * bufferFrames);
    EXPECT_EQ(take.info.settingsCount, 2u);

    // The MIDI events sit at their frames.
    auto find = [&](uint8_t kind, uint8_t note, uint32_t frame) {
        for (const OrvekTakeNote& n : take.notes)
            if (n.kind == kind && n.note == note && n.frame == frame) return true;
        return false;
    };
    // Buffer start plus offset gives 3 × 512 + 17 = 1553. Drum note 38 is track 1, and note 49
    // further down is track 11.
    EXPECT_TRUE(find(ORVEK_TAKE_DRUM_HIT, 1, 3 * bufferFrames + 17));
    EXPECT_TRUE(find(ORVEK_TAKE_ACID_NOTE, 52, 10 * bufferFrames + 3));
    EXPECT_TRUE(find(ORVEK_TAKE_ACID_NOTE, 55, 10 * bufferFrames + 400));
    // Note 55 took over while 52 was held, so the release is looked for at the note-off of 55, at
    // 20 × 512 + 251 = 10491.
    EXPECT_TRUE(find(ORVEK_TAKE_ACID_RELEASE, 0, 20 * bufferFrames + 251));
    EXPECT_TRUE(find(ORVEK_TAKE_DRUM_HIT, 11, 33 * bufferFrames + 511));
    EXPECT_TRUE(find(ORVEK_TAKE_DRUM_HIT, 0, 0)); // the first sequencer step
    EXPECT_GT(take.notes.size(), 15u); // sequencer steps as well

    // Played back in differently sized buffers, the same audio comes out.
    ASSERT_TRUE(play(e.get(), take));
    std::vector<float> played;
    while (played.size() < live.size()) {
        const uint32_t frames = std::min<uint32_t>(played.size() % 3 == 0 ? 333 : 97,
                                                   static_cast<uint32_t>(live.size() - played.size()));
        const Rendered out = render(e.get(), frames);
        played.insert(played.end(), out.left.begin(), out.left.end());
    }
    ASSERT_EQ(played.size(), live.size());
    // Starts at the length, which stands for no difference. When the check fails, the message
    // names the first sample that differs.
    size_t firstDifference = live.size();
    // The samples are compared exactly, with no tolerance, because at the same rate the playback
    // has to repeat the same calculation.
    for (size_t i = 0; i < live.size() && firstDifference == live.size(); ++i)
        if (live[i] != played[i]) firstDifference = i;
    EXPECT_EQ(firstDifference, live.size());
    float loudest = 0;
    for (float s : live) loudest = std::max(loudest, std::fabs(s));
    // Two silent signals would be equal too, so the recording must contain something audible.
    EXPECT_GT(loudest, 0.05f);
}

// The calling thread drives both state machines while another thread renders.
TEST(TakeThreads, StateMachinesAcrossThreads) {
    EnginePtr e = makeEngine();
    std::atomic<bool> done{false};
    std::thread renderer([&] {
        std::vector<float> l(64), r(64);
        while (!done.load()) orvek_render(e.get(), l.data(), r.data(), 64, nullptr, 0, 0, 120, 0);
    });
    // One deadline serves all the waits of the test together, so a state that never comes ends in
    // a failure and not in a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto waitFor = [&](auto condition) {
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    };

    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(orvek_take_begin(e.get()));
        // Four rounds in five wait until recording has really begun. In the fifth the stop follows
        // the begin at once and may reach the engine while it is still armed.
        if (round % 5 != 4) {
            ASSERT_TRUE(waitFor([&] { return orvek_take_state(e.get()) == ORVEK_RECORD_RECORDING; }));
            orvek_preview(e.get(), static_cast<uint32_t>(round % 16));
            // The mask returns to zero when the renderer takes the preview, so the hit is part of
            // the take before the stop is requested.
            ASSERT_TRUE(waitFor([&] { return e->previewMask.load() == 0; }));
        }
        const int32_t before = orvek_take_end(e.get());
        // Which of the two it is depends on how far the renderer has got, so both are right.
        EXPECT_TRUE(before == ORVEK_RECORD_ARMED || before == ORVEK_RECORD_RECORDING);
        ASSERT_TRUE(waitFor([&] { return orvek_take_state(e.get()) == ORVEK_RECORD_FINISHED; }));
        Take take = finishedTake(e.get());
        EXPECT_EQ(take.info.sampleRate, 48000);
        // Play would refuse a take without notes. Skipping it leaves the recording finished, and
        // from there the next round can begin.
        if (take.info.noteCount == 0) continue; // stopped before the preview was heard
        EXPECT_GE(take.info.settingsCount, 1u);
        ASSERT_TRUE(play(e.get(), take));
        // Even rounds ask for a stop straight away, possibly before the first buffer; odd rounds
        // let the take run out. Either way the wait below is needed, since begin is refused until
        // playback is idle.
        if (round % 2 == 0) orvek_take_stop_playback(e.get());
        ASSERT_TRUE(waitFor([&] { return !orvek_take_is_playing(e.get()); }));
    }
    // Has to be set before the join, which would otherwise wait for a loop that never ends.
    done = true;
    renderer.join();
}

} // namespace

namespace {

// The take's settings reach every lane at their own frame, the acid lane's pan included, so
// playback is the same whatever the host's buffer size.
TEST(TakePlayback, SettingsApplyAtTheirFrameWhateverTheBufferSize) {
    Take take;
    take.info = {48000, 12000, 2, 2};
    take.settings = {settingsAt(0), settingsAt(3100)};
    // The pan is at offset 1 of a lane's four values, and the acid lane is number 16, which gives
    // index 65.
    take.settings[0].mix.voices[4 * 16 + 1] = -1; // acid hard left, then hard right
    take.settings[1].mix.voices[4 * 16 + 1] = 1;
    take.notes = {{100, 0, 0.9f, ORVEK_TAKE_ACID_NOTE, 36, 0, 0}, {200, 0, 0.8f, ORVEK_TAKE_DRUM_HIT, 0, 0, 0}};
    std::vector<std::vector<float>> outputs;
    // With buffers of one frame, nothing can take effect late, so that output is the reference.
    // Both sizes divide 12000, so the two runs have the same length.
    for (uint32_t buffer : {1u, 3000u}) { // 3000: the change at 3100 falls inside a buffer
        EnginePtr engine = makeEngine();
        ASSERT_TRUE(play(engine.get(), take));
        std::vector<float> all;
        for (uint32_t done = 0; done < 12000; done += buffer) {
            Rendered out = render(engine.get(), buffer);
            for (uint32_t j = 0; j < buffer; ++j) {
                // Left and right are interleaved: frame f has its left sample at 2 × f and its
                // right one at 2 × f + 1.
                all.push_back(out.left[j]);
                all.push_back(out.right[j]);
            }
        }
        outputs.push_back(all);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    // Index 301 is the right channel of frame 150. At that point the acid note from frame 100 is
    // sounding and the drum hit at 200 has not come yet, so any signal there would be acid that is
    // not fully left.
    EXPECT_EQ(outputs[0][2 * 150 + 1], 0.0f) << "the acid sounds hard left from the first buffer";
}

} // namespace
