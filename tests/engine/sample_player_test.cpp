/*
 * Tests sample playback from raw PCM to mixed output. Audio owns the sample vectors, prepare()
 * turns them and a set of settings into a pad that points into those vectors, and a SamplePlayer
 * plays pads once its own prepare() has set the output rate. Most inputs are built so that the
 * expected output can be computed by hand: constant audio exposes gains and envelopes, a ramp
 * exposes the read position. Time is counted in mixed frames, so results do not depend on a clock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "sample_player.h"

using orvek::PreparedSamplePad;
using orvek::SamplePadSettings;
using orvek::SamplePCM;
using orvek::SamplePlayer;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Audio kept alive for the duration of a test.
struct Audio {
    std::vector<float> left;
    // Empty means mono; pcm() then passes a null right pointer.
    std::vector<float> right;
    double rate = 48000;

    // The returned struct borrows the vectors' storage. The Audio must outlive each pad and player
    // that uses it, and its vectors must not be resized meanwhile.
    SamplePCM pcm() const { return {left.data(), right.empty() ? nullptr : right.data(), frames(), rate}; }
    uint32_t frames() const { return static_cast<uint32_t>(left.size()); }

    // With samples of 1 the output equals gain times envelope, so tests can compare levels
    // directly.
    static Audio dc(uint32_t frames, double rate, bool stereo) {
        Audio a;
        a.left.assign(frames, 1.0f);
        if (stereo) a.right.assign(frames, 1.0f);
        a.rate = rate;
        return a;
    }
    // left[i] = i, right[i] = -i: the read position shows in the output.
    static Audio ramp(uint32_t frames, double rate) {
        // Frame numbers this small are exact in a float, so the stored samples add no rounding
        // error of their own.
        Audio a;
        for (uint32_t i = 0; i < frames; ++i) {
            a.left.push_back(static_cast<float>(i));
            a.right.push_back(-static_cast<float>(i));
        }
        a.rate = rate;
        return a;
    }
};

// A failed check here is not fatal: the test goes on with the invalid pad. The audio is taken by
// reference and the pad keeps its pointers, so do not pass a temporary.
PreparedSamplePad prepare(const Audio& audio, SamplePadSettings settings = {}) {
    PreparedSamplePad pad = orvek::prepareSamplePad(audio.pcm(), settings);
    EXPECT_TRUE(pad.valid);
    return pad;
}

struct Frame {
    float left;
    float right;
};

std::vector<Frame> run(SamplePlayer& player, uint32_t frames) {
    std::vector<Frame> out;
    for (uint32_t i = 0; i < frames; ++i) {
        // Each frame starts from zero, so the result holds the player's contribution and nothing
        // carried over from the frame before.
        Frame f{0, 0};
        player.mixFrame(f.left, f.right);
        out.push_back(f);
    }
    return out;
}

// Frames until the player falls silent (all voices and tails freed), at most limit.
uint32_t framesUntilIdle(SamplePlayer& player, uint32_t limit) {
    uint32_t n = 0;
    // The count is tested before mixing, so an idle player gives 0. A result equal to limit can
    // also mean that voices are still playing, so pass a limit above the expected length when
    // measuring one.
    while (player.activeVoiceCount() > 0 && n < limit) {
        float l = 0, r = 0;
        player.mixFrame(l, r);
        ++n;
    }
    return n;
}

} // namespace

// --- Validation and preparation ---

TEST(SamplePCMValidation, AcceptsAndRejects) {
    std::vector<float> ok(100, 0.5f);
    // Negative on purpose: the bound applies to the magnitude, and 8 itself is still accepted.
    std::vector<float> edge(100, -8.0f);
    std::vector<float> loud(100, 0.0f);
    // The bad values sit in the middle, at the last frame and at the first frame, so a scan that
    // skips either end or samples sparsely would be caught.
    loud[50] = 8.5f;
    std::vector<float> infinite(100, 0.0f);
    infinite[99] = kInf;
    std::vector<float> notANumber(100, 0.0f);
    // NaN compares false with everything, so a check written as "reject if above 8" would let it
    // through.
    notANumber[0] = kNaN;

    struct Case {
        const char* name;
        SamplePCM pcm;
        bool valid;
    };
    const Case cases[] = {
        {"mono", {ok.data(), nullptr, 100, 48000}, true},
        {"stereo", {ok.data(), ok.data(), 100, 48000}, true},
        {"magnitude 8", {edge.data(), edge.data(), 100, 48000}, true},
        {"magnitude 8.5", {loud.data(), nullptr, 100, 48000}, false},
        {"infinite sample", {infinite.data(), nullptr, 100, 48000}, false},
        {"NaN sample", {notANumber.data(), nullptr, 100, 48000}, false},
        {"bad right channel", {ok.data(), loud.data(), 100, 48000}, false},
        {"null left", {nullptr, ok.data(), 100, 48000}, false},
        {"no frames", {ok.data(), nullptr, 0, 48000}, false},
        {"rate 7999", {ok.data(), nullptr, 100, 7999}, false},
        {"rate 8000", {ok.data(), nullptr, 100, 8000}, true},
        {"rate 384000", {ok.data(), nullptr, 100, 384000}, true},
        {"rate 384001", {ok.data(), nullptr, 100, 384001}, false},
        {"rate NaN", {ok.data(), nullptr, 100, std::nan("")}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(orvek::validateSamplePCM(c.pcm), c.valid) << c.name;

    // 30 seconds is the longest pad audio.
    std::vector<float> longest(30 * 8000 + 1, 0.0f);
    // 30 * 8000 = 240000 frames is exactly 30 seconds and passes; one frame more fails. The vector
    // holds that extra frame, so both calls describe memory that exists.
    EXPECT_TRUE(orvek::validateSamplePCM({longest.data(), nullptr, 30 * 8000, 8000}));
    EXPECT_FALSE(orvek::validateSamplePCM({longest.data(), nullptr, 30 * 8000 + 1, 8000}));
}

TEST(PrepareSamplePad, SettingsValidity) {
    const Audio audio = Audio::dc(1000, 48000, false);
    struct Case {
        const char* name;
        // Initialised in the order start, end, tune, gain, pan, reverse, gated. The range is
        // half-open, and an end of 0 stands for the end of the audio. That is why start 1000 with
        // end 0 on 1000 frames is an empty range and is refused.
        SamplePadSettings settings;
        bool valid;
    };
    const Case cases[] = {
        {"defaults", {}, true},
        {"start equals end", {10, 10, 0, 0, 0, false, false}, false},
        {"start after end", {20, 10, 0, 0, 0, false, false}, false},
        {"start equals frames with end 0", {1000, 0, 0, 0, 0, false, false}, false},
        {"end at frames", {0, 1000, 0, 0, 0, false, false}, true},
        {"end beyond frames", {0, 1001, 0, 0, 0, false, false}, false},
        {"tune 24", {0, 0, 24, 0, 0, false, false}, true},
        {"tune -24", {0, 0, -24, 0, 0, false, false}, true},
        {"tune 24.5", {0, 0, 24.5f, 0, 0, false, false}, false},
        {"tune NaN", {0, 0, kNaN, 0, 0, false, false}, false},
        {"gain -60", {0, 0, 0, -60, 0, false, false}, true},
        {"gain 12", {0, 0, 0, 12, 0, false, false}, true},
        {"gain 12.5", {0, 0, 0, 12.5f, 0, false, false}, false},
        {"gain -inf", {0, 0, 0, -kInf, 0, false, false}, false},
        {"pan 1", {0, 0, 0, 0, 1, false, false}, true},
        {"pan -1.01", {0, 0, 0, 0, -1.01f, false, false}, false},
        {"pan NaN", {0, 0, 0, 0, kNaN, false, false}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(orvek::prepareSamplePad(audio.pcm(), c.settings).valid, c.valid) << c.name;

    // Preparation refuses bad PCM too, even with default settings: null left channel, no frames,
    // and a rate below 8000.
    EXPECT_FALSE(orvek::prepareSamplePad({nullptr, nullptr, 1000, 48000}, {}).valid);
    EXPECT_FALSE(orvek::prepareSamplePad({audio.left.data(), nullptr, 0, 48000}, {}).valid);
    EXPECT_FALSE(orvek::prepareSamplePad({audio.left.data(), nullptr, 1000, 7000}, {}).valid);

    // End 0 must come back resolved to 1000, so the player does not need to know about the special
    // value.
    const PreparedSamplePad toEnd = orvek::prepareSamplePad(audio.pcm(), {5, 0, 0, 0, 0, true, true});
    ASSERT_TRUE(toEnd.valid);
    EXPECT_EQ(toEnd.start, 5u);
    EXPECT_EQ(toEnd.end, 1000u);
    EXPECT_TRUE(toEnd.reverse);
    EXPECT_TRUE(toEnd.gated);
    // Equal pointers show that the pad refers to the caller's samples instead of copying them.
    EXPECT_EQ(toEnd.left, audio.left.data());
    EXPECT_EQ(toEnd.right, nullptr);
}

TEST(PrepareSamplePad, RateAndPanLaw) {
    const Audio mono = Audio::dc(100, 44100, false);
    const Audio stereo = Audio::dc(100, 44100, true);
    // Decibels to amplitude: 10^(-6/20) is about 0.501.
    const float g6 = static_cast<float>(std::pow(10.0, -6.0 / 20.0));
    const float half = std::sqrt(0.5f);
    struct Case {
        const char* name;
        const Audio* audio;
        float gain;
        float pan;
        float left;
        float right;
    };
    // Mono is panned with constant power, so the centre gives sqrt(0.5), about 0.707, on both
    // sides. Stereo is balanced instead: the centre leaves both channels at 1, and moving right
    // lowers the left one alone, to sqrt(0.5) at pan 0.5.
    const Case cases[] = {
        {"mono centre", &mono, 0, 0, half, half},
        {"mono -6 dB", &mono, -6, 0, g6 * half, g6 * half},
        {"mono hard right", &mono, 0, 1, 0, 1},
        {"mono hard left", &mono, 0, -1, 1, 0},
        {"stereo centre", &stereo, 0, 0, 1, 1},
        {"stereo -6 dB", &stereo, -6, 0, g6, g6},
        {"stereo hard right", &stereo, 0, 1, 0, 1},
        {"stereo hard left", &stereo, 0, -1, 1, 0},
        {"stereo half right", &stereo, 0, 0.5f, half, 1},
    };
    for (const Case& c : cases) {
        const PreparedSamplePad pad = prepare(*c.audio, {0, 0, 0, c.gain, c.pan, false, false});
        EXPECT_NEAR(pad.gainLeft, c.left, 1e-6) << c.name;
        EXPECT_NEAR(pad.gainRight, c.right, 1e-6) << c.name;
    }
    EXPECT_DOUBLE_EQ(prepare(mono).rate, 44100);
    // Tuning is folded into the pad's rate as 2^(tune / 12): 12 semitones double 44100 to 88200,
    // and -24 divide it by four to 11025.
    EXPECT_NEAR(prepare(mono, {0, 0, 12, 0, 0, false, false}).rate, 88200, 1e-9);
    EXPECT_NEAR(prepare(mono, {0, 0, -24, 0, 0, false, false}).rate, 11025, 1e-9);
}

// --- Player timing at several output rates ---

struct RateCase {
    // The rate handed to SamplePlayer::prepare, which may be one the player cannot use.
    double rate;
    // Half a millisecond, not rounded: 22.05 frames at 44100 Hz. The end window is one millisecond
    // and likewise fractional, while the release of three milliseconds is a whole count, 132
    // instead of 132.3.
    double fadeIn;   // frames
    double end;      // frames
    uint32_t release; // frames
};

class SamplePlayerRates : public testing::TestWithParam<RateCase> {};

// Plays the same unit audio twice. The first voice is released after its fade-in to measure both
// ramps; the second runs to its natural end to measure the end window.
TEST_P(SamplePlayerRates, FadeInReleaseAndEndWindow) {
    const RateCase c = GetParam();
    // Mirrors the player's fallback: a rate that is NaN or outside 8000 to 384000 is replaced by
    // 48000, so the audio must be made at that rate to keep one source frame per output frame.
    const double outputRate = std::isfinite(c.rate) && c.rate >= 8000 && c.rate <= 384000 ? c.rate : 48000;
    // Unit stereo audio at the output rate: the output is the amplitude envelope itself.
    const Audio audio = Audio::dc(static_cast<uint32_t>(outputRate), outputRate, true);
    SamplePlayer player;
    player.prepare(c.rate);
    player.trigger(0, prepare(audio), 1.0f);
    EXPECT_EQ(player.activeVoiceCount(), 1u);

    // Goes at least one frame past the ramp, so the clamp to 1 is covered as well. For 22.05 this
    // gives 24 frames.
    const uint32_t fadeFrames = static_cast<uint32_t>(std::ceil(c.fadeIn)) + 1;
    const std::vector<Frame> head = run(player, fadeFrames);
    for (uint32_t n = 0; n < fadeFrames; ++n) {
        // The ramp is sampled at frame centres. With a fade of 24 frames, frame 0 is 0.5 / 24 =
        // 0.021 and frame 23 is 23.5 / 24 = 0.979.
        const double expected = std::min(1.0, (n + 0.5) / c.fadeIn);
        EXPECT_NEAR(head[n].left, expected, 1e-5) << "fade-in frame " << n;
        EXPECT_FLOAT_EQ(head[n].left, head[n].right);
    }

    // The release ramp runs from 1 down to 1 / release frames, then the voice is free.
    player.releaseAll();
    const std::vector<Frame> tail = run(player, c.release);
    for (uint32_t n = 0; n < c.release; ++n) {
        // The first release frame is still at full level and the last of 144 is 1/144. The voice
        // must be free directly after that frame, without an extra silent one.
        EXPECT_NEAR(tail[n].left, static_cast<double>(c.release - n) / c.release, 1e-5) << "release frame " << n;
    }
    EXPECT_EQ(player.activeVoiceCount(), 0u);
    EXPECT_EQ(run(player, 1)[0].left, 0.0f);

    // The end window closes the sample: its last frame plays at 0.5 / window.
    player.trigger(3, prepare(audio), 1.0f);
    // Mixing exactly the audio's length must free the voice, so the end window lies inside the
    // sample and does not lengthen it.
    const std::vector<Frame> whole = run(player, audio.frames());
    EXPECT_EQ(player.activeVoiceCount(), 0u);
    EXPECT_NEAR(whole.back().left, 0.5 / c.end, 1e-5);
    // The last frame certain to lie before the window. At 44100 Hz it is 44100 - 45 - 1 = 44054,
    // whose centre is 45.5 frames from the end, more than the window's 44.1.
    const uint32_t windowStart = audio.frames() - static_cast<uint32_t>(std::ceil(c.end)) - 1;
    EXPECT_NEAR(whole[windowStart].left, 1.0, 1e-5);
}

// The NaN and 500000 cases expect the 48000 Hz numbers, because both rates trigger the fallback.
INSTANTIATE_TEST_SUITE_P(Rates, SamplePlayerRates,
                         testing::Values(RateCase{48000, 24, 48, 144}, RateCase{44100, 22.05, 44.1, 132},
                                         RateCase{8000, 4, 8, 24}, RateCase{96000, 48, 96, 288},
                                         RateCase{std::nan(""), 24, 48, 144}, RateCase{500000, 24, 48, 144}));

TEST(SamplePlayer, ShortSampleUsesHalfLengthWindows) {
    const Audio audio = Audio::dc(10, 48000, true);
    SamplePlayer player;
    player.prepare(48000);
    player.trigger(0, prepare(audio), 1.0f);
    const std::vector<Frame> out = run(player, 10);
    EXPECT_EQ(player.activeVoiceCount(), 0u);
    // Ten frames cannot hold a fade-in of 24 and an end window of 48, so each shrinks to half the
    // length, 5 frames. Frame 0 is 0.5 / 5 = 0.1, frame 4 is 4.5 / 5 = 0.9, and the second half
    // mirrors the first.
    const float expected[10] = {0.1f, 0.3f, 0.5f, 0.7f, 0.9f, 0.9f, 0.7f, 0.5f, 0.3f, 0.1f};
    for (int n = 0; n < 10; ++n) EXPECT_NEAR(out[n].left, expected[n], 1e-6) << n;
}

// --- Reading the audio: pitch, direction, range ---

TEST(SamplePlayer, ReadPositionAndLength) {
    struct Case {
        const char* name;
        double audioRate;
        double outputRate;
        SamplePadSettings settings;
        uint32_t frames; // audio frames
        // The played range divided by the size of the step: 44100 / 0.91875 = 48000, and 1000 /
        // 0.25 = 4000.
        uint32_t length; // output frames played
        // Source frames per output frame: audio rate over output rate, times 2^(tune / 12),
        // negative when reversed. 44100 / 48000 = 0.91875.
        double step;
        // A reversed pad begins at end - 1, since the end is exclusive: range 100 to 200 starts
        // reading at 199.
        double firstRead; // source position of output frame 0
    };
    const Case cases[] = {
        {"own rate", 48000, 48000, {}, 1000, 1000, 1, 0},
        {"44100 at 48000", 44100, 48000, {}, 44100, 48000, 0.91875, 0},
        {"octave up", 48000, 48000, {0, 0, 12, 0, 0, false, false}, 1000, 500, 2, 0},
        {"two octaves down", 48000, 48000, {0, 0, -24, 0, 0, false, false}, 1000, 4000, 0.25, 0},
        {"range", 48000, 48000, {100, 200, 0, 0, 0, false, false}, 1000, 100, 1, 100},
        {"reverse", 48000, 48000, {0, 0, 0, 0, 0, true, false}, 1000, 1000, -1, 999},
        {"reverse range", 48000, 48000, {100, 200, 0, 0, 0, true, false}, 1000, 100, -1, 199},
        {"reverse at 96000", 48000, 96000, {0, 0, 0, 0, 0, true, false}, 1000, 2000, -0.5, 999},
    };
    for (const Case& c : cases) {
        const Audio audio = Audio::ramp(c.frames, c.audioRate);
        SamplePlayer player;
        player.prepare(c.outputRate);
        player.trigger(0, prepare(audio, c.settings), 1.0f);
        const std::vector<Frame> out = run(player, c.length);
        EXPECT_EQ(player.activeVoiceCount(), 0u) << c.name;
        // Past the fade-in the output is the interpolated ramp value, scaled by the stereo balance of 1.
        for (uint32_t n : {c.length / 4, c.length / 2, c.length - 10}) {
            // Two octaves down, frame 2000 reads 0 + 2000 * 0.25 = 500. Positions may be
            // fractional; on a linear ramp, interpolation between neighbours gives the position
            // itself.
            const double position = c.firstRead + n * c.step;
            // The smaller of fade-in and end window applies. The last probe, length - 10, lies
            // inside the end window: at 48000 Hz its factor is 9.5 / 48, about 0.198.
            const double fade = std::min({1.0, (n + 0.5) / (0.0005 * c.outputRate),
                                          (c.length - n - 0.5) / (0.001 * c.outputRate)});
            // The tolerance grows with the position because float rounding does. The probes keep
            // clear of position 0, where it would be zero.
            EXPECT_NEAR(out[n].left, position * fade, 1e-3 * position) << c.name << " frame " << n;
            EXPECT_NEAR(out[n].right, -position * fade, 1e-3 * position) << c.name << " frame " << n;
        }
        // Frame 0 reads the first position (fade-in scales it).
        const double firstFade = 0.5 / (0.0005 * c.outputRate);
        // The added 1 keeps the tolerance above zero for forward pads, which read position 0
        // first. A reversed pad expects 999 * 0.5 / 24, about 20.8.
        EXPECT_NEAR(out[0].left, c.firstRead * firstFade, 1e-4 * (1 + c.firstRead)) << c.name;
    }
}

TEST(SamplePlayer, ExactQuotientIsNotRoundedUp) {
    // 1235 frames at 12350 Hz played at 48000 Hz are exactly 4800 frames, though the quotient
    // comes out one ulp above; that ulp must not add a frame.
    const Audio audio = Audio::dc(1235, 12350, true);
    SamplePlayer player;
    player.prepare(48000);
    player.trigger(0, prepare(audio), 1.0f);
    // The limit is far above the expected length, so a wrong result shows up as the real number of
    // frames.
    EXPECT_EQ(framesUntilIdle(player, 10000), 4800u);
    // A quotient with a fractional part rounds up: 1001 source frames at step 0.5 → 2002, at 2 → 501.
    const Audio odd = Audio::dc(1001, 48000, true);
    player.prepare(96000);
    player.trigger(0, prepare(odd), 1.0f);
    EXPECT_EQ(framesUntilIdle(player, 5000), 2002u);
    player.prepare(48000);
    player.trigger(0, prepare(odd, {0, 0, 12, 0, 0, false, false}), 1.0f);
    EXPECT_EQ(framesUntilIdle(player, 5000), 501u);
}

TEST(SamplePlayer, MonoAudioFeedsBothSides) {
    const Audio audio = Audio::dc(1000, 48000, false);
    SamplePlayer player;
    player.prepare(48000);
    player.trigger(0, prepare(audio, {0, 0, 0, 0, 0.5f, false, false}), 1.0f);
    // Frame 99 lies after the 24-frame fade-in and long before the end window, so the gains stand
    // alone. For mono at pan 0.5 they are sqrt((1 - 0.5) / 2) and sqrt((1 + 0.5) / 2), whose
    // squares add up to 1.
    const Frame f = run(player, 100)[99];
    EXPECT_NEAR(f.left, std::sqrt(0.25f), 1e-6);
    EXPECT_NEAR(f.right, std::sqrt(0.75f), 1e-6);
}

TEST(SamplePlayer, VelocityScalesAndIsCappedAtOne) {
    const Audio audio = Audio::dc(1000, 48000, true);
    struct Case {
        float velocity;
        float level;
    };
    // A finite velocity above 1 still sounds, at full level. An infinite one is ignored, as the
    // next test shows.
    for (const Case c : {Case{0.5f, 0.5f}, Case{1.0f, 1.0f}, Case{3.0f, 1.0f}}) {
        SamplePlayer player;
        player.prepare(48000);
        player.trigger(0, prepare(audio), c.velocity);
        EXPECT_NEAR(run(player, 100)[99].left, c.level, 1e-6) << c.velocity;
    }
}

TEST(SamplePlayer, IgnoresInvalidTriggers) {
    const Audio audio = Audio::dc(1000, 48000, true);
    SamplePlayer player;
    player.prepare(48000);
    // Pads are numbered 0 to 7, so 8 is the first index out of range.
    player.trigger(8, prepare(audio), 1.0f);
    for (float v : {0.0f, -1.0f, kNaN, kInf}) player.trigger(0, prepare(audio), v);
    player.trigger(0, PreparedSamplePad{}, 1.0f);
    EXPECT_EQ(player.activeVoiceCount(), 0u);
    EXPECT_EQ(player.activePads(), 0u);
    // No result to compare: the calls have to return normally for pads that do not exist.
    player.noteOff(8);
    player.stopPad(9);
}

// --- Note control ---

TEST(SamplePlayer, RetriggerReleasesThePreviousVoice) {
    const Audio audio = Audio::dc(48000, 48000, true);
    SamplePlayer player;
    player.prepare(48000);
    player.trigger(2, prepare(audio), 1.0f);
    // Takes the first voice past its fade-in, so that its release starts from level 1.
    run(player, 100);
    player.trigger(2, prepare(audio), 1.0f);
    EXPECT_EQ(player.activeVoiceCount(), 2u);
    // Old voice ramps down from 1 while the new one fades in from 0.5 / 24.
    const std::vector<Frame> out = run(player, 144);
    EXPECT_NEAR(out[0].left, 1.0 + 0.5 / 24, 1e-5);
    EXPECT_NEAR(out[143].left, 1.0 / 144 + 1.0, 1e-5);
    EXPECT_EQ(player.activeVoiceCount(), 1u);
    // activePads has one bit per pad, however many voices the pad has.
    EXPECT_EQ(player.activePads(), 1u << 2);
}

TEST(SamplePlayer, NoteOffStopAndReleaseAll) {
    const Audio audio = Audio::dc(48000, 48000, true);
    const PreparedSamplePad oneShot = prepare(audio);
    // The last setting makes the pad gated, so noteOff ends it; stopPad and releaseAll work on
    // either kind.
    const PreparedSamplePad gated = prepare(audio, {0, 0, 0, 0, 0, false, true});
    SamplePlayer player;
    player.prepare(48000);
    player.trigger(0, oneShot, 1.0f);
    player.trigger(1, gated, 1.0f);
    player.trigger(5, gated, 1.0f);
    EXPECT_EQ(player.activePads(), 0b100011u);

    player.noteOff(0); // one-shot: keeps playing
    player.noteOff(1); // gated: releases
    // Pads 0 and 5 keep sounding, so this runs into its limit. It moves time on by one release and
    // shows that the player did not go idle; the mask below shows that pad 1 ended.
    EXPECT_EQ(framesUntilIdle(player, 144), 144u);
    EXPECT_EQ(player.activePads(), 0b100001u);

    player.stopPad(0); // a stop is a fade, also for one-shots
    // A releasing voice still counts as active; the bit clears once the fade has finished.
    EXPECT_EQ(player.activePads(), 0b100001u);
    run(player, 144);
    EXPECT_EQ(player.activePads(), 0b100000u);

    player.trigger(0, oneShot, 1.0f);
    player.releaseAll();
    // One frame short of the release, so both voices still owe their last frame at 1/144.
    run(player, 143);
    EXPECT_EQ(player.activeVoiceCount(), 2u);
    run(player, 1);
    EXPECT_EQ(player.activeVoiceCount(), 0u);
}

TEST(SamplePlayer, ReleaseIsNotRestarted) {
    const Audio audio = Audio::dc(48000, 48000, true);
    SamplePlayer player;
    player.prepare(48000);
    player.trigger(0, prepare(audio), 1.0f);
    player.releaseAll();
    run(player, 100);
    player.stopPad(0);
    player.releaseAll();
    // 100 of the 144 release frames have passed, leaving 44. Had either later call restarted the
    // fade, this would be 144.
    EXPECT_EQ(framesUntilIdle(player, 1000), 44u);
}

TEST(SamplePlayer, ReferencesPCM) {
    const Audio a = Audio::dc(1000, 48000, true);
    const Audio b = Audio::dc(1000, 48000, false);
    SamplePlayer player;
    player.prepare(48000);
    EXPECT_FALSE(player.referencesPCM(nullptr));
    player.trigger(0, prepare(a), 1.0f);
    EXPECT_TRUE(player.referencesPCM(a.left.data()));
    // Audio is identified by its left channel pointer alone, so the right pointer of a sounding
    // pad does not match.
    EXPECT_FALSE(player.referencesPCM(a.right.data()));
    EXPECT_FALSE(player.referencesPCM(b.left.data()));
    // reset() drops voices at once, without a release: the reference is gone before another frame
    // is mixed.
    player.reset();
    EXPECT_FALSE(player.referencesPCM(a.left.data()));
    EXPECT_EQ(player.activeVoiceCount(), 0u);
}

// --- Voice stealing and tails ---

TEST(SamplePlayer, StolenVoiceFinishesItsReleaseInATail) {
    // Separate buffers let referencesPCM tell the stolen voice from the rest.
    const Audio stolen = Audio::dc(48000, 48000, true);
    const Audio other = Audio::dc(48000, 48000, true);
    SamplePlayer player;
    player.prepare(48000);
    // Pad 0's voice is the oldest and releasing; the other fifteen voices keep the player full.
    player.trigger(0, prepare(stolen), 1.0f);
    run(player, 100);
    player.stopPad(0);
    run(player, 44); // 100 frames of its release remain
    for (uint32_t round = 0; round < 2; ++round)
        for (uint32_t p = 1; p < 8; ++p) player.trigger(p, prepare(other), 1.0f);
    // Two rounds over seven pads make 14 voices, this one is the fifteenth, and pad 0's makes 16.
    // The retriggers also leave releasing voices, but those began their release after pad 0's.
    player.trigger(1, prepare(other), 1.0f);
    ASSERT_EQ(player.activeVoiceCount(), 16u);

    // Seventeenth voice: the oldest releasing voice (pad 0) moves to a tail and keeps its countdown.
    player.trigger(2, prepare(other), 1.0f);
    // 16 voices and one tail. Tails count in activeVoiceCount, activePads and referencesPCM,
    // because they still read their audio.
    EXPECT_EQ(player.activeVoiceCount(), 17u);
    EXPECT_TRUE(player.referencesPCM(stolen.left.data()));
    EXPECT_TRUE((player.activePads() & 1u) != 0);
    // 99 of the remaining 100 frames, then one more: the move to a tail neither shortens nor
    // restarts the fade.
    run(player, 99);
    EXPECT_TRUE(player.referencesPCM(stolen.left.data()));
    run(player, 1);
    EXPECT_FALSE(player.referencesPCM(stolen.left.data()));
    EXPECT_EQ(player.activePads() & 1u, 0u);
}

TEST(SamplePlayer, FullPlayerStealsOldestReleasingVoices) {
    // 64 triggers over eight pads without a frame between them: every voice and tail fills, the
    // oldest releasing ones make room, and the newest voice of each pad always sounds.
    std::vector<Audio> audio;
    for (int i = 0; i < 8; ++i) audio.push_back(Audio::dc(48000, 48000, true));
    SamplePlayer player;
    player.prepare(48000);
    for (uint32_t n = 0; n < 64; ++n) {
        const uint32_t pad = n % 8;
        player.trigger(pad, prepare(audio[pad]), 1.0f);
        EXPECT_LE(player.activeVoiceCount(), SamplePlayer::voiceCount + SamplePlayer::tailCount);
    }
    // 16 voices plus 8 tails. Each retrigger puts the pad's previous voice into release, so eight
    // of these are the newest voices and the other 16 are fading.
    EXPECT_EQ(player.activeVoiceCount(), 24u);
    EXPECT_EQ(player.activePads(), 0xFFu);
    // Only the last eight triggers are not releasing: after one release length they alone remain.
    run(player, 144);
    EXPECT_EQ(player.activeVoiceCount(), 8u);
    player.releaseAll();
    EXPECT_EQ(framesUntilIdle(player, 1000), 144u);
}

TEST(SamplePlayer, PrepareClearsVoices) {
    const Audio audio = Audio::dc(48000, 48000, true);
    SamplePlayer player;
    player.prepare(48000);
    player.trigger(0, prepare(audio), 1.0f);
    // Steps and ramp lengths depend on the output rate, so a new rate drops the old voices at once
    // instead of fading them.
    player.prepare(44100);
    EXPECT_EQ(player.activeVoiceCount(), 0u);
    EXPECT_EQ(run(player, 1)[0].left, 0.0f);
}

// Blocks of any length give frame for frame the bits of mixFrame, through fade-ins, releases, ends
// inside a block, reversed and tuned pads, mono audio and stolen voices in tails.
TEST(SamplePlayer, BlocksMatchFrameByFrame) {
    std::vector<Audio> audio;
    for (uint32_t p = 0; p < 8; ++p) {
        // Lengths run from 300 to 979 frames. The blocks below add up to 1883 frames, so voices
        // can reach their ends within the test, also in the middle of a block.
        Audio a = Audio::ramp(300 + 97 * p, 44100);
        // Turns the ramp into a sine, and the right channel into a cosine, so neighbouring samples
        // differ by changing amounts and interpolation matters.
        for (float& x : a.left) x = std::sin(x * 0.05f * static_cast<float>(p + 1));
        for (float& x : a.right) x = std::cos(x * 0.03f);
        if (p == 5) a.right.clear();
        audio.push_back(std::move(a));
    }
    SamplePlayer frameByFrame, blocks;
    frameByFrame.prepare(48000);
    blocks.prepare(48000);
    const uint32_t lengths[] = {1, 7, 64, 33, 2, 64, 64, 19};
    uint32_t step = 0, busiest = 0;
    for (uint32_t round = 0; round < 60; ++round) {
        // The same events for both players between blocks.
        for (SamplePlayer* player : {&frameByFrame, &blocks}) {
            // 5 and 8 share no factor, so eight rounds visit every pad: 0, 5, 2, 7, 4, 1, 6, 3.
            const uint32_t pad = (round * 5) % 8;
            SamplePadSettings settings;
            settings.reverse = pad % 3 == 1;
            settings.gated = pad % 2 == 0;
            // From -6 semitones on pad 0 to 5.9 on pad 7, mostly fractional, so read positions
            // fall between samples.
            settings.tune = static_cast<float>(pad) * 1.7f - 6;
            settings.pan = static_cast<float>(pad % 3) * 0.5f - 0.5f;
            if (round % 3 != 2) player->trigger(pad, prepare(audio[pad], settings), 0.4f + 0.07f * pad);
            if (round % 4 == 3) player->noteOff((round * 3) % 8);
            if (round % 7 == 6) player->stopPad(round % 8);
            if (round % 11 == 10) player->releaseAll();
        }
        // Advances once per round, outside the loop over the players, so both get their events at
        // the same frame.
        const uint32_t n = lengths[step++ % 8];
        // Starting from values other than zero also compares how the two paths treat what is
        // already in the buffer.
        std::vector<float> left(n, 0.25f), right(n, -0.5f);
        blocks.mixBlock(left.data(), right.data(), n);
        for (uint32_t k = 0; k < n; ++k) {
            float l = 0.25f, r = -0.5f;
            frameByFrame.mixFrame(l, r);
            // Comparing bits is stricter than comparing floats, which would take 0 and -0 as
            // equal. The first mismatch ends the test, since later frames would most likely differ
            // as well.
            ASSERT_EQ(std::bit_cast<uint32_t>(left[k]), std::bit_cast<uint32_t>(l)) << round << " " << k;
            ASSERT_EQ(std::bit_cast<uint32_t>(right[k]), std::bit_cast<uint32_t>(r)) << round << " " << k;
        }
        ASSERT_EQ(blocks.activeVoiceCount(), frameByFrame.activeVoiceCount()) << round;
        busiest = std::max(busiest, blocks.activeVoiceCount());
    }
    // Guards the test itself: without enough overlapping voices the comparison would prove little.
    EXPECT_GE(busiest, 8u);
}
