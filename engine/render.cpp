// The render cycle: mailboxes, clocks, step timing, MIDI delivery and the per-frame mix.
#include <algorithm>
#include <bit>
#include <cmath>

#include "engine.h"
#include "vector_code.h"

namespace {

constexpr float previewVelocity = 0.91f;
constexpr uint32_t chunkFrames = OrvekDrumVoice::blockFrames;
// Fewer noise layers than this run faster each in its own voice than side by side in the lanes.
constexpr uint32_t minimumNoiseLanes = 2;

// Swing delays odd steps by up to half a step.
double swingOffset(int64_t step, uint32_t swing) { return (step & 1) != 0 ? (static_cast<double>(swing) - 50) * 0.02 : 0; }

// The earliest pad-clock value at which an automatic release is due; UINT64_MAX for none.
uint64_t nextAutoRelease(const OrvekEngine& e) {
    uint64_t next = UINT64_MAX;
    for (uint64_t frame : e.autoRelease)
        if (frame != 0) next = std::min(next, frame);
    return next;
}

// The playback frame at which the take's next note or settings record is due; UINT64_MAX for none.
uint64_t nextTakeEvent(const OrvekEngine& e) {
    const OrvekTakeBuffer& take = *e.playbackBuffer;
    const auto scaled = [&](uint32_t frame) { return static_cast<uint64_t>(std::llround(frame * e.takeRateRatio)); };
    uint64_t next = UINT64_MAX;
    if (e.playbackNoteIndex < take.info.noteCount) next = scaled(take.notes[e.playbackNoteIndex].frame);
    if (e.playbackSettingsIndex < take.info.settingsCount)
        next = std::min(next, scaled(take.settings[e.playbackSettingsIndex].frame));
    return next;
}

// The peak meter over rendered frames: peak := max(|L|, |R|, peak x decay) frame by frame, read only
// after the buffer. Over each run of up to peakRun frames that is the largest of the old peak times
// decay^n and every frame's |L| and |R| times decay^(frames after it), with the powers from a table:
// the meter may differ from the frame-by-frame product in its last bits, the sound does not. The
// values compared are never negative (and the limited output never NaN), so their bits order them.
ORVEK_ALWAYS_INLINE void followPeak(OrvekEngine& e, const float* left, const float* right, uint32_t frames) {
    constexpr uint32_t lanes = 8;
    constexpr uint32_t run = OrvekEngine::peakRun;
    float peak = e.peak;
    for (uint32_t at = 0; at < frames; at += run) {
        const uint32_t n = std::min(frames - at, run);
        const float* l = left + at;
        const float* r = right + at;
        const float* power = e.peakDecayPowers + (run + 1 - n); // power[k]: decay^(n - 1 - k)
        // Silence (every sample +0 or -0) only lets the old peak fall.
        uint32_t bits = 0;
        for (uint32_t k = 0; k < n; ++k) bits |= (std::bit_cast<uint32_t>(l[k]) | std::bit_cast<uint32_t>(r[k])) << 1;
        int32_t best = std::bit_cast<int32_t>(peak * e.peakDecayPowers[run - n]);
        if (bits != 0) {
            const auto magnitude = [&](uint32_t k) {
                const int32_t a = std::bit_cast<int32_t>(l[k]) & 0x7FFFFFFF;
                const int32_t b = std::bit_cast<int32_t>(r[k]) & 0x7FFFFFFF;
                return std::bit_cast<int32_t>(std::bit_cast<float>(a > b ? a : b) * power[k]);
            };
            int32_t lane[lanes] = {};
            uint32_t k = 0;
            for (; k + lanes <= n; k += lanes) {
                for (uint32_t j = 0; j < lanes; ++j) {
                    const int32_t v = magnitude(k + j);
                    lane[j] = v > lane[j] ? v : lane[j];
                }
            }
            for (; k < n; ++k) best = std::max(best, magnitude(k));
            for (int32_t v : lane) best = std::max(best, v);
        }
        peak = std::bit_cast<float>(best);
    }
    e.peak = peak;
}

void updatePeakBaseline(OrvekEngine& e, const float* left, const float* right, uint32_t frames) {
    followPeak(e, left, right, frames);
}
// The same integer operations in eight lanes.
ORVEK_TARGET_AVX2 void updatePeakAvx2(OrvekEngine& e, const float* left, const float* right, uint32_t frames) {
    followPeak(e, left, right, frames);
}

using PeakKernel = void (*)(OrvekEngine&, const float*, const float*, uint32_t);
const PeakKernel updatePeak = avx2OrBaseline<PeakKernel>(updatePeakAvx2, updatePeakBaseline);

// The drum voices over frames in which no drum voice is triggered or changed, at most chunkFrames of
// them: each voice renders its block and is summed, gained and panned, in voice order into left and
// right. The gains and pans read here only change between render calls or at take playback events,
// which end drum runs.
void renderDrums(OrvekEngine& e, float* mixLeft, float* mixRight, uint32_t frames) {
    std::fill_n(mixLeft, frames, 0.0f);
    std::fill_n(mixRight, frames, 0.0f);
    // The layers of all sounding voices first, side by side, the noise layers and the oscillator
    // layers of each type in their own groups; then each voice in order.
    constexpr uint8_t ownLayer = 4; // rendered by its voice
    OrvekDrumVoice* sounding[OrvekEngine::drumVoiceCount];
    uint32_t soundingCount = 0;
    OrvekDrumVoice* groupVoices[4][3 * OrvekEngine::drumVoiceCount];
    uint8_t groupLayers[4][3 * OrvekEngine::drumVoiceCount];
    uint32_t groupCount[4] = {};
    // For each sounding voice and layer: its group and its place in it.
    uint8_t groupOf[OrvekEngine::drumVoiceCount][3];
    uint16_t placeOf[OrvekEngine::drumVoiceCount][3];
    for (OrvekDrumVoice& voice : e.drumVoices) {
        if (voice.track == -1) continue;
        const uint32_t v = soundingCount;
        sounding[soundingCount++] = &voice;
        for (uint8_t l = 0; l < 3; ++l) {
            const int32_t type = voice.layers[l].type;
            groupOf[v][l] = ownLayer;
            if (type < 1 || type > 5 || (type <= 3 && e.exactReference)) continue;
            const uint32_t group = type >= 4 ? 0 : static_cast<uint32_t>(type);
            groupOf[v][l] = static_cast<uint8_t>(group);
            placeOf[v][l] = static_cast<uint16_t>(groupCount[group]);
            groupVoices[group][groupCount[group]] = &voice;
            groupLayers[group][groupCount[group]++] = l;
        }
    }
    // A few noise layers alone do not fill the lanes; then each voice renders its own (the noise is
    // the same either way). The oscillator layers always run side by side, since their samples
    // there may differ in a last bit from the voice's own render: which of the two renders a layer
    // must not depend on where runs start.
    if (groupCount[0] < minimumNoiseLanes) groupCount[0] = 0;
    uint32_t firstRow[4];
    uint32_t row = 0;
    for (uint32_t g = 0; g < 4; ++g) {
        firstRow[g] = row;
        const uint32_t lanes = g == 0 ? orvek::NoiseLanes::lanes : orvek::OscillatorLanes::lanes;
        row += (groupCount[g] + lanes - 1) / lanes * lanes;
    }
    if (groupCount[0] != 0)
        orvek::NoiseLanes::render(groupVoices[0], groupLayers[0], groupCount[0], frames, e.layerOut, e.layerStart);
    for (int32_t type = 1; type <= 3; ++type) {
        orvek::OscillatorLanes::render(type, groupVoices[type], groupLayers[type], groupCount[type], frames,
                                       e.layerOut + firstRow[type], e.layerStart + firstRow[type]);
    }

    for (uint32_t v = 0; v < soundingCount; ++v) {
        OrvekDrumVoice& voice = *sounding[v];
        const int32_t track = voice.track;
        const float pan = std::clamp(voice.pan + e.snapshot.mix.voices[4 * track + 1], -1.0f, 1.0f);
        const float gain = e.gains[track];
        OrvekDrumVoice::LayerRun run;
        for (uint32_t l = 0; l < 3; ++l) {
            const uint32_t g = groupOf[v][l];
            if (g == ownLayer || placeOf[v][l] >= groupCount[g]) continue;
            const uint32_t r = firstRow[g] + placeOf[v][l];
            run.out[l] = e.layerOut[r];
            run.start[l] = &e.layerStart[r];
        }
        voice.mixWithLayers(mixLeft, mixRight, gain, pan, frames, run);
    }
}

// Frames in which nothing but the drums (rendered ahead into mixLeft and mixRight) is triggered,
// released or changed, at most chunkFrames of them: the sample players and the acid voice frame by
// frame, then the master bus, in place. Per frame this is the same arithmetic in the same order as one
// voice tick after the other; the mix read here (gains, pans, bus) may only change between chunks.
void renderChunk(OrvekEngine& e, const float* mixLeft, const float* mixRight, float* left, float* right,
                 uint32_t frames, bool takePlaying) {
    std::copy_n(mixLeft, frames, left);
    std::copy_n(mixRight, frames, right);

    // Nothing starts a sample voice inside a chunk, so players without voices stay silent throughout.
    const bool livePads = e.currentBank != nullptr && e.livePlayer.sounding();
    const bool takePads = takePlaying || e.takePlayer.sounding();
    if (livePads) e.livePlayer.mixBlock(left, right, frames);
    if (takePads) e.takePlayer.mixBlock(left, right, frames);

    // The acid pan is not clamped; take playback may change it between chunks.
    e.masterBusBlock(left, right, e.snapshot.mix.voices[4 * ORVEK_ACID_TRACK + 1], frames);
    updatePeak(e, left, right, frames);
}

// True when nothing sounds until the next trigger: no drum voice, no sample voice, a silent acid voice.
bool quiet(const OrvekEngine& e) {
    if (e.livePlayer.sounding() || e.takePlayer.sounding()) return false;
    if (e.acid.envelopeTarget != 0 || !(e.acid.envelope < 0.0001f)) return false;
    for (const OrvekDrumVoice& voice : e.drumVoices)
        if (voice.track != -1) return false;
    return true;
}

// Any number of quiet frames: what renderChunk gives for them, without running the idle voices.
void renderQuiet(OrvekEngine& e, float* left, float* right, uint32_t frames) {
    // A silent acid voice only counts its gate down.
    if (e.acid.gate > 0) e.acid.gate = e.acid.gate > static_cast<int32_t>(frames) ? e.acid.gate - static_cast<int32_t>(frames) : 0;
    e.masterBusSilence(left, right, e.snapshot.mix.voices[4 * ORVEK_ACID_TRACK + 1], frames);
    updatePeak(e, left, right, frames);
}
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

    // The control work runs frame by frame; the sound is rendered in chunks up to the next frame at
    // which something is triggered, released or changed (`flush`), so the voices see every change at
    // the frame it happens. The drums are rendered ahead in runs that end only where something may
    // trigger or change a drum voice (`drumHorizon`), so that events for the rest do not cut them.
    uint32_t rendered = 0;
    uint32_t drumFrom = 0; // the drum run held in drumLeft and drumRight covers [drumFrom, drumTo)
    uint32_t drumTo = 0;
    uint32_t nextEvent = 0;
    double internalStepDue = 0;
    // The first frame from `from` on at which a step or a MIDI event may trigger a drum voice; during
    // take playback, whose records may change anything, `from` itself.
    const auto drumHorizon = [&](uint32_t from) {
        if (playbackActive) return from;
        uint32_t next = frames;
        if (hostSync) {
            if (hostStepFrame >= static_cast<int64_t>(from) && hostStepFrame < static_cast<int64_t>(next))
                next = static_cast<uint32_t>(hostStepFrame);
        } else if (internalClock) {
            // frameCounter belongs to frame `from`, where the current flush ends.
            const double wait = internalStepDue - frameCounter;
            next = std::min<uint64_t>(next, from + (wait <= 0 ? 0 : wait < frames ? static_cast<uint64_t>(wait) : frames));
        }
        if (!takePlaying) {
            for (uint32_t k = nextEvent; k < eventCount; ++k) {
                if (events[k].frame >= next) break; // later events are handled at their frame or after
                if (mayTriggerDrum(events[k])) {
                    next = std::max(events[k].frame, from);
                    break;
                }
            }
        }
        return next;
    };
    const auto flush = [&](uint32_t end) {
        while (rendered < end) {
            if (rendered == drumTo) {
                if (quiet(*this)) {
                    renderQuiet(*this, left + rendered, right + rendered, end - rendered);
                    rendered = drumFrom = drumTo = end;
                    break;
                }
                const uint32_t until = std::max(drumHorizon(end), end);
                drumFrom = rendered;
                drumTo = rendered + std::min(until - rendered, chunkFrames);
                renderDrums(*this, drumLeft, drumRight, drumTo - drumFrom);
            }
            const uint32_t n = std::min(end, drumTo) - rendered;
            renderChunk(*this, drumLeft + (rendered - drumFrom), drumRight + (rendered - drumFrom), left + rendered,
                        right + rendered, n, takePlaying);
            rendered += n;
        }
    };

    uint64_t autoReleaseAt = currentBank != nullptr ? nextAutoRelease(*this) : UINT64_MAX;
    uint64_t takeEventAt = playbackActive ? nextTakeEvent(*this) : UINT64_MAX;
    internalStepDue = internalClock ? std::round(nextStepTime + swingOffset(stepCounter, swing) * framesPerStep) : 0;
    // The first frame from j on at which a step, a MIDI event or an automatic release may be due (at
    // most `frames`). The frames before it only advance the counters.
    const auto nextControlFrame = [&](uint32_t j) {
        uint64_t next = frames;
        if (nextEvent < eventCount) next = std::min<uint64_t>(next, std::max(events[nextEvent].frame, j));
        if (hostSync) {
            if (hostStepFrame >= static_cast<int64_t>(j)) next = std::min<uint64_t>(next, static_cast<uint64_t>(hostStepFrame));
        } else if (internalClock) {
            // Both are whole numbers of frames: the step is due once the counter reaches it.
            const double wait = internalStepDue - frameCounter;
            next = std::min<uint64_t>(next, j + (wait <= 0 ? 0 : wait < frames ? static_cast<uint64_t>(wait) : frames));
        }
        if (autoReleaseAt != UINT64_MAX)
            next = std::min<uint64_t>(next, j + (autoReleaseAt <= padClock ? 0 : std::min<uint64_t>(autoReleaseAt - padClock, frames)));
        return static_cast<uint32_t>(next);
    };
    for (uint32_t j = 0; j < frames; ++j) {
        // Take playback and recording count every frame; otherwise quiet frames are skipped at once.
        if (!playbackActive && !recording) {
            const uint32_t quietUntil = nextControlFrame(j);
            if (quietUntil > j) {
                if (internalClock) frameCounter += quietUntil - j;
                padClock += quietUntil - j;
                j = quietUntil;
                if (j == frames) break;
            }
        }
        bool acted = false;
        if (playbackActive) {
            if (playbackFrame < playbackLength) {
                // One frame early, so that a rounding difference can only cost a chunk boundary.
                if (playbackFrame + 1 >= takeEventAt) {
                    flush(j);
                    playTakeFrame();
                    takeEventAt = nextTakeEvent(*this);
                    acted = true;
                } else {
                    ++playbackFrame;
                }
            } else {
                flush(j);
                endTakePlayback();
                acted = true;
            }
        }
        if (padClock >= autoReleaseAt) {
            flush(j);
            serveAutoReleases();
            acted = true;
        }

        if (hostSync) {
            if (static_cast<int64_t>(j) == hostStepFrame) {
                flush(j);
                fireStep(hostStep, framesPerStep);
                ++hostStep;
                hostStepFrame = std::llround(
                    (static_cast<double>(hostStep) + swingOffset(hostStep, swing) - stepPosition) * framesPerStep);
                acted = true;
            }
        } else if (internalClock) {
            if (frameCounter >= internalStepDue) {
                flush(j);
                fireStep(stepCounter, framesPerStep);
                ++stepCounter;
                nextStepTime += framesPerStep;
                internalStepDue = std::round(nextStepTime + swingOffset(stepCounter, swing) * framesPerStep);
                acted = true;
            }
        }

        while (nextEvent < eventCount && events[nextEvent].frame <= j) {
            if (!takePlaying) {
                flush(j);
                handleMIDIEvent(events[nextEvent]);
                acted = true;
            }
            ++nextEvent;
        }
        if (acted && currentBank != nullptr) autoReleaseAt = nextAutoRelease(*this);

        if (internalClock) frameCounter += 1;
        if (recording) countRecordedFrame();
        ++padClock;
    }
    flush(frames);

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
