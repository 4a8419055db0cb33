/*
 * Tests how the drum engine turns pattern steps and MIDI messages into drum voices, acid bass
 * notes and recorded velocities. Most cases set the workspace through the orvek_ functions, copy
 * it to the render side, then call fireStep or handleMIDIEvent directly and read the engine's
 * fields. That order matters, because a step fired before the copy would play the earlier pattern
 * or mix. Little or no audio is rendered, so started voices stay countable between calls.
 */
#include <cmath>

#include "engine.h"
#include "engine/engine_fixture.h"

namespace {

class SequencerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = makeEngine();
        // Borrowed pointer: engine keeps ownership, so e is valid only as long as the fixture
        // holds it.
        e = engine.get();
    }
    // Makes the render thread's copy of the workspace current without rendering.
    void sync() { e->readSnapshot(); }
    int voicesOf(int32_t track) const {
        int count = 0;
        for (const OrvekDrumVoice& v : e->drumVoices) count += v.track == track;
        return count;
    }
    // The leading 0 is the event's frame. The low four bits of status are the channel counted from
    // zero, so 0x99 is a note-on for channel 10.
    void midi(uint8_t status, uint8_t note, uint8_t velocity) { e->handleMIDIEvent({0, status, note, velocity}); }

    EnginePtr engine;
    OrvekEngine* e = nullptr;
};

TEST_F(SequencerTest, StepNumbersWrapIntoThePattern) {
    sync();
    // Negative steps are the edge case: C++ gives -1 % 16 as -1, but the playhead must show 15.
    // For the large one, 1000003 = 62500 * 16 + 3.
    const std::pair<int64_t, int32_t> cases[] = {{17, 1}, {-1, 15}, {-16, 0}, {-17, 15}, {1000003, 3}};
    for (auto [step, shown] : cases) {
        e->fireStep(step, 6000);
        EXPECT_EQ(orvek_playhead(e), shown) << step;
    }
    OrvekPattern pattern{};
    pattern.length = 64;
    orvek_set_slot(e, 0, &pattern, 120);
    sync();
    e->fireStep(-1, 6000);
    EXPECT_EQ(orvek_playhead(e), 63);
}

TEST_F(SequencerTest, StepTriggersItsLanesUnlessMutedOrOutsoloed) {
    const uint32_t rows[17] = {row("1"), row("2"), 0, row("3")};
    orvek_set_pattern(e, rows, 120);
    sync();
    e->fireStep(0, 6000);
    EXPECT_EQ(voicesOf(0), 1);
    EXPECT_EQ(voicesOf(1), 1);
    EXPECT_EQ(voicesOf(3), 1);

    OrvekMix mix = orvek_workspace(e).mix;
    // Both masks hold one bit per lane. Lane 1 is in neither, so it falls silent purely because
    // lane 3 is soloed.
    mix.muted = 1u << 0;
    mix.solo = 1u << 3;
    orvek_set_mix(e, &mix);
    // Clears the voices started by the first step, which would otherwise still be counted below.
    orvek_prepare(e, 48000);
    sync();
    e->fireStep(0, 6000);
    EXPECT_EQ(voicesOf(0), 0) << "muted";
    EXPECT_EQ(voicesOf(1), 0) << "another lane is soloed";
    EXPECT_EQ(voicesOf(3), 1);
}

TEST_F(SequencerTest, AcidGateHoldsIntoAFollowingSlide) {
    // Slide steps are 6, 11 and 14; step 5 precedes slide step 6.
    uint32_t rows[17] = {};
    // Row 16 is the acid lane. With step 6 also set, the gate is 1.17 steps, about 7020 frames,
    // and so lasts past the start of step 6.
    rows[16] = row(".....11.........");
    orvek_set_pattern(e, rows, 120);
    sync();
    e->fireStep(5, 6000);
    EXPECT_EQ(e->acid.gate, static_cast<int32_t>(1.17 * 6000));
    EXPECT_EQ(e->heldNote, -1);

    rows[16] = row(".....1..........");
    orvek_set_pattern(e, rows, 120);
    OrvekMix mix = orvek_workspace(e).mix;
    // Each lane has four voice settings, and the third scales length. With step 6 empty the base
    // gate is 0.78 of a step, 4680 frames, which 1.5 stretches to about 7020.
    mix.voices[4 * 16 + 2] = 1.5f;
    orvek_set_mix(e, &mix);
    sync();
    e->fireStep(5, 6000);
    EXPECT_EQ(e->acid.gate, static_cast<int32_t>(1.5f * 0.78 * 6000));
    EXPECT_NEAR(e->acid.targetFrequency, 440 * std::pow(2.0, (36 - 69) / 12.0), 1e-3) << "riff note 36";
}

TEST_F(SequencerTest, MidiDrumNotesOnEveryChannelButTheAcidOne) {
    sync();
    for (uint32_t t = 0; t < 16; ++t) {
        midi(0x99, static_cast<uint8_t>(orvek_pad_note(t)), 100);
        EXPECT_EQ(voicesOf(static_cast<int32_t>(t)), 1) << t;
    }
    midi(0x91, 36, 100); // channel 2: the acid bass, not the kick
    EXPECT_EQ(voicesOf(0), 1);
    EXPECT_EQ(e->heldNote, 36);
    midi(0x92, 36, 100); // channel 3 with no bank falls through to the kick
    // Two, because nothing has rendered since the loop's kick, so that voice is still active.
    EXPECT_EQ(voicesOf(0), 2);
}

TEST_F(SequencerTest, MidiAcidNotesSlideAndRelease) {
    sync();
    midi(0x90, 60, 127); // not a drum note: the acid bass
    EXPECT_EQ(e->heldNote, 60);
    EXPECT_NEAR(e->acid.targetFrequency, 440 * std::pow(2.0, (60 - 69) / 12.0), 1e-6);
    EXPECT_EQ(e->acid.gate, 0) << "held until released";
    for (int i = 0; i < 2000; ++i) e->acid.tick(48000);
    const double before = e->acid.frequency;
    midi(0x90, 62, 127);
    EXPECT_EQ(e->heldNote, 62);
    // The note-on moves only the target; the sounding frequency changes later, in tick().
    EXPECT_DOUBLE_EQ(e->acid.frequency, before) << "a second held note glides";
    midi(0x80, 60, 0);
    EXPECT_NE(e->acid.envelopeTarget, 0.0f) << "the first note's release does nothing";
    midi(0x90, 62, 0); // note-on with velocity 0 is a note-off
    EXPECT_EQ(e->acid.envelopeTarget, 0.0f);
    EXPECT_EQ(e->heldNote, -1);

    for (uint8_t controller : {120, 123}) {
        midi(0x91, 40, 90);
        EXPECT_NE(e->acid.envelopeTarget, 0.0f);
        // Sent on channel 6 although the note came in on channel 2, so the release must not depend
        // on the channel.
        midi(0xB5, controller, 0);
        EXPECT_EQ(e->acid.envelopeTarget, 0.0f) << int(controller);
        EXPECT_EQ(e->heldNote, -1);
    }
    midi(0x91, 40, 90);
    midi(0xB1, 7, 0); // other controllers are ignored
    midi(0xE1, 40, 0);
    EXPECT_EQ(e->heldNote, 40);
}

TEST_F(SequencerTest, MidiEventsAreDeliveredAtTheirFrames) {
    std::vector<OrvekMIDIEvent> events = {{100, 0x99, 36, 100}, {100, 0x99, 38, 100}, {300, 0x99, 42, 100}};
    render(e, 200, events);
    EXPECT_EQ(voicesOf(0), 1);
    EXPECT_EQ(voicesOf(1), 1);
    EXPECT_EQ(voicesOf(3), 0) << "an event past the buffer is dropped";
}

// Fires one step while a take records, and returns the recorded velocity of each drum hit by track.
std::vector<std::pair<int, float>> recordedHits(OrvekEngine* e, int64_t step) {
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(orvek_take_begin(e));
    // Also stands in for sync(): callers set a pattern and come straight here, so this one-frame
    // render must pick it up before the step fires.
    render(e, 1);
    e->fireStep(step, 6000);
    orvek_take_end(e);
    render(e, 1);
    std::vector<std::pair<int, float>> hits;
    const OrvekTakeInfo info = orvek_take_info(e);
    for (uint32_t i = 0; i < info.noteCount; ++i) {
        const OrvekTakeNote& note = orvek_take_notes(e)[i];
        if (note.kind == ORVEK_TAKE_DRUM_HIT) hits.emplace_back(note.note, note.velocity);
    }
    return hits;
}

TEST_F(SequencerTest, LevelVelocities) {
    const uint32_t rows[17] = {row("1"), row("2"), row("3")};
    orvek_set_pattern(e, rows, 120);
    const auto hits = recordedHits(e, 0);
    // Fatal on a mismatch, so the indexing below cannot run past the end.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_FLOAT_EQ(hits[0].second, 0.78f);
    EXPECT_FLOAT_EQ(hits[1].second, 1.0f);
    EXPECT_FLOAT_EQ(hits[2].second, 0.40f);
}

TEST_F(SequencerTest, HumanizeVariesAccentsWithinTheirRangeByAFixedHash) {
    uint32_t rows[17] = {};
    // Each step takes two bits, and 0xA is binary 1010, so all 16 steps hold level 2.
    for (int t = 0; t < 16; ++t) rows[t] = 0xAAAAAAAA; // accents everywhere
    orvek_set_pattern(e, rows, 120);
    OrvekMix mix = orvek_workspace(e).mix;
    mix.humanize = 100;
    orvek_set_mix(e, &mix);
    float lowest = 1, highest = 0;
    for (int64_t step = 0; step < 16; ++step) {
        for (auto [track, velocity] : recordedHits(e, step)) {
            // The hash of track t at step n, as the sequencer derives it.
            const uint32_t hash = 606290980u - static_cast<uint32_t>(step) * 0x61C88647u -
                                  static_cast<uint32_t>(track) * 2048144789u;
            // Folds the hash to 0..255, which maps to -1..1. At humanize 100 the swing is 0.28: h
            // = 0 gives 0.72, while h = 128 and above would exceed 1 and is capped there.
            const double h = (hash ^ (hash >> 16)) & 0xFF;
            EXPECT_FLOAT_EQ(velocity, static_cast<float>(std::min(1 + 100 * (h / 127.5 - 1) * 0.0028, 1.0)));
            lowest = std::min(lowest, velocity);
            highest = std::max(highest, velocity);
        }
    }
    EXPECT_GE(lowest, 0.72f);
    // Shows that the velocities really vary: falling below 0.80 takes a hash byte of 36 or less.
    EXPECT_LT(lowest, 0.80f);
    EXPECT_LE(highest, 1.0f);
}

TEST(PadNote, DrumNoteTable) {
    const int32_t notes[16] = {36, 38, 39, 42, 46, 35, 37, 45, 50, 82, 51, 49, 54, 56, 75, 58};
    for (uint32_t t = 0; t < 16; ++t) EXPECT_EQ(orvek_pad_note(t), notes[t]);
    // MIDI notes end at 127, so 128 for a track outside the table can never match an incoming
    // note.
    EXPECT_EQ(orvek_pad_note(16), 128);
    EXPECT_EQ(orvek_pad_note(1000), 128);
}

} // namespace
