// Drum voices: set-up, the per-sample step, chokes, allocation and the offline waveform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine.h"

namespace {

// Gives the engine back through orvek_destroy, the counterpart of orvek_create, when the
// unique_ptr goes out of scope, so an ASSERT that leaves a test early still releases it.
struct EngineDeleter {
    void operator()(OrvekEngine* engine) const { orvek_destroy(engine); }
};
using EnginePtr = std::unique_ptr<OrvekEngine, EngineDeleter>;

// Tests built on this drive the engine's internals directly on the test thread. A hit takes the
// first idle slot, so the tests can predict which index in drumVoices it lands in.
class DrumEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.reset(orvek_create());
        ASSERT_NE(engine, nullptr);
    }

    // Publishes a mix and kit and takes the snapshot as the render thread would.
    void setSound(const OrvekMix& mix, uint32_t kit) {
        orvek_set_mix(engine.get(), &mix);
        orvek_set_kit(engine.get(), kit);
        // Has to follow both setters: triggerTrack takes kit, tune, decay and Punch from the
        // snapshot, so without this read the next hit would still use the previous sound.
        engine->readSnapshot();
    }

    // Ticks every playing voice once, as the render loop does.
    void tickVoices(int frames) {
        // Frames form the outer loop so that all voices advance together. The track is tested
        // again on each frame because a voice can fall idle partway through the run.
        for (int i = 0; i < frames; ++i)
            for (OrvekDrumVoice& voice : engine->drumVoices)
                if (voice.track != -1) voice.tick();
    }

    // Passing -1 counts the idle voices, since an idle slot carries that value as its track; an
    // untouched pool of 48 therefore gives 48.
    int countPlaying(int32_t track) const {
        int count = 0;
        for (const OrvekDrumVoice& voice : engine->drumVoices) count += voice.track == track;
        return count;
    }

    EnginePtr engine;
};

// Converts a pitch in Hz and a tune in semitones to cycles per sample. For 53 Hz, +5 and 48000:
// 2^(5/12) is about 1.335, giving 70.75 Hz and an increment of about 0.001474.
double pitchedIncrement(float frequency, float tune, double rate) {
    return frequency * std::exp2(tune / 12.0) / rate;
}

} // namespace

TEST_F(DrumEngineTest, SuccessiveHitsCycleDetuneFromTheFirstHitAfterAReset) {
    OrvekMix mix = orvekDefaultMix();
    // The mix keeps four values per track, so track t starts at index 4 * t: tune is at offset 0
    // and decay at offset 2.
    mix.voices[4 * 0] = 5; // kick tune
    setSound(mix, 0);

    // Layer 1 of the kick is a sine at 53 Hz: its increment shows the pitch factor.
    const double tuned = pitchedIncrement(53, 5, 48000);
    // The detune repeats every three hits as 1 + 0.009 * (hit % 3 - 1), so the fourth hit is back
    // at 0.991.
    const double factors[] = {0.991, 1.0, 1.009, 0.991};
    for (int hit = 0; hit < 4; ++hit) {
        engine->triggerTrack(0, 1.0f);
        // Nothing is ticked between the hits, so no voice falls idle and hit n is found in slot n.
        EXPECT_NEAR(engine->drumVoices[hit].layers[1].carrierIncrement / tuned, factors[hit], 1e-6) << "hit " << hit;
    }
    EXPECT_EQ(engine->hitCounters[0], 4u);

    // Preparing clears the hit counters and empties the voice pool, so the next hit uses slot 0
    // and the first detune step. It also zeroes lastSequence, which makes the following
    // readSnapshot copy the workspace, with its tune of 5, once more.
    orvek_prepare(engine.get(), 48000);
    engine->readSnapshot();
    engine->triggerTrack(0, 1.0f);
    EXPECT_NEAR(engine->drumVoices[0].layers[1].carrierIncrement / tuned, 0.991, 1e-6);
}

// Starts one voice through the engine and a second by hand with the arguments the engine should
// have derived, then compares the fields exactly. The non-default kit, tune, decay and Punch make
// a value that was not passed on show up as a difference.
TEST_F(DrumEngineTest, HitUsesSnapshotKitTuneDecayAndPunch) {
    OrvekMix mix = orvekDefaultMix();
    mix.voices[4 * 7] = -7;      // tune
    mix.voices[4 * 7 + 2] = 1.5; // decay
    mix.macros[0] = 0.9f;        // Punch
    setSound(mix, 2);

    engine->hitCounters[7] = 2;
    engine->voiceCounter = 4;
    engine->triggerTrack(7, 0.6f);

    OrvekDrumVoice expected;
    // The hit count passed on is the value before the increment, 2, while the seed uses the voice
    // counter after it: 4 becomes 5, multiplied by 0x9E3779B9 modulo 2^32.
    expected.start(7, *orvek::padPatch(2, 7), 2, 5u * 0x9E3779B9u, 0.6f, 48000, -7, 1.5f, 0.9f);
    const OrvekDrumVoice& voice = engine->drumVoices[0];
    EXPECT_EQ(voice.track, 7);
    EXPECT_EQ(voice.seed, expected.seed);
    EXPECT_EQ(voice.pan, orvek::padPatch(2, 7)->pan);
    EXPECT_EQ(voice.level, expected.level);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(voice.layers[i].type, expected.layers[i].type);
        EXPECT_EQ(voice.layers[i].gain, expected.layers[i].gain);
        EXPECT_EQ(voice.layers[i].envelopeFactor, expected.layers[i].envelopeFactor);
        EXPECT_EQ(voice.layers[i].carrierIncrement, expected.layers[i].carrierIncrement);
        EXPECT_EQ(voice.layers[i].highCoefficient, expected.layers[i].highCoefficient);
    }
    EXPECT_EQ(engine->hitCounters[7], 3u);
}

TEST_F(DrumEngineTest, SeedFollowsTheVoiceCounterAndIsNeverZero) {
    struct Case {
        uint32_t counterBefore;
        uint32_t seed;
    };
    // The seed is (counter + 1) * 0x9E3779B9 in 32-bit arithmetic. In the last case the counter
    // wraps to 0 and so does the product; 1 takes its place, because a xorshift generator started
    // at 0 would produce nothing but zeros.
    const Case cases[] = {{0, 0x9E3779B9u}, {1, 2u * 0x9E3779B9u}, {0xFFFFFFFEu, 0xFFFFFFFFu * 0x9E3779B9u},
                          {0xFFFFFFFFu, 1}};
    for (const Case& c : cases) {
        // Empties the pool so that the hit of each case lands in slot 0.
        orvek_prepare(engine.get(), 48000);
        engine->voiceCounter = c.counterBefore;
        engine->triggerTrack(1, 1.0f);
        EXPECT_EQ(engine->drumVoices[0].seed, c.seed) << c.counterBefore;
        EXPECT_EQ(engine->voiceCounter, c.counterBefore + 1);
    }
}

TEST_F(DrumEngineTest, FullVoicePoolStealsTheQuietestVoice) {
    // Fills all 48 slots. The hit at velocity 0.2 gives slot 17 the lowest level, and that is the
    // value stealing goes by.
    for (uint32_t i = 0; i < OrvekEngine::drumVoiceCount; ++i) engine->triggerTrack(0, i == 17 ? 0.2f : 1.0f);
    ASSERT_EQ(countPlaying(0), 48);

    engine->triggerTrack(1, 1.0f);
    EXPECT_EQ(engine->drumVoices[17].track, 1);
    EXPECT_EQ(countPlaying(0), 47);

    // Among equally quiet voices the first one goes.
    for (OrvekDrumVoice& voice : engine->drumVoices) voice.level = 0.5f;
    // Two slots tie at 0.1, set in descending order of index, so the result depends on the
    // position in the pool and not on which was changed last.
    engine->drumVoices[30].level = 0.1f;
    engine->drumVoices[10].level = 0.1f;
    engine->triggerTrack(2, 1.0f);
    EXPECT_EQ(engine->drumVoices[10].track, 2);
    EXPECT_EQ(engine->drumVoices[30].track, 0);
}

TEST_F(DrumEngineTest, IdleVoiceIsTakenBeforeAnyStealing) {
    for (int i = 0; i < 3; ++i) engine->triggerTrack(0, 1.0f);
    // Marking the slot idle by hand leaves a gap between two playing voices of the same track. The
    // next hit must fill this gap, the first idle slot, and leave both neighbours alone.
    engine->drumVoices[1].track = -1;
    engine->triggerTrack(6, 1.0f);
    EXPECT_EQ(engine->drumVoices[1].track, 6);
    EXPECT_EQ(engine->drumVoices[0].track, 0);
    EXPECT_EQ(engine->drumVoices[2].track, 0);
}

// Checks which hits fade out an earlier voice. Track 3 chokes 4, while 4 and 5 each choke their
// own earlier hit. The reverse order, 3 then 4, chokes nothing, and neither does repeating 3 or 0.
TEST_F(DrumEngineTest, ChokeRules) {
    struct Case {
        uint32_t first;
        uint32_t second;
        bool choked;
    };
    const Case cases[] = {{4, 3, true},  {4, 4, true},  {5, 5, true},  {3, 3, false},
                          {3, 4, false}, {5, 4, false}, {4, 5, false}, {0, 0, false}};
    for (const Case& c : cases) {
        orvek_prepare(engine.get(), 48000);
        engine->readSnapshot();
        engine->triggerTrack(c.first, 1.0f);
        tickVoices(10);
        engine->triggerTrack(c.second, 1.0f);
        EXPECT_EQ(engine->drumVoices[0].choked, c.choked) << c.first << " then " << c.second;
        // A track that chokes itself must fade the earlier voice and not the one just started.
        EXPECT_FALSE(engine->drumVoices[1].choked);
        EXPECT_EQ(engine->drumVoices[1].track, static_cast<int32_t>(c.second));
    }
}

TEST_F(DrumEngineTest, ClosedHatSilencesOpenHatWithinFourMilliseconds) {
    engine->triggerTrack(4, 1.0f);
    tickVoices(100);
    engine->triggerTrack(3, 1.0f);

    OrvekDrumVoice& open = engine->drumVoices[0];
    float previous = open.amplitude;
    // The limit of 192 frames is 0.004 s * 48000. The loop ends early if the voice falls idle
    // sooner, because tickVoices would then skip it and its amplitude could no longer fall.
    for (int frame = 0; frame < 192 && open.track != -1; ++frame) {
        tickVoices(1);
        EXPECT_LT(open.amplitude, previous);
        previous = open.amplitude;
    }
    EXPECT_EQ(open.track, -1); // 4 ms at 48 kHz is 192 frames
    EXPECT_EQ(engine->drumVoices[1].track, 3);
}

TEST_F(DrumEngineTest, SubDropRetriggersOverItsFadingVoice) {
    engine->triggerTrack(5, 1.0f);
    tickVoices(500);
    engine->triggerTrack(5, 1.0f);
    // A choked voice keeps its slot and its track while it fades, so for a short time both hits
    // count as playing.
    EXPECT_EQ(countPlaying(5), 2);
    EXPECT_TRUE(engine->drumVoices[0].choked);

    tickVoices(192);
    EXPECT_EQ(engine->drumVoices[0].track, -1);
    EXPECT_EQ(engine->drumVoices[1].track, 5);
    EXPECT_FALSE(engine->drumVoices[1].choked);
    // Without a choke the amplitude is left at exactly 1, so the fade of the old voice has not
    // leaked into the new one.
    EXPECT_EQ(engine->drumVoices[1].amplitude, 1.0f);
}

TEST_F(DrumEngineTest, TracksAboveTheDrumsStartNoDrumVoice) {
    engine->triggerTrack(16, 1.0f);
    engine->triggerTrack(17, 1.0f);
    // As an int32_t this number would be -1, the mark of an idle voice, so it tests the track
    // range at the value most easily confused with that mark.
    engine->triggerTrack(0xFFFFFFFFu, 1.0f);
    EXPECT_EQ(countPlaying(-1), 48);
    // A rejected track must not use up a counter value either, as that would shift the noise seeds
    // of later hits.
    EXPECT_EQ(engine->voiceCounter, 0u);
}

TEST(DrumVoice, VelocityScalesEachLayerWithTheDetuneStep) {
    const OrvekPadPatch& patch = *orvek::padPatch(0, 4); // three layers
    const float v = 0.5f;
    const float punch = 0.3f;
    for (uint32_t hitCount = 0; hitCount < 3; ++hitCount) {
        // Turns hit counts 0, 1 and 2 into -1, 0 and 1, so the middle hit of the cycle has no
        // variation.
        const double h = static_cast<double>(hitCount) - 1;
        OrvekDrumVoice voice;
        voice.start(4, patch, hitCount, 7, v, 48000, 0, 1, punch);
        // Each layer has its own velocity curve, and the second ignores the detune step. For v =
        // 0.5, Punch 0.3 and h = -1 the scales are 0.8 * 0.945 * 0.3536 = 0.267, 0.96 * 0.5 = 0.48
        // and 0.89 * 0.5 * 1.045 = 0.465.
        const double scales[3] = {(punch + 0.5) * (1 + 0.055 * h) * std::pow(v, 1.5), (0.08 * v + 0.92) * v,
                                  (0.22 * v + 0.78) * v * (1 - 0.045 * h)};
        double sum = 0;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(voice.layers[i].gain, scales[i] * patch.layers[i].level, 1e-6) << hitCount << " " << i;
            sum += voice.layers[i].gain;
        }
        // The voice's level is the sum of its layer gains; the engine compares these levels when
        // it has to steal a voice.
        EXPECT_NEAR(voice.level, sum, 1e-6);
    }
}

TEST(DrumVoice, CarrierAndNoiseBandsStayBelowTheirLimitsWhateverTheTune) {
    // One-pole filter coefficients for cutoffs at 0.45 and 0.42 of the sample rate. The two caps
    // differ so that the low coefficient stays below the high one even when both are clamped.
    const double highLimit = 1 - std::exp(-2 * std::numbers::pi * 0.45);
    const double lowLimit = 1 - std::exp(-2 * std::numbers::pi * 0.42);
    int clampedCarriers = 0;
    int clampedBands = 0;
    for (uint32_t kit = 0; kit < 3; ++kit)
        for (uint32_t track = 0; track < 16; ++track)
            for (float tune : {-24.0f, 0.0f, 24.0f})
                for (double rate : {8000.0, 24000.0, 96000.0}) {
                    OrvekDrumVoice voice;
                    voice.start(static_cast<int32_t>(track), *orvek::padPatch(kit, track), 2, 1, 1, rate, tune, 1,
                                0.5f);
                    for (int i = 0; i < 3; ++i) {
                        const OrvekDrumLayer& layer = voice.layers[i];
                        const OrvekPadLayer& cell = orvek::padPatch(kit, track)->layers[i];
                        if (layer.type >= 1 && layer.type <= 3) {
                            // For types 2 and 3 the limit applies to carrier plus modulator:
                            // carrier * (1 + ratio) may reach 0.44 cycles per sample, which is
                            // under the Nyquist limit of 0.5. A ratio of 1.5 would cap the carrier
                            // at 0.44 / 2.5 = 0.176. Type 1 is limited by its carrier alone.
                            const double limit = 0.44 / (layer.type == 1 ? 1.0 : 1.0 + cell.ratio);
                            EXPECT_LE(layer.carrierIncrement, limit + 1e-12);
                            EXPECT_DOUBLE_EQ(layer.modulatorIncrement, cell.ratio * layer.carrierIncrement);
                            clampedCarriers += layer.carrierIncrement == limit;
                        } else if (layer.type >= 4) {
                            EXPECT_LE(layer.highCoefficient, highLimit + 1e-6);
                            EXPECT_LE(layer.lowCoefficient, lowLimit + 1e-6);
                            EXPECT_LT(layer.lowCoefficient, layer.highCoefficient);
                            clampedBands += layer.highCoefficient >= static_cast<float>(highLimit);
                        }
                    }
                }
    // The limits are reached, not merely unreached.
    EXPECT_GT(clampedCarriers, 0);
    EXPECT_GT(clampedBands, 0);
}

// The spacing is 0.011f * 48000 cut to a whole number. The float lies just below 0.011, so the
// product falls just short of 528 and becomes 527; three bursts then last 3 * 527 = 1581 frames.
TEST(DrumVoice, ClapBurstsOf527FramesEndAfter1581) {
    const OrvekPadLayer& cell = orvek::padPatch(0, 2)->layers[0];
    ASSERT_EQ(cell.type, 5);
    ASSERT_EQ(cell.amount, 0.011f);

    OrvekDrumLayer clap;
    OrvekDrumLayer band;
    OrvekDrumVoice::startLayer(clap, cell, 1, 1, 1, 48000);
    OrvekPadLayer plain = cell;
    plain.type = 4;
    OrvekDrumVoice::startLayer(band, plain, 1, 1, 1, 48000);
    EXPECT_EQ(clap.burstSpacing, 527u);
    EXPECT_EQ(band.burstSpacing, 0u);

    // The same noise through a plain band shows the burst shape as a ratio.
    uint32_t seed = 99;
    int frames = 0;
    // The frame cap keeps a layer that fails to end from hanging the test; the count after the
    // loop would then read 5000 instead of 1581.
    while (clap.type != 0 && frames < 5000) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        // The top 24 bits of the seed scaled by 2^-23 cover 0 up to just under 2, so n runs from
        // -1 up to just under 1.
        const float n = static_cast<float>(seed >> 8) * 0x1p-23f - 1;
        const float c = OrvekDrumVoice::tickLayer(clap, n);
        const float b = OrvekDrumVoice::tickLayer(band, n);
        // Each burst falls in a straight line and is then squared: 1 at frame 0, about 0.501
        // squared or 0.251 at frame 263, and back to 1 at frame 527.
        const double fall = 1 - (frames % 527) / 527.0;
        // Near a zero crossing of the plain band the quotient would be dominated by rounding, or
        // divide by zero, so those frames are left out.
        if (std::fabs(b) > 1e-4f) {
            EXPECT_NEAR(c / b, fall * fall, 1e-4) << "frame " << frames;
        }
        ++frames;
    }
    EXPECT_EQ(frames, 1581);
    EXPECT_EQ(clap.envelope, 0.0f);
    // The plain band has the same decay and is still running, which shows that the clap was ended
    // by its burst count and not by its envelope.
    EXPECT_NE(band.type, 0);
}

TEST(DrumVoice, FirstSampleIsSilentAndAttackRampsToOne) {
    OrvekPadLayer cell{1, 100, 0, 0, 1, 1, 0.001f}; // 48 frames of attack at 48 kHz
    OrvekDrumLayer layer;
    OrvekDrumVoice::startLayer(layer, cell, 1, 1, 1, 48000);
    EXPECT_EQ(OrvekDrumVoice::tickLayer(layer, 0), 0.0f);
    // With the call above this makes 61 ticks, more than the 48 of the attack. A level of exactly
    // 1 afterwards means the ramp is held at its top and does not overshoot.
    for (int i = 0; i < 60; ++i) OrvekDrumVoice::tickLayer(layer, 0);
    EXPECT_EQ(layer.attackLevel, 1.0f);
}

TEST(DrumVoice, EveryPatchStaysFiniteAndFallsIdle) {
    for (uint32_t kit = 0; kit < 3; ++kit)
        for (uint32_t track = 0; track < 16; ++track)
            for (float tune : {-24.0f, 24.0f}) {
                OrvekDrumVoice voice;
                // Uses the 8000 Hz rate, full velocity, a doubled decay and full Punch, with the
                // tune at either end of its range, to put the patches under strain.
                voice.start(static_cast<int32_t>(track), *orvek::padPatch(kit, track), 0, 0x1234, 1, 8000, tune, 2,
                            1);
                const float bound = 2 * voice.level;
                int frames = 0;
                bool sane = true;
                // Twenty seconds of samples is the cap, so a voice that fails to fall idle is
                // reported by the track check below and does not loop forever.
                while (voice.track != -1 && frames < 8000 * 20) {
                    const float s = voice.tick();
                    sane = sane && std::isfinite(s) && std::fabs(s) <= bound;
                    ++frames;
                }
                EXPECT_TRUE(sane) << kit << "/" << track;
                EXPECT_EQ(voice.track, -1) << kit << "/" << track;
            }
}

TEST(DrumVoice, NoiseStaysInRangeAndTheSeedNeverSticksAtZero) {
    OrvekDrumVoice voice;
    OrvekPadPatch patch{"", 0, {{4, 20, 20000, 0, 100, 1, 0.0006f}, {}, {}}};
    voice.start(0, patch, 1, 1, 1, 48000, 0, 1, 0.5f);
    // From 1 the steps give 1 ^ 8192 = 8193, then no change since 8193 >> 17 is 0, then 8193 ^
    // 262176 = 270369. A different shift order or a second step per tick would miss these values.
    for (uint32_t expected : {270369u, 67634689u, 2647435461u}) { // xorshift32 (13, 17, 5) from 1
        voice.tick();
        EXPECT_EQ(voice.seed, expected);
    }
    for (int i = 0; i < 100000; ++i) {
        voice.tick();
        ASSERT_NE(voice.seed, 0u);
        const float n = static_cast<float>(voice.seed >> 8) * 0x1p-23f - 1;
        ASSERT_GE(n, -1.0f);
        ASSERT_LT(n, 1.0f);
    }
}

TEST(DrumVoice, SecondLayerHearsInvertedNoise) {
    // Two equal noise layers at unit scale (velocity 1, Punch 0.5, no detune) cancel exactly.
    const OrvekPadLayer band{4, 800, 5000, 0, 0.5f, 0.5f, 0.0006f};
    OrvekDrumVoice voice;
    voice.start(0, OrvekPadPatch{"", 0, {band, band, {}}}, 1, 77, 1, 48000, 0, 1, 0.5f);
    // Exact cancellation needs equal gains. Hit count 1 removes the detune, and the scales become
    // (0.5 + 0.5) * 1 and (0.08 + 0.92) * 1, both 1.
    ASSERT_EQ(voice.layers[0].gain, voice.layers[1].gain);
    bool heard = false;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(voice.tick(), 0.0f) << i;
        // A moving filter state shows that the layers really ran, so the silent output comes from
        // cancellation and not from a voice that did nothing.
        heard = heard || voice.layers[0].highState != 0;
    }
    EXPECT_TRUE(heard);
}

// Renders the voice the waveform describes, for comparison.
std::vector<float> referenceDrum(uint32_t kit, uint32_t track, float tune, float decay, float punch, size_t count) {
    OrvekDrumVoice voice;
    voice.start(static_cast<int32_t>(track), *orvek::padPatch(kit, track), 1, 0x1234, 0.9f, 24000, tune, decay,
                punch);
    std::vector<float> samples(count);
    // Once the voice has gone idle the rest of the buffer is filled with zeros, so buckets past
    // the end of the sound compare as silence.
    for (float& s : samples) s = voice.track != -1 ? voice.tick() : 0.0f;
    return samples;
}

TEST_F(DrumEngineTest, WaveformBucketsTheOfflineVoice) {
    OrvekMix mix = orvekDefaultMix();
    mix.voices[4 * 1] = 3;
    mix.voices[4 * 1 + 2] = 0.5f;
    mix.macros[0] = 0.8f;
    orvek_set_mix(engine.get(), &mix);
    orvek_set_kit(engine.get(), 1); // the workspace, not the snapshot, is what counts

    struct Case {
        uint32_t points;
        size_t bucket;
    };
    // The bucket size is 12000 samples, half a second at 24 kHz, divided by the number of points:
    // 12000 / 160 = 75 and 12000 / 7 = 1714 rounded down. For 20000 points the quotient is 0 and
    // is raised to 1.
    for (const Case c : {Case{160, 75}, Case{20000, 1}, Case{7, 1714}}) {
        // The filler 9 lies outside the expected samples, so a point that was not written fails
        // the comparison.
        std::vector<float> mins(c.points, 9), maxs(c.points, 9);
        orvek_waveform(engine.get(), 1, mins.data(), maxs.data(), c.points);
        const std::vector<float> samples = referenceDrum(1, 1, 3, 0.5f, 0.8f, c.points * c.bucket);
        for (uint32_t i = 0; i < c.points; ++i) {
            // Both extremes start at 0, so a bucket whose samples are all positive still reports a
            // minimum of 0, and an all-negative one a maximum of 0.
            float low = 0, high = 0;
            for (size_t k = 0; k < c.bucket; ++k) {
                low = std::min(low, samples[i * c.bucket + k]);
                high = std::max(high, samples[i * c.bucket + k]);
            }
            ASSERT_EQ(mins[i], low) << c.points << " points, bucket " << i;
            ASSERT_EQ(maxs[i], high) << c.points << " points, bucket " << i;
        }
        EXPECT_LT(*std::min_element(mins.begin(), mins.end()), 0.0f);
        EXPECT_GT(*std::max_element(maxs.begin(), maxs.end()), 0.0f);
    }
    // Drawing works on a voice of its own: the engine's pool and both counters stay as they were,
    // so a display update cannot alter the next hit.
    EXPECT_EQ(countPlaying(-1), 48);
    EXPECT_EQ(engine->hitCounters[1], 0u);
    EXPECT_EQ(engine->voiceCounter, 0u);
}

TEST_F(DrumEngineTest, WaveformOfTheAcidLaneTicksAFreshAcidVoice) {
    OrvekMix mix = orvekDefaultMix();
    mix.voices[4 * 16] = -5;
    orvek_set_mix(engine.get(), &mix);

    OrvekAcidVoice acid{};
    // The tune is added to note 36, and note 69 is 440 Hz: -5 + 36 = 31 gives about 49 Hz. Current
    // and target frequency are equal, so the voice starts without a glide.
    acid.frequency = acid.targetFrequency = 440 * std::exp2((-5 + 36 - 69) / 12.0);
    acid.envelopeTarget = 0.953f;
    acid.velocity = 0.9f;
    acid.gate = 5000;
    std::vector<float> mins(160), maxs(160);
    orvek_waveform(engine.get(), 16, mins.data(), maxs.data(), 160);
    for (uint32_t i = 0; i < 160; ++i) {
        float low = 0, high = 0;
        for (int k = 0; k < 75; ++k) {
            // The voice carries its state from one bucket to the next: 160 buckets of 75 ticks
            // make one continuous run of 12000 samples.
            const float s = acid.tick(24000);
            low = std::min(low, s);
            high = std::max(high, s);
        }
        ASSERT_EQ(mins[i], low) << i;
        ASSERT_EQ(maxs[i], high) << i;
    }
    EXPECT_EQ(engine->acid.envelopeTarget, 0.0f);
}

TEST_F(DrumEngineTest, WaveformIgnoresOtherTracksAndZeroPoints) {
    std::vector<float> mins(4, 9), maxs(4, 9);
    orvek_waveform(engine.get(), 17, mins.data(), maxs.data(), 4);
    // With zero points there is nothing to write and no bucket size to divide out, so the call
    // must return with both arrays untouched.
    orvek_waveform(engine.get(), 0, mins.data(), maxs.data(), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(mins[i], 9.0f);
        EXPECT_EQ(maxs[i], 9.0f);
    }
}
