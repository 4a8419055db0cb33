/*
 * Tests the soft clipper and the master bus at three levels: one frame at a time, in runs of many
 * frames, and through a whole engine. The per-frame tests feed chosen samples through one bus
 * whose filters and compressor gain carry over between calls, and compare the result with values
 * worked out from the clip functions. The run tests render one scripted acid line over drums and
 * use the per-frame bus to check the exact run, then the exact run to check the fused one. The
 * last test renders an engine in buffers of several sizes and expects identical bits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine.h"
#include "engine_fixture.h"
#include "master_bus_run.h"

namespace {

// Knee plus headroom is the ceiling of a clip: about 0.9615 for drums and 0.3077 for acid.
// Together they make 1.2692, and 0.78 times that is 0.99, the knee of outputClip, so two fully
// clipped inputs only just reach the point where the output stage starts to bend.
constexpr float drumKnee = 0.87179494f;
constexpr float drumHeadroom = 0.089743555f;
constexpr float acidKnee = 0.25641027f;
constexpr float acidHeadroom = 0.05128205f;
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

float drumClip(float x) { return orvekSoftClip(x, drumKnee, drumHeadroom); }
float acidClip(float x) { return orvekSoftClip(x, acidKnee, acidHeadroom); }
// The input is scaled by 0.78 before clipping, and knee plus headroom comes to no more than 1,
// which is what keeps the output within unity.
float outputClip(float x) { return orvekSoftClip(0.78f * x, 0.99f, 0.00999999f); }

const float toneCoefficient = float(1 - std::exp(-2 * std::numbers::pi * 2000 / 48000.0));
const float filterCoefficient = float(1 - std::exp(-2 * std::numbers::pi * 1100 / 48000.0));

struct Frame {
    float left, right;
};

class MasterBusTest : public ::testing::Test {
protected:
    // Several tests also call this in mid-test to start a new case, because filter state and
    // compressor gain would otherwise leak from one case into the next.
    void SetUp() override {
        mix = orvekDefaultMix();
        bus.reset();
    }

    // process() overwrites l and r in place, so the by-value parameters become the result. The bus
    // keeps its state between calls, which makes the order of the calls matter.
    Frame run(float l, float r, float al = 0, float ar = 0) {
        bus.process(l, r, al, ar, mix, toneCoefficient, filterCoefficient);
        return {l, r};
    }

    OrvekMix mix{};
    OrvekMasterBus bus;
};

TEST(SoftClip, PassesBelowTheKneeAndApproachesKneePlusHeadroom) {
    EXPECT_EQ(drumClip(0.5f), 0.5f);
    EXPECT_EQ(drumClip(-drumKnee), -drumKnee);
    EXPECT_EQ(acidClip(0.2f), 0.2f);

    // A drum sum of 10 lands just below the ceiling.
    EXPECT_NEAR(drumClip(10), 0.9607f, 1e-4f);
    EXPECT_NEAR(drumClip(-10), -0.9607f, 1e-4f);

    float previous = 0;
    // The inputs rise, so the check against previous proves the curve never turns back between
    // them. Infinity is included because a NaN result would fail both comparisons.
    for (float x : {0.9f, 1.0f, 2.0f, 10.0f, 1e3f, 1e9f, 1e30f, FLT_MAX, inf}) {
        const float y = drumClip(x);
        EXPECT_GE(y, previous) << x;
        EXPECT_LE(y, 0.96153849f) << x;
        EXPECT_EQ(drumClip(-x), -y) << x;
        previous = y;
    }
    EXPECT_LE(acidClip(FLT_MAX), acidKnee + acidHeadroom);
    EXPECT_LE(outputClip(inf), 1.0f);
}

// NaN of either sign has to come out as 0, so that one bad sample can't enter the recursive
// filters behind the clip.
TEST(SoftClip, NaNBecomesSilence) {
    EXPECT_EQ(drumClip(nan), 0.0f);
    EXPECT_EQ(orvekSoftClip(-nan, 0.75f, 0.24000001f), 0.0f);
}

TEST_F(MasterBusTest, DefaultMixIsTheInputClipsAndTheOutputStage) {
    const Frame inputs[] = {{0, 0},     {0.3f, -0.2f}, {10, -10},  {1.5f, 0.9f},
                            {-0.7f, 2}, {0.01f, 0.5f}, {1e6f, 0}, {-0.95f, 0.95f}};
    const Frame acid[] = {{0, 0}, {0.1f, 0.1f}, {1, -1}, {0.3f, 0.25f}};
    // Three passes over the same frames show that the output doesn't depend on what went before.
    // Equality is exact, so the neutral tone, width and drive settings may not add even a rounding
    // error.
    for (int round = 0; round < 3; ++round)
        for (const Frame& in : inputs)
            for (const Frame& a : acid) {
                const Frame out = run(in.left, in.right, a.left, a.right);
                EXPECT_EQ(out.left, outputClip(drumClip(in.left) + acidClip(a.left)));
                EXPECT_EQ(out.right, outputClip(drumClip(in.right) + acidClip(a.right)));
            }
    EXPECT_EQ(bus.compressorGain, 1.0f);
}

TEST_F(MasterBusTest, OutputStaysWithinUnityForAnyInputAndSetting) {
    const Frame inputs[] = {{0, 0},       {1e-30f, -1e-30f}, {FLT_MIN / 4, FLT_MIN}, {1, -1},   {-1, 1},
                            {10, 10},     {-10, 10},         {1e6f, -1e6f},          {FLT_MAX, -FLT_MAX},
                            {inf, -inf},  {-inf, inf},       {nan, 0.5f},            {0.5f, nan},
                            {100, -100},  {-100, 100},       {3, 3}};
    // The six low bits of settings each put one control at 0 or 1, which covers all 64
    // combinations of extremes. For example 37 is 1 + 4 + 32: tone, width and Comp at 1, with
    // Glue, filter and drive at 0.
    for (int settings = 0; settings < 64; ++settings) {
        SetUp();
        mix.macros[1] = float(settings & 1);
        mix.macros[2] = float((settings >> 1) & 1);
        mix.macros[3] = float((settings >> 2) & 1);
        mix.effects[0] = float((settings >> 3) & 1);
        mix.effects[1] = float((settings >> 4) & 1);
        mix.effects[2] = float((settings >> 5) & 1);
        // Repeating the inputs lets the filters and the compressor build up state from large
        // swings, which a single pass might not show.
        for (int round = 0; round < 50; ++round)
            for (const Frame& in : inputs) {
                // The acid input swings opposite to the drums to drive the filters hardest.
                const Frame out = run(in.left, in.right, -in.left, in.right);
                ASSERT_TRUE(std::isfinite(out.left) && std::isfinite(out.right)) << settings;
                ASSERT_LE(std::fabs(out.left), 1.0f) << settings;
                ASSERT_LE(std::fabs(out.right), 1.0f) << settings;
            }
        // The state is checked as well as the output: a NaN held in a recursive filter would
        // return in later frames.
        EXPECT_TRUE(std::isfinite(bus.toneLeft) && std::isfinite(bus.filterRight)) << settings;
        EXPECT_GT(bus.compressorGain, 0.0f) << settings;
        EXPECT_LE(bus.compressorGain, 1.0f) << settings;
    }
}

TEST_F(MasterBusTest, NonFiniteInputDoesNotPoisonTheBus) {
    mix.macros[2] = 1;
    run(nan, inf, nan, -inf);
    // Silence drains the filters and lets the gain recover. At 0.0013 per frame the remaining
    // distance to 1 shrinks by a factor of about e^-26 over 20000 frames.
    for (int i = 0; i < 20000; ++i) run(0, 0);
    // 0.2 lies below the compressor's threshold of 0.24, so even with Glue at 1 a healthy bus
    // passes it unchanged.
    const Frame out = run(0.2f, -0.2f);
    EXPECT_NEAR(out.left, outputClip(0.2f), 1e-5f);
    EXPECT_NEAR(out.right, outputClip(-0.2f), 1e-5f);
}

TEST_F(MasterBusTest, CompressorAttacksFastReleasesSlowlyAndBypassesAtZero) {
    mix.macros[2] = 1; // Glue
    const float level = drumClip(10);
    // The gain aimed for at full amount. A level of 0.9607 is 0.7207 over the threshold, so the
    // target is 1 / (1.2973 + 1), about 0.435.
    const float target = 1.0f / ((level - 0.24f) * 1.8f + 1.0f);

    run(10, 10);
    // One attack step covers 0.022 of the way to the target, taking the gain from 1 to about
    // 0.9876.
    EXPECT_FLOAT_EQ(bus.compressorGain, 1.0f + (target - 1.0f) * 0.022f);
    for (int i = 0; i < 2000; ++i) run(10, 10);
    EXPECT_NEAR(bus.compressorGain, target, 1e-3f);
    const float gain = bus.compressorGain;
    // The expected output uses the gain after this frame's step, since the compressor updates its
    // gain before applying it.
    const float gain2 = gain + (target - gain) * 0.022f;
    EXPECT_FLOAT_EQ(run(10, 10).left, outputClip(level * gain2));

    // Quiet input lets the gain recover at 0.0013 per frame, whatever the rate.
    const float held = bus.compressorGain;
    run(0.1f, 0.1f);
    EXPECT_FLOAT_EQ(bus.compressorGain, held + (1.0f - held) * 0.0013f);

    // Comp alone drives the same compressor; the larger of the two wins.
    SetUp();
    mix.effects[2] = 1;
    mix.macros[2] = 0.5f;
    run(10, 10);
    EXPECT_FLOAT_EQ(bus.compressorGain, 1.0f + (target - 1.0f) * 0.022f);

    // Both at 0: the gain snaps back to 1 and the signal passes.
    mix.effects[2] = 0;
    mix.macros[2] = 0;
    const Frame out = run(10, 10);
    EXPECT_EQ(bus.compressorGain, 1.0f);
    EXPECT_EQ(out.left, outputClip(level));
}

TEST_F(MasterBusTest, ToneTiltsAroundTheLowPass) {
    // A settled DC input sits at the low-pass: L + (L - 2L) t = L (1 - t).
    struct Case {
        float tone, factor;
    } cases[] = {{0, 1.46f}, {0.5f, 1}, {1, 0.54f}};
    // Here t is (tone - 0.5) * 0.92, so tone 0 gives -0.46 and a factor of 1.46. The channels get
    // different levels and signs to show that each has its own filter state.
    for (const Case& c : cases) {
        SetUp();
        mix.macros[1] = c.tone;
        Frame out{};
        for (int i = 0; i < 2000; ++i) out = run(0.4f, -0.2f);
        EXPECT_NEAR(out.left, outputClip(0.4f * c.factor), 1e-5f) << c.tone;
        EXPECT_NEAR(out.right, outputClip(-0.2f * c.factor), 1e-5f) << c.tone;
    }

    // Tone 1 brightens: an alternating signal comes out louder than it went in.
    mix.macros[1] = 1;
    Frame out{};
    // Flipping the sign each frame is the highest frequency the rate can hold. The low-pass keeps
    // only about 0.13 of it, so the tilt adds to the signal and 0.3 comes out near 0.40 before the
    // output stage.
    for (int i = 0; i < 2000; ++i) out = run(i % 2 ? 0.3f : -0.3f, 0);
    EXPECT_GT(std::fabs(out.left), outputClip(0.3f));
}

TEST_F(MasterBusTest, FilterPassesLowsAndCutsHighs) {
    mix.effects[0] = 1;
    Frame out{};
    for (int i = 0; i < 2000; ++i) out = run(0.5f, 0.5f);
    // With the filter fully on, a constant input still settles at its own level, so the low-pass
    // has unity gain at DC.
    EXPECT_NEAR(out.left, outputClip(0.5f), 1e-5f);

    SetUp();
    mix.effects[0] = 1;
    float peak = 0;
    // The peak includes the first frames, where the filter starts from zero: 0.5 * 0.134 * 0.78 is
    // about 0.052. The settled level is lower, near 0.028.
    for (int i = 0; i < 2000; ++i) peak = std::fmax(peak, std::fabs(run(i % 2 ? 0.5f : -0.5f, 0).left));
    EXPECT_LT(peak, 0.1f);
}

TEST_F(MasterBusTest, WidthScalesTheSide) {
    struct Case {
        float width, left, right;
    } cases[] = {{0, 0.25f, 0.25f}, {0.5f, 0.5f, 0}, {1, 0.75f, -0.25f}, {0.75f, 0.625f, -0.125f}};
    for (const Case& c : cases) {
        SetUp();
        mix.macros[3] = c.width;
        const Frame out = run(0.5f, 0);
        EXPECT_FLOAT_EQ(out.left, outputClip(c.left)) << c.width;
        EXPECT_FLOAT_EQ(out.right, outputClip(c.right)) << c.width;
    }
}

TEST_F(MasterBusTest, DriveSaturatesAndCompensatesLevel) {
    mix.effects[1] = 1;
    // Below the drive knee: (3x) / 1.5.
    EXPECT_FLOAT_EQ(run(0.1f, -0.2f).left, outputClip(0.2f));
    // Hard input saturates towards (0.75 + 0.24000001) / 1.5.
    const float ceiling = (0.75f + 0.24000001f) / 1.5f;
    const Frame out = run(10, -10);
    EXPECT_LE(out.left, outputClip(ceiling));
    EXPECT_GT(out.left, outputClip(0.6f));
    EXPECT_EQ(out.right, -out.left);
}

TEST_F(MasterBusTest, ResetClearsFiltersAndGain) {
    mix.macros[2] = 1;
    mix.macros[1] = 1;
    for (int i = 0; i < 100; ++i) run(5, -5);
    bus.reset();
    EXPECT_EQ(bus.toneLeft, 0.0f);
    EXPECT_EQ(bus.toneRight, 0.0f);
    EXPECT_EQ(bus.filterLeft, 0.0f);
    EXPECT_EQ(bus.filterRight, 0.0f);
    // The resting gain is 1, not 0, because it multiplies the signal.
    EXPECT_EQ(bus.compressorGain, 1.0f);
}

TEST(EngineMasterBus, UsesTheSnapshotMixAndCoefficients) {
    auto engine = std::make_unique<OrvekEngine>();
    engine->snapshot.mix = orvekDefaultMix();
    // Tone and filter are moved off neutral so that both coefficients affect the output; at
    // neutral settings a wrong coefficient would go unnoticed.
    engine->snapshot.mix.macros[1] = 0.8f;
    engine->snapshot.mix.effects[0] = 0.3f;
    engine->toneCoefficient = toneCoefficient;
    engine->filterCoefficient = filterCoefficient;
    OrvekMasterBus reference;
    for (int i = 0; i < 100; ++i) {
        // Each bus writes over its arguments, so the engine gets its own copies of the input.
        float l = std::sin(float(i)), r = 0.5f, el = l, er = r;
        engine->masterBus(el, er, 0.2f, -0.1f);
        reference.process(l, r, 0.2f, -0.1f, engine->snapshot.mix, toneCoefficient, filterCoefficient);
        ASSERT_EQ(el, l);
        ASSERT_EQ(er, r);
    }
}

// --- The runs of the acid voice and the bus, exact and fused. ---

namespace bus = orvek::master_bus;

struct RunCase {
    const char* name;
    double rate;
    bus::BusSettings set;
};

bus::BusSettings settingsAt(double rate, float tone, float filter, float width, float drive, float amount) {
    const float toneAt = float(1 - std::exp(-2 * std::numbers::pi * 2000 / rate));
    const float filterAt = float(1 - std::exp(-2 * std::numbers::pi * 1100 / rate));
    return {(tone - 0.5f) * 0.92f, filter, 2 * width, drive, 2 * drive + 1, 0.5f * drive + 1, amount, toneAt, filterAt};
}

struct RunTake {
    std::vector<float> left, right;
    std::vector<OrvekAcidVoice> voices; // the acid voice after each note's frames
    bus::BusState state{};
};

// Acid notes (with slides, releases, silences and gates that run out) over loud and quiet drums,
// rendered in runs whose lengths cycle through `sizes`.
template <typename Run> RunTake renderRuns(Run run, const RunCase& c, const std::vector<uint32_t>& sizes) {
    struct Note {
        int32_t note;
        bool slide;
        int32_t gate;
        float velocity;
        uint32_t frames;
        bool release;
    };
    const Note notes[] = {{36, false, 0, 1.0f, 3000, false},   {48, true, 0, 0.6f, 2500, true},
                          {39, false, 900, 0.3f, 9000, false},  {43, true, 5000, 0.9f, 7000, false},
                          {60, true, 0, 0.8f, 700, true},       {24, false, 0, 0.5f, 30000, true},
                          {51, true, 20, 0.1f, 4000, false}};
    RunTake take;
    OrvekAcidVoice voice;
    take.state = {0, 0, 0, 0, 1};
    uint32_t frame = 0, size = 0;
    for (const Note& n : notes) {
        voice.targetFrequency = orvekAcidFrequency(n.note, 0);
        // A slide keeps the old frequency and glides only while the previous note still sounds;
        // once the envelope is below 0.008 the pitch jumps straight to the new note.
        if (!n.slide || voice.envelope < 0.008f) voice.frequency = voice.targetFrequency;
        voice.envelopeTarget = 0.47f * n.velocity + 0.53f;
        voice.velocity = n.velocity;
        voice.gate = n.gate;
        for (uint32_t done = 0; done < n.frames;) {
            if (n.release && done >= n.frames / 3) voice.envelopeTarget = 0;
            const uint32_t want = sizes[size++ % sizes.size()];
            // Ends a run exactly where the release begins, so the release frame doesn't depend on
            // the sizes. With 700 frames it falls at 233: runs of 64 go 64, 64, 64, 41, and the
            // next one starts released.
            const uint32_t untilRelease = n.release && done < n.frames / 3 ? n.frames / 3 - done : want;
            const uint32_t frames = std::min({want, n.frames - done, untilRelease});
            // 512 is the longest run these buffers can hold, and no entry in sizes may exceed it.
            float left[512], right[512];
            for (uint32_t k = 0; k < frames; ++k, ++frame) {
                // A decaying beat every 6000 frames, loud enough to reach every clip.
                const float beat = 3.0f * std::exp(-float(frame % 6000) / 800.0f);
                left[k] = beat * std::sin(0.031f * float(frame));
                right[k] = 0.5f * beat * std::sin(0.017f * float(frame)) + 0.01f;
            }
            // The run mixes the acid into these buffers in place, with a gain of 1.3 and a pan of
            // -0.4, which weights left by 1.4 and right by 0.6.
            run(take.state, left, right, voice, c.rate, 1.3f, -0.4f, c.set, frames);
            take.left.insert(take.left.end(), left, left + frames);
            take.right.insert(take.right.end(), right, right + frames);
            done += frames;
        }
        take.voices.push_back(voice);
    }
    return take;
}

// Comparing bytes is stricter than ==: 0 and -0 count as different, while identical NaNs count as
// the same. The size test comes first so that memcmp can't read past the shorter vector.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Compares pitch, phase, envelope and gate only; the audio itself is covered by the sample
// comparisons.
bool sameVoice(const OrvekAcidVoice& a, const OrvekAcidVoice& b) {
    return std::bit_cast<uint64_t>(a.phase) == std::bit_cast<uint64_t>(b.phase) &&
           std::bit_cast<uint64_t>(a.frequency) == std::bit_cast<uint64_t>(b.frequency) &&
           std::bit_cast<uint32_t>(a.envelope) == std::bit_cast<uint32_t>(b.envelope) &&
           a.envelopeTarget == b.envelopeTarget && a.gate == b.gate;
}

const RunCase runCases[] = {
    {"default bus 48000", 48000, settingsAt(48000, 0.5f, 0, 0.5f, 0, 0)},
    {"everything on 44100", 44100, settingsAt(44100, 0.85f, 0.7f, 0.9f, 0.65f, 0.6f)},
    {"dark and squeezed 96000", 96000, settingsAt(96000, 0.1f, 1, 0.2f, 1, 1)},
    {"bright 8000", 8000, settingsAt(8000, 1, 0.35f, 1, 0.2f, 0.3f)},
};

// The exact run against the per-frame voice and bus it stands for, bit for bit.
TEST(MasterBusRuns, ExactRunIsTheVoiceTickAndTheFrameBus) {
    for (const RunCase& c : runCases) {
        const RunTake take = renderRuns(bus::exactForm.run, c, {64});
        // The same notes through tick() and the per-frame bus.
        const RunTake frames = renderRuns(
            [](bus::BusState& state, float* left, float* right, OrvekAcidVoice& acid, double rate, float gain,
               float pan, const bus::BusSettings& set, uint32_t n) {
                OrvekMix mix = orvekDefaultMix();
                mix.macros[1] = set.tilt / 0.92f + 0.5f;
                mix.effects[0] = set.filter;
                mix.macros[3] = set.width / 2;
                mix.effects[1] = set.drive;
                mix.macros[2] = set.amount;
                // A new bus is made for each run, so its five state values are loaded here and
                // stored back afterwards; otherwise the filters would restart every 64 frames.
                OrvekMasterBus master;
                master.toneLeft = state.toneLeft;
                master.toneRight = state.toneRight;
                master.filterLeft = state.filterLeft;
                master.filterRight = state.filterRight;
                master.compressorGain = state.compressorGain;
                for (uint32_t k = 0; k < n; ++k) {
                    const float a = acid.tick(rate) * gain;
                    master.process(left[k], right[k], (1 - pan) * a, (1 + pan) * a, mix, set.toneCoefficient,
                                   set.filterCoefficient);
                }
                state = {master.toneLeft, master.toneRight, master.filterLeft, master.filterRight,
                         master.compressorGain};
            },
            c, {64});
        EXPECT_TRUE(sameBits(take.left, frames.left)) << c.name;
        EXPECT_TRUE(sameBits(take.right, frames.right)) << c.name;
    }
}

// The fused run stays within the tolerance of the exact one on every sample, with the acid voice's
// timing exact (gate, envelope, phase), and gives the same bits however the frames are cut into runs.
TEST(MasterBusRuns, FusedRunFollowsTheExactRunWhateverTheRunLengths) {
    // The same address means that the fast form is the exact one, and comparing it with itself
    // would prove nothing.
    if (&bus::fastForm() == &bus::exactForm) GTEST_SKIP() << "no fused build for this processor";
    const auto fused = bus::fastForm().run;
    for (const RunCase& c : runCases) {
        const RunTake want = renderRuns(bus::exactForm.run, c, {64});
        const RunTake got = renderRuns(fused, c, {64});
        // Odd and very short lengths leave remainders at different places, 65 just passes 64, and
        // 512 fills the buffer. None of these cuts may change a bit.
        const RunTake cut = renderRuns(fused, c, {1, 7, 64, 200, 3, 65, 512, 13});
        EXPECT_TRUE(sameBits(got.left, cut.left)) << c.name;
        EXPECT_TRUE(sameBits(got.right, cut.right)) << c.name;
        ASSERT_EQ(got.left.size(), want.left.size());
        float deviation = 0;
        for (size_t j = 0; j < want.left.size(); ++j)
            deviation = std::max(
                {deviation, std::fabs(got.left[j] - want.left[j]), std::fabs(got.right[j] - want.right[j])});
        EXPECT_LE(deviation, 1e-6f) << c.name;
        char text[32];
        // Hexadecimal notation records the deviation without decimal rounding.
        std::snprintf(text, sizeof text, "%a", static_cast<double>(deviation));
        ::testing::Test::RecordProperty(std::string(c.name) + " max deviation", text);
        for (size_t n = 0; n < want.voices.size(); ++n)
            EXPECT_TRUE(sameVoice(got.voices[n], want.voices[n])) << c.name << " note " << n;
    }
}

// Hits with silences between them, through every bus stage, rendered in buffers of `size` frames on
// the exact path or the fast one.
std::vector<float> renderHitsAndSilences(uint32_t size, bool exact) {
    EnginePtr engine = makeEngine(44100);
    engine->exactReference = exact;
    OrvekMix mix = orvek_workspace(engine.get()).mix;
    const float macros[4] = {0.5f, 0.8f, 0.7f, 0.9f};
    const float effects[3] = {0.4f, 0.5f, 0.6f};
    std::copy(std::begin(macros), std::end(macros), mix.macros);
    std::copy(std::begin(effects), std::end(effects), mix.effects);
    orvek_set_mix(engine.get(), &mix);
    std::vector<float> out;
    std::vector<float> left(size), right(size);
    uint32_t frame = 0;
    // 44400 frames is a whole number of buffers of every size used.
    while (frame < 4 * 44400) {
        // Starts a sound at the head of each of the four 44400-frame stretches, alternating track
        // 16 with track 0. 44400 is 111 * 400, 444 * 100 and 1200 * 37, so the starts land on the
        // same frames for each size.
        if (frame % 44400 == 0) orvek_preview(engine.get(), (frame / 44400) % 2 == 0 ? 16 : 0);
        orvek_render(engine.get(), left.data(), right.data(), size, nullptr, 0, 0, 120, 0);
        for (uint32_t k = 0; k < size; ++k) {
            out.push_back(left[k]);
            out.push_back(right[k]);
        }
        frame += size;
    }
    return out;
}

// Silent frames take the bus's silence path or its run depending on how the frames fall into
// buffers; either way, on either path, every frame must come out the same.
TEST(EngineMasterBus, RendersTheSameBitsWhateverTheBufferSize) {
    for (bool exact : {true, false}) {
        const std::vector<float> want = renderHitsAndSilences(400, exact);
        for (uint32_t size : {1u, 100u, 37u}) {
            const std::vector<float> got = renderHitsAndSilences(size, exact);
            ASSERT_EQ(got.size(), want.size());
            size_t first = 0;
            // Finds the first differing sample instead of only reporting a mismatch, since its
            // position shows whether the trouble began in a hit or in a silence.
            while (first < got.size() && std::bit_cast<uint32_t>(got[first]) == std::bit_cast<uint32_t>(want[first]))
                ++first;
            EXPECT_EQ(first, got.size()) << "buffers of " << size << (exact ? ", exact" : ", fast");
        }
    }
}

} // namespace
