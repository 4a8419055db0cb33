/*
 * Checks when the engine's steps fire, which clock it obeys, that its output stays finite and
 * within 1, and how the peak meter falls. Most step tests go through stepFrames, which renders a
 * single frame per call and watches the playhead, so a step can be pinned to an exact frame; the
 * others render whole buffers and look at the playhead or the samples. Four steps make a beat, so
 * at 120 BPM and the default 48000 Hz a beat is 24000 frames and a step 6000. Tempo, play state
 * and mix are set between renders and take effect in the next one.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine.h"
#include "engine/engine_fixture.h"

namespace {

// Renders one frame at a time and returns the frames at which the playhead moved, with the step shown.
std::vector<std::pair<uint32_t, int32_t>> stepFrames(OrvekEngine* e, uint32_t frames, double beat = 0,
                                                     double tempo = 120, int32_t transport = 0) {
    std::vector<std::pair<uint32_t, int32_t>> steps;
    int32_t last = orvek_playhead(e);
    float l, r;
    // The host position advances by this much per frame, so consecutive calls join up and are not
    // taken for a jump. At 120 BPM and 48000 Hz it is 1/24000 of a beat.
    const double beatsPerFrame = tempo / 60 / e->sampleRate;
    for (uint32_t f = 0; f < frames; ++f) {
        e->playhead.store(-2); // so that a step firing the same index is still seen
        orvek_render(e, &l, &r, 1, nullptr, 0, beat + f * beatsPerFrame, tempo, transport);
        const int32_t now = orvek_playhead(e);
        // A value still at -2 means that no step fired in this frame, and -1 means that the engine
        // reports no current step. Neither counts as a step.
        if (now != -2 && now != -1) steps.emplace_back(f, now);
        last = now;
    }
    (void)last;
    return steps;
}

TEST(InternalClock, StepsFireAtExactFramesWithSwing) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    orvek_set_tempo(e, 120);
    orvek_set_playing(e, 1);
    // Step 5 falls on frame 30000, counted from 0, so 30001 frames are needed to see it.
    auto straight = stepFrames(e, 30001);
    ASSERT_GE(straight.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(straight[k].first, 6000u * k);
        EXPECT_EQ(straight[k].second, k);
    }

    orvek_set_playing(e, 0);
    // One frame is rendered while stopped so that the engine sees the stop. The next start then
    // begins again at step 0, which the expected frame 0 below relies on.
    stepFrames(e, 1);
    OrvekMix mix = orvek_workspace(e).mix;
    mix.swing = 75;
    orvek_set_mix(e, &mix);
    orvek_set_playing(e, 1);
    auto swung = stepFrames(e, 24001);
    // Swing delays every second step inside a pair of 12000 frames: 75% of 12000 puts step 1 at
    // 9000, while step 2 stays at 12000. Step 3 follows at 12000 + 9000 = 21000.
    const uint32_t expected[] = {0, 9000, 12000, 21000, 24000};
    ASSERT_EQ(swung.size(), 5u);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(swung[k].first, expected[k]) << k;
}

TEST(InternalClock, SameAudioWhateverTheBufferSize) {
    std::vector<float> reference;
    for (uint32_t buffer : {1u, 37u, 512u, 4096u}) {
        EnginePtr engine = makeEngine();
        orvek_set_playing(engine.get(), 1);
        std::vector<float> all;
        for (uint32_t done = 0; done < 30000; done += buffer) {
            Rendered out = render(engine.get(), buffer);
            all.insert(all.end(), out.left.begin(), out.left.end());
        }
        // The loop renders whole buffers and overshoots by a different amount for each size: 37
        // frames end at 30007, 4096 at 32768. Cutting to 30000 makes the vectors comparable, and
        // the comparison is exact, with no tolerance.
        all.resize(30000);
        if (reference.empty()) {
            reference = all;
        } else {
            EXPECT_EQ(all, reference) << buffer;
        }
    }
}

TEST(HostClock, FirstStepFromTheBeatPosition) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    orvek_set_host_sync(e, 1);
    float left[512], right[512];
    // Beat 1.0 at four steps per beat is exactly step 4, so it must fire in this very first
    // buffer.
    orvek_render(e, left, right, 512, nullptr, 0, 1.0, 120, 2);
    EXPECT_EQ(orvek_playhead(e), 4);
    EXPECT_EQ(orvek_running_tempo(e), 120);

    EnginePtr late = makeEngine();
    orvek_set_host_sync(late.get(), 1);
    // Beat 0.99 lies 0.01 beat before step 4, and 0.01 x 24000 gives frame 240. Nothing may fire
    // before it, even though step 3 is already under way.
    auto steps = stepFrames(late.get(), 300, 0.99, 120, 2);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps[0].first, 240u);
    EXPECT_EQ(steps[0].second, 4);
}

TEST(HostClock, NegativeBeatsWrapIntoThePattern) {
    EnginePtr engine = makeEngine();
    orvek_set_host_sync(engine.get(), 1);
    // Beat -0.25 is step -1, which wraps to 15 in the 16-step pattern. Step 0 follows one step, or
    // 6000 frames, later.
    auto steps = stepFrames(engine.get(), 12001, -0.25, 120, 2);
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[0], std::make_pair(0u, 15));
    EXPECT_EQ(steps[1], std::make_pair(6000u, 0));
}

TEST(HostClock, JumpReleasesAndFollowsTheNewPosition) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    orvek_set_host_sync(e, 1);
    float left[6000], right[6000];
    orvek_render(e, left, right, 480, nullptr, 0, 0.0, 120, 2);
    EXPECT_EQ(orvek_playhead(e), 0);
    // 480 frames are 0.02 beat at 120 BPM, so this position is where the previous buffer ended.
    orvek_render(e, left, right, 480, nullptr, 0, 0.02, 120, 2); // as predicted: no jump
    EXPECT_EQ(orvek_playhead(e), 0);
    EXPECT_NE(e->acid.envelopeTarget, 0.0f) << "the acid riff sounds on step 0";
    // The predicted position was 0.04. Beat 2.1 is step 8.4, and this buffer ends at 2.12, before
    // step 9 at 2.25, so no step fires and the playhead goes to -1.
    orvek_render(e, left, right, 480, nullptr, 0, 2.1, 120, 2); // jump between steps
    EXPECT_EQ(orvek_playhead(e), -1);
    EXPECT_EQ(e->acid.envelopeTarget, 0.0f) << "the jump releases the acid voice";
    // This continues from 2.12 and reaches 2.37, which takes in step 9 at beat 2.25.
    orvek_render(e, left, right, 6000, nullptr, 0, 2.12, 120, 2);
    EXPECT_EQ(orvek_playhead(e), 9);
    orvek_render(e, left, right, 480, nullptr, 0, 0.0, 120, 2); // loop back onto a step
    EXPECT_EQ(orvek_playhead(e), 0) << "the step at the new position still fires";
}

// When the engine follows the host, transport 1 keeps it silent although its own play flag is set,
// 2 plays without that flag, and 0 leaves the flag in charge. When it does not follow, the flag
// alone decides, whatever the transport says.
TEST(ClockChoice, TransportAndHostFollowing) {
    struct Case {
        int32_t transport;
        bool follows;
        bool running;
        bool plays;
    };
    const Case cases[] = {
        {1, true, true, false}, {1, false, true, true},  {0, true, true, true},
        {2, true, false, true}, {0, false, false, false}, {2, false, false, false},
    };
    for (const Case& c : cases) {
        EnginePtr engine = makeEngine();
        orvek_set_host_sync(engine.get(), c.follows);
        orvek_set_playing(engine.get(), c.running);
        render(engine.get(), 256, {}, 0, 120, c.transport);
        EXPECT_EQ(orvek_playhead(engine.get()) != -1, c.plays)
            << c.transport << " " << c.follows << " " << c.running;
    }
}

TEST(RenderRobustness, OutputStaysFiniteAndBounded) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double hostValues[][2] = {{nan, 120}, {0, nan}, {inf, 120}, {1e13, 120}, {-1e11, 999}, {3, inf},
                                    {3, 1e9},   {3, 9.99}, {-5.5, 10}, {1e11, 999}};
    for (double rate : {8000.0, 44100.0, 96000.0, 384000.0}) {
        // One engine serves all the host values of a rate, so damage done by one bad position or
        // tempo would carry over into the renders after it.
        EnginePtr engine = makeEngine(rate);
        OrvekEngine* e = engine.get();
        OrvekPattern pattern{};
        for (uint32_t& r : pattern.rows) r = 0xFFFFFFFF;
        pattern.length = 64;
        orvek_apply_pattern(e, 0, &pattern, 240, 2, 75);
        OrvekMix mix = orvek_workspace(e).mix;
        for (float& m : mix.macros) m = 1;
        for (float& fx : mix.effects) fx = 1;
        for (int t = 0; t < 17; ++t) {
            mix.voices[4 * t] = 24;
            mix.voices[4 * t + 3] = 6;
        }
        mix.humanize = 100;
        orvek_set_mix(e, &mix);
        orvek_set_playing(e, 1);
        std::vector<OrvekMIDIEvent> flood;
        // Two events share each frame offset, so offsets run from 0 to 999 and fit only buffers of
        // 1000 frames or more; the one-frame render gets no events. The status bytes cycle through
        // 0x80, 0x90 and 0xA0 over all 16 channels, and both data bytes stay below 128.
        for (uint32_t f = 0; f < 2000; ++f)
            flood.push_back({f / 2, static_cast<uint8_t>(0x80 + (f % 3) * 0x10 + f % 16),
                             static_cast<uint8_t>(f % 128), static_cast<uint8_t>((f * 7) % 128)});
        for (int32_t transport = 0; transport < 4; ++transport) {
            for (const auto& host : hostValues) {
                for (uint32_t frames : {1u, 1000u, 5000u}) {
                    Rendered out = render(e, frames, frames >= 1000 ? flood : std::vector<OrvekMIDIEvent>{},
                                          host[0], host[1], transport);
                    for (uint32_t j = 0; j < frames; ++j) {
                        ASSERT_TRUE(std::isfinite(out.left[j]) && std::isfinite(out.right[j]));
                        ASSERT_LE(std::fabs(out.left[j]), 1.0f);
                        ASSERT_LE(std::fabs(out.right[j]), 1.0f);
                    }
                }
            }
        }
    }
}

TEST(RenderMeters, PeakDecaysToOneOverEInAQuarterSecond) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    e->peak = 0.5f;
    // Nothing plays, so only the decay acts on the preset peak. 12000 frames are 0.25 s at 48000
    // Hz, which leaves 0.5 / e, about 0.184.
    render(e, 12000);
    EXPECT_NEAR(orvek_output_peak(e), 0.5f / std::exp(1.0f), 1e-4);
}

// The meter is read once per buffer: after buffers of every size it agrees with the frame-by-frame
// peak := max(|L|, |R|, peak x decay) over what was rendered, to the last few bits.
TEST(RenderMeters, PeakFollowsTheFrameByFrameFormula) {
    EnginePtr engine = makeEngine(44100);
    OrvekEngine* e = engine.get();
    orvek_set_playing(e, 1);
    const uint32_t sizes[] = {1, 256, 63, 64, 65, 4096, 7, 129, 512};
    float peak = 0;
    for (int pass = 0; pass < 20; ++pass) {
        for (uint32_t frames : sizes) {
            const Rendered out = render(e, frames);
            for (uint32_t j = 0; j < frames; ++j)
                peak = std::max({std::fabs(out.left[j]), std::fabs(out.right[j]), peak * e->peakDecay});
            // The model's peak carries on from buffer to buffer, so an error in one buffer still
            // shows in later ones. The tolerance is relative, which keeps the check strict as the
            // peak falls.
            ASSERT_NEAR(orvek_output_peak(e), peak, peak * 1e-5f) << "pass " << pass << ", " << frames << " frames";
        }
        if (pass == 10) orvek_set_playing(e, 0); // then the peak falls over silence
    }
    EXPECT_GT(peak, 0.0f);
}

TEST(RenderMeters, ZeroFramesChangesNothing) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    orvek_preview(e, 0);
    orvek_set_playing(e, 1);
    // With no frames to write, null output buffers are allowed. The preview request must stay
    // pending as bit 0, and the start must not move the playhead from -1.
    orvek_render(e, nullptr, nullptr, 0, nullptr, 0, 0, 120, 0);
    float l, r;
    orvek_render(e, &l, &r, 0, nullptr, 0, 0, 120, 0);
    EXPECT_EQ(e->previewMask.load(), 1u);
    EXPECT_EQ(orvek_playhead(e), -1);
}

TEST(FirstStrike, PlaysInStereoOnceSwitchedOn) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    Rendered silent = render(e, 4800);
    // The engine must give exact zeros before it is started, not merely a low level.
    for (float s : silent.left) ASSERT_EQ(s, 0.0f);
    orvek_set_playing(e, 1);
    Rendered out = render(e, 48000 * 2);
    double energyLeft = 0, energyRight = 0, difference = 0;
    for (size_t j = 0; j < out.left.size(); ++j) {
        energyLeft += out.left[j] * out.left[j];
        energyRight += out.right[j] * out.right[j];
        difference += std::fabs(out.left[j] - out.right[j]);
    }
    EXPECT_GT(energyLeft, 10.0);
    EXPECT_GT(energyRight, 10.0);
    EXPECT_GT(difference, 1.0) << "panned voices make the channels differ";
}

} // namespace
