// The render cycle: mailboxes, clocks, step timing, MIDI delivery and the per-frame mix.
#include <algorithm>
#include <cmath>

#include "engine.h"

namespace {

constexpr float previewVelocity = 0.91f;

// Swing delays odd steps by up to half a step.
double swingOffset(int64_t step, uint32_t swing) { return (step & 1) != 0 ? (static_cast<double>(swing) - 50) * 0.02 : 0; }

} // namespace

void OrvekEngine::render(float* left, float* right, uint32_t frames, const OrvekMIDIEvent* events,
                         uint32_t eventCount, double beatPosition, double hostTempo, int32_t transport) {
    if (frames == 0) return;
    if (events == nullptr) eventCount = 0;

    controlTakePlayback();
    const bool takePlaying = playbackActive;
    if (!takePlaying) readSnapshot();

    const bool followsHost = snapshot.state.followsHost == 1;
    const bool hostSync = transport == 2 && followsHost && !takePlaying && std::isfinite(beatPosition) &&
                          std::fabs(beatPosition) < 1e12 && std::isfinite(hostTempo) && hostTempo >= 10 &&
                          hostTempo <= 999;
    const bool internalClock =
        runFlag.load(std::memory_order_relaxed) != 0 && !takePlaying && !(transport != 0 && followsHost);
    const double tempo = hostSync ? hostTempo : static_cast<double>(snapshot.state.tempo);

    controlTakeCapture(tempo);
    swapSampleBank();
    const bool stopAllFired = stopAll.exchange(0, std::memory_order_acq_rel) != 0;
    if (stopAllFired) releaseAllPads();
    servePadRequests(takePlaying, stopAllFired);

    const uint32_t previews = previewMask.exchange(0, std::memory_order_acq_rel);
    if (!takePlaying) {
        for (uint32_t t = 0; t < ORVEK_TRACKS; ++t) {
            if ((previews >> t) & 1) triggerTrack(t, previewVelocity);
        }
    }

    const bool hostJump = hostSync && hostRan && std::fabs(predictedBeat - beatPosition) > 0.015;
    if ((!hostSync && !internalClock) || hostJump) {
        playhead.store(-1, std::memory_order_relaxed);
        if (internalRan || hostRan) {
            releaseAllPads();
            if (heldNote < 0) acidRelease();
        }
    }
    if (internalClock && !internalRan) {
        frameCounter = 0;
        nextStepTime = 0;
        stepCounter = 0;
    }
    internalRan = internalClock;
    hostRan = hostSync;

    const double framesPerStep = sampleRate * 15 / tempo;
    const uint32_t swing = snapshot.mix.swing;

    // Host clock: the first step whose swung start lies more than half a frame ahead of the buffer start.
    int64_t hostStep = 0;
    int64_t hostStepFrame = -1;
    const double stepPosition = 4 * beatPosition;
    if (hostSync) {
        hostStep = static_cast<int64_t>(std::floor(stepPosition));
        while ((static_cast<double>(hostStep) + swingOffset(hostStep, swing) - stepPosition) * framesPerStep <= -0.5) {
            ++hostStep;
        }
        hostStepFrame = std::llround((static_cast<double>(hostStep) + swingOffset(hostStep, swing) - stepPosition) *
                                     framesPerStep);
        runningTempo.store(static_cast<int32_t>(std::lround(hostTempo)), std::memory_order_relaxed);
        predictedBeat = beatPosition + frames / (4 * framesPerStep);
    } else {
        runningTempo.store(0, std::memory_order_relaxed);
    }

    const float acidPan = snapshot.mix.voices[4 * ORVEK_ACID_TRACK + 1];
    uint32_t nextEvent = 0;
    for (uint32_t j = 0; j < frames; ++j) {
        if (playbackActive) {
            if (playbackFrame < playbackLength) {
                playTakeFrame();
            } else {
                endTakePlayback();
            }
        }
        serveAutoReleases();

        if (hostSync) {
            if (static_cast<int64_t>(j) == hostStepFrame) {
                fireStep(hostStep, framesPerStep);
                ++hostStep;
                hostStepFrame = std::llround(
                    (static_cast<double>(hostStep) + swingOffset(hostStep, swing) - stepPosition) * framesPerStep);
            }
        } else if (internalClock) {
            const double due = std::round(nextStepTime + swingOffset(stepCounter, swing) * framesPerStep);
            if (frameCounter >= due) {
                fireStep(stepCounter, framesPerStep);
                ++stepCounter;
                nextStepTime += framesPerStep;
            }
        }

        while (nextEvent < eventCount && events[nextEvent].frame <= j) {
            if (!takePlaying) handleMIDIEvent(events[nextEvent]);
            ++nextEvent;
        }

        if (internalClock) frameCounter += 1;
        countRecordedFrame();

        float acidSample = acid.tick(sampleRate);
        float mixLeft = 0;
        float mixRight = 0;
        for (OrvekDrumVoice& voice : drumVoices) {
            const int32_t track = voice.track;
            if (track == -1) continue;
            const float pan = std::clamp(voice.pan + snapshot.mix.voices[4 * track + 1], -1.0f, 1.0f);
            const float sample = voice.tick() * gains[track];
            mixLeft += sample * (1 - pan);
            mixRight += sample * (1 + pan);
        }
        if (currentBank != nullptr) livePlayer.mixFrame(mixLeft, mixRight);
        if (takePlaying || takePlayer.activeVoiceCount() > 0) takePlayer.mixFrame(mixLeft, mixRight);
        ++padClock;

        acidSample *= gains[ORVEK_ACID_TRACK];
        masterBus(mixLeft, mixRight, (1 - acidPan) * acidSample, (1 + acidPan) * acidSample);
        left[j] = mixLeft;
        right[j] = mixRight;
        peak = std::max({std::fabs(mixLeft), std::fabs(mixRight), peak * peakDecay});
    }

    outputPeak.store(peak, std::memory_order_relaxed);
    soundingPads.store(livePlayer.activePads(), std::memory_order_relaxed);
    settleTakePlayback();
}

extern "C" void orvek_render(OrvekEngine* engine, float* left, float* right, uint32_t frames,
                             const OrvekMIDIEvent* events, uint32_t eventCount, double beatPosition, double hostTempo,
                             int32_t transport) {
    if (engine == nullptr || left == nullptr || right == nullptr) return;
    engine->render(left, right, frames, events, eventCount, beatPosition, hostTempo, transport);
}
