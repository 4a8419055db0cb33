#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "engine.h"

namespace {

constexpr float drumKnee = 0.87179494f;
constexpr float drumHeadroom = 0.089743555f;
constexpr float acidKnee = 0.25641027f;
constexpr float acidHeadroom = 0.05128205f;
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

float drumClip(float x) { return orvekSoftClip(x, drumKnee, drumHeadroom); }
float acidClip(float x) { return orvekSoftClip(x, acidKnee, acidHeadroom); }
float outputClip(float x) { return orvekSoftClip(0.78f * x, 0.99f, 0.00999999f); }

const float toneCoefficient = float(1 - std::exp(-2 * std::numbers::pi * 2000 / 48000.0));
const float filterCoefficient = float(1 - std::exp(-2 * std::numbers::pi * 1100 / 48000.0));

struct Frame {
    float left, right;
};

class MasterBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        mix = orvekDefaultMix();
        bus.reset();
    }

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

TEST(SoftClip, NaNBecomesSilence) {
    EXPECT_EQ(drumClip(nan), 0.0f);
    EXPECT_EQ(orvekSoftClip(-nan, 0.75f, 0.24000001f), 0.0f);
}

TEST_F(MasterBusTest, DefaultMixIsTheInputClipsAndTheOutputStage) {
    const Frame inputs[] = {{0, 0},     {0.3f, -0.2f}, {10, -10},  {1.5f, 0.9f},
                            {-0.7f, 2}, {0.01f, 0.5f}, {1e6f, 0}, {-0.95f, 0.95f}};
    const Frame acid[] = {{0, 0}, {0.1f, 0.1f}, {1, -1}, {0.3f, 0.25f}};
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
    for (int settings = 0; settings < 64; ++settings) {
        SetUp();
        mix.macros[1] = float(settings & 1);
        mix.macros[2] = float((settings >> 1) & 1);
        mix.macros[3] = float((settings >> 2) & 1);
        mix.effects[0] = float((settings >> 3) & 1);
        mix.effects[1] = float((settings >> 4) & 1);
        mix.effects[2] = float((settings >> 5) & 1);
        for (int round = 0; round < 50; ++round)
            for (const Frame& in : inputs) {
                // The acid input swings opposite to the drums to drive the filters hardest.
                const Frame out = run(in.left, in.right, -in.left, in.right);
                ASSERT_TRUE(std::isfinite(out.left) && std::isfinite(out.right)) << settings;
                ASSERT_LE(std::fabs(out.left), 1.0f) << settings;
                ASSERT_LE(std::fabs(out.right), 1.0f) << settings;
            }
        EXPECT_TRUE(std::isfinite(bus.toneLeft) && std::isfinite(bus.filterRight)) << settings;
        EXPECT_GT(bus.compressorGain, 0.0f) << settings;
        EXPECT_LE(bus.compressorGain, 1.0f) << settings;
    }
}

TEST_F(MasterBusTest, NonFiniteInputDoesNotPoisonTheBus) {
    mix.macros[2] = 1;
    run(nan, inf, nan, -inf);
    for (int i = 0; i < 20000; ++i) run(0, 0);
    const Frame out = run(0.2f, -0.2f);
    EXPECT_NEAR(out.left, outputClip(0.2f), 1e-5f);
    EXPECT_NEAR(out.right, outputClip(-0.2f), 1e-5f);
}

TEST_F(MasterBusTest, CompressorAttacksFastReleasesSlowlyAndBypassesAtZero) {
    mix.macros[2] = 1; // Glue
    const float level = drumClip(10);
    const float target = 1.0f / ((level - 0.24f) * 1.8f + 1.0f);

    run(10, 10);
    EXPECT_FLOAT_EQ(bus.compressorGain, 1.0f + (target - 1.0f) * 0.022f);
    for (int i = 0; i < 2000; ++i) run(10, 10);
    EXPECT_NEAR(bus.compressorGain, target, 1e-3f);
    const float gain = bus.compressorGain;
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
    for (int i = 0; i < 2000; ++i) out = run(i % 2 ? 0.3f : -0.3f, 0);
    EXPECT_GT(std::fabs(out.left), outputClip(0.3f));
}

TEST_F(MasterBusTest, FilterPassesLowsAndCutsHighs) {
    mix.effects[0] = 1;
    Frame out{};
    for (int i = 0; i < 2000; ++i) out = run(0.5f, 0.5f);
    EXPECT_NEAR(out.left, outputClip(0.5f), 1e-5f);

    SetUp();
    mix.effects[0] = 1;
    float peak = 0;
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
    EXPECT_EQ(bus.compressorGain, 1.0f);
}

TEST(EngineMasterBus, UsesTheSnapshotMixAndCoefficients) {
    auto engine = std::make_unique<OrvekEngine>();
    engine->snapshot.mix = orvekDefaultMix();
    engine->snapshot.mix.macros[1] = 0.8f;
    engine->snapshot.mix.effects[0] = 0.3f;
    engine->toneCoefficient = toneCoefficient;
    engine->filterCoefficient = filterCoefficient;
    OrvekMasterBus reference;
    for (int i = 0; i < 100; ++i) {
        float l = std::sin(float(i)), r = 0.5f, el = l, er = r;
        engine->masterBus(el, er, 0.2f, -0.1f);
        reference.process(l, r, 0.2f, -0.1f, engine->snapshot.mix, toneCoefficient, filterCoefficient);
        ASSERT_EQ(el, l);
        ASSERT_EQ(er, r);
    }
}

} // namespace
