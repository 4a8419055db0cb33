/*
 * Drives the acid voice one sample at a time through a bare engine and inspects its pitch,
 * envelope and gate between ticks. A note sets targets, and ticking then moves the frequency and
 * envelope towards them and counts the gate down. Tests reach states such as a half open envelope
 * by writing the field directly, and call SetUp() again whenever a case needs a fresh engine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine.h"

namespace {

// Both point into the mix's flat voices array, at 64 and 66.
constexpr int tuneIndex = 4 * 16 + 0;
constexpr int decayIndex = 4 * 16 + 2;

class AcidVoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = std::make_unique<OrvekEngine>();
        engine->sampleRate = 48000;
        engine->snapshot.mix = orvekDefaultMix();
    }

    // Ticks n frames at the engine rate; returns the last sample.
    float tick(int n) {
        float out = 0;
        for (int i = 0; i < n; ++i) out = engine->acid.tick(engine->sampleRate);
        return out;
    }

    std::unique_ptr<OrvekEngine> engine;
};

// The formula is 440 * 2^((note + tune - 69) / 12), so note 57 tuned up by 12 is 440 again. The
// tolerance is relative, since the frequencies span several octaves.
TEST(AcidFrequency, EqualTemperedAroundA440) {
    struct Case {
        double note, tune, hz;
    } cases[] = {
        {69, 0, 440.0},        {36, 0, 65.40639},   {57, 12, 440.0},
        {48, 0, 130.81278},    {36, -24, 16.35160}, {127, 24, 440.0 * std::pow(2.0, 82.0 / 12.0)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(orvekAcidFrequency(c.note, c.tune), c.hz, c.hz * 1e-6) << c.note << " " << c.tune;
}

// Note 39 with a tune of -3 sounds as 36, about 65.4 Hz. The envelope target never falls below
// 0.53, and velocity 0.5 raises it to 0.765.
TEST_F(AcidVoiceTest, NoteOnSetsPitchEnvelopeTargetAndGateAtTheMixTune) {
    engine->snapshot.mix.voices[tuneIndex] = -3;
    engine->heldNote = 50;
    engine->acidNoteOn(39, false, 1234, 0.5f);
    const OrvekAcidVoice& a = engine->acid;
    EXPECT_NEAR(a.targetFrequency, 65.40639, 1e-4);
    EXPECT_EQ(a.frequency, a.targetFrequency);
    EXPECT_FLOAT_EQ(a.envelopeTarget, 0.47f * 0.5f + 0.53f);
    EXPECT_EQ(a.velocity, 0.5f);
    EXPECT_EQ(a.gate, 1234);
    EXPECT_EQ(engine->heldNote, 50); // callers own the held note
}

TEST_F(AcidVoiceTest, SlideGlidesOnlyWhileTheEnvelopeIsAudible) {
    struct Case {
        float envelope;
        bool slide;
        bool glides;
    } cases[] = {{0.5f, true, true}, {0.008f, true, true}, {0.0079f, true, false}, {0.5f, false, false}};
    for (const Case& c : cases) {
        SetUp();
        engine->acidNoteOn(36, false, 0, 1);
        const double from = engine->acid.frequency;
        engine->acid.envelope = c.envelope;
        engine->acidNoteOn(48, c.slide, 0, 1);
        const double to = orvekAcidFrequency(48, 0);
        EXPECT_EQ(engine->acid.targetFrequency, to);
        EXPECT_EQ(engine->acid.frequency, c.glides ? from : to) << c.envelope << " " << c.slide;
    }
}

// Each sample closes a fixed share of the remaining gap, 0.0009 at 48000 and half that at 96000,
// so a glide lasts equally long at any rate. After 1000 samples at 48000 about 41% of the gap is
// left.
TEST_F(AcidVoiceTest, GlideFactorIsPerSampleAt48kAndScalesWithRate) {
    for (double rate : {48000.0, 96000.0, 24000.0}) {
        SetUp();
        engine->sampleRate = rate;
        engine->acidNoteOn(36, false, 0, 1);
        engine->acid.envelope = 0.5f;
        engine->acidNoteOn(48, true, 0, 1);
        const double from = orvekAcidFrequency(36, 0);
        const double to = orvekAcidFrequency(48, 0);
        const double factor = 0.0009 * 48000.0 / rate;

        tick(1);
        EXPECT_NEAR(engine->acid.frequency, from + (to - from) * factor, 1e-9) << rate;
        tick(999);
        EXPECT_NEAR(engine->acid.frequency, to - (to - from) * std::pow(1 - factor, 1000), 1e-6) << rate;
    }
}

// The gate is a count of samples. With 3, two ticks leave 1, and the third reaches 0 and drops the
// envelope target.
TEST_F(AcidVoiceTest, GateCountsDownToAnAutomaticRelease) {
    engine->acidNoteOn(40, false, 3, 1);
    tick(2);
    EXPECT_EQ(engine->acid.gate, 1);
    EXPECT_NE(engine->acid.envelopeTarget, 0);
    tick(1);
    EXPECT_EQ(engine->acid.gate, 0);
    EXPECT_EQ(engine->acid.envelopeTarget, 0);

    // Gate 0 holds until a release, which leaves the held note to the caller.
    engine->acidNoteOn(40, false, 0, 1);
    engine->heldNote = 40;
    tick(48000);
    EXPECT_NE(engine->acid.envelopeTarget, 0);
    engine->acidRelease();
    EXPECT_EQ(engine->acid.envelopeTarget, 0);
    EXPECT_EQ(engine->heldNote, 40);
}

TEST_F(AcidVoiceTest, ReleasedEnvelopeDecaysToSilenceAndThenFreezes) {
    engine->acidNoteOn(36, false, 0, 0.9f);
    tick(4800);
    EXPECT_GT(engine->acid.envelope, 0.9f);
    engine->acidRelease();

    int frames = 0;
    float previous = engine->acid.envelope;
    // The frame limit ends the loop if the envelope never gets low enough.
    while (engine->acid.envelope >= 0.0001f && frames < 100000) {
        tick(1);
        ASSERT_LT(engine->acid.envelope, previous);
        previous = engine->acid.envelope;
        ++frames;
    }
    // (1 - 0.0027)^n from about 0.95 down to 0.0001.
    EXPECT_NEAR(frames, 3390, 15);

    // Below 0.0001 a tick returns exactly 0 and leaves phase, pitch and filter state untouched.
    const OrvekAcidVoice frozen = engine->acid;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(engine->acid.tick(48000), 0.0f);
    EXPECT_EQ(engine->acid.phase, frozen.phase);
    EXPECT_EQ(engine->acid.frequency, frozen.frequency);
    EXPECT_EQ(engine->acid.stage2, frozen.stage2);

    // A fresh voice is silent from the start.
    OrvekAcidVoice fresh;
    EXPECT_EQ(fresh.tick(48000), 0.0f);
}

TEST_F(AcidVoiceTest, SoundsAtTheNotePitch) {
    engine->acidNoteOn(45, false, 0, 1); // 110 Hz
    tick(4800);
    // Counts upward zero crossings over 48000 samples, which is one second, so the count is the
    // pitch in hertz. The margin of 2 allows for partial cycles at the ends.
    int rising = 0;
    float last = engine->acid.tick(48000);
    for (int i = 0; i < 48000; ++i) {
        const float s = engine->acid.tick(48000);
        if (last < 0 && s >= 0) ++rising;
        last = s;
    }
    EXPECT_NEAR(rising, 110, 2);
}

// Pitches run from about 2 Hz to about 50 kHz, far above half of the 8000 rate.
TEST_F(AcidVoiceTest, StaysFiniteAndBoundedAtExtremePitchesAndRates) {
    for (double rate : {8000.0, 44100.0, 384000.0})
        for (int note : {0, 127})
            for (float tune : {-24.0f, 24.0f})
                for (float velocity : {0.0f, 1.0f}) {
                    SetUp();
                    engine->sampleRate = rate;
                    engine->snapshot.mix.voices[tuneIndex] = tune;
                    engine->acidNoteOn(note, false, 0, velocity);
                    float peak = 0;
                    for (int i = 0; i < 20000; ++i) {
                        const float s = engine->acid.tick(rate);
                        // Must come before the peak is updated, because fmax ignores a NaN and
                        // would hide it.
                        ASSERT_TRUE(std::isfinite(s)) << rate << " " << note << " " << tune;
                        peak = std::fmax(peak, std::fabs(s));
                    }
                    EXPECT_LT(peak, 1.0f) << rate << " " << note << " " << tune << " " << velocity;
                }
}

TEST_F(AcidVoiceTest, PreviewPlaysNote36WithoutGlideForItsDecayGate) {
    engine->heldNote = 60;
    engine->acidNoteOn(48, false, 0, 1);
    // An open envelope would allow a slide, so the jump to note 36 shows that the preview asks for
    // none.
    engine->acid.envelope = 0.5f;
    engine->acidPreview(0.91f);

    const double hz = orvekAcidFrequency(36, 0);
    EXPECT_EQ(engine->heldNote, -1);
    EXPECT_EQ(engine->acid.gate, 10560);
    EXPECT_EQ(engine->acid.frequency, hz);
    EXPECT_EQ(engine->acid.targetFrequency, hz);
    EXPECT_FLOAT_EQ(engine->acid.envelopeTarget, 0.47f * 0.91f + 0.53f);
    EXPECT_EQ(engine->acid.velocity, 0.91f);

    tick(10559);
    EXPECT_NE(engine->acid.envelopeTarget, 0);
    tick(1);
    EXPECT_EQ(engine->acid.envelopeTarget, 0);
}

// The gate is rate * decay * 0.22 samples: 44100 * 2 * 0.22 = 19404. A tune of 12 lifts the
// preview's note 36 to the pitch of 48.
TEST_F(AcidVoiceTest, PreviewGateFollowsRateAndDecayAndPitchFollowsTune) {
    struct Case {
        double rate;
        float decay;
        int32_t gate;
    } cases[] = {{44100, 2, 19404}, {48000, 0.25f, 2640}, {96000, 1.5f, 31680}, {8000, 0.25f, 440}};
    for (const Case& c : cases) {
        SetUp();
        engine->sampleRate = c.rate;
        engine->snapshot.mix.voices[decayIndex] = c.decay;
        engine->snapshot.mix.voices[tuneIndex] = 12;
        engine->acidPreview(1);
        EXPECT_EQ(engine->acid.gate, c.gate) << c.rate << " " << c.decay;
        EXPECT_EQ(engine->acid.frequency, orvekAcidFrequency(48, 0));
    }
}

// Expects the same cleared held note, gate and pitch as calling the preview directly.
TEST_F(AcidVoiceTest, TriggeringTrack16IsThePreview) {
    engine->heldNote = 60;
    engine->triggerTrack(16, 0.91f);
    EXPECT_EQ(engine->heldNote, -1);
    EXPECT_EQ(engine->acid.gate, 10560);
    EXPECT_EQ(engine->acid.frequency, orvekAcidFrequency(36, 0));
}

} // namespace
