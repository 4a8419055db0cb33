// Engine creation, preparation, the mutex-guarded workspace setters and the render snapshot.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine.h"

namespace {

constexpr float defaultMacros[4] = {0.5f, 0.5f, 0.0f, 0.5f};

uint32_t clampTempo(uint32_t bpm) { return std::clamp<uint32_t>(bpm, 40, 240); }

// Lengths other than 32 and 64 become 16 and are not rounded to the nearest: 48 gives 16, and so
// does the 0 of a zeroed pattern.
uint32_t normalizedLength(uint32_t length) { return length == 64 || length == 32 ? length : 16; }

// NaN has to be caught before the clamp, which would pass it through. An infinity also takes the
// fallback, not the nearer bound.
float finiteOr(float value, float fallback, float low, float high) {
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

// Runs a workspace change under the mutex and publishes the result.
template <typename Change> void edit(OrvekEngine* engine, Change change) {
    // Held until the publish is done, so that two setters never write the snapshot at once. The
    // mutex is not recursive: a change must not call another setter.
    std::lock_guard lock(engine->mutex);
    change(engine->workspace);
    engine->publishSnapshot();
}

} // namespace

// Each track owns four consecutive floats, and the fourth is a level in decibels (see
// updateGains). Non-finite values fall back to those of orvekDefaultMix.
void orvekSanitizeMix(OrvekMix& mix) {
    for (int t = 0; t < ORVEK_TRACKS; ++t) {
        float* v = &mix.voices[4 * t];
        v[0] = finiteOr(v[0], 0, -24, 24);
        v[1] = finiteOr(v[1], 0, -1, 1);
        v[2] = finiteOr(v[2], 1, 0.25f, 2);
        v[3] = finiteOr(v[3], 0, -24, 6);
    }
    for (int m = 0; m < 4; ++m) mix.macros[m] = finiteOr(mix.macros[m], defaultMacros[m], 0, 1);
    for (float& effect : mix.effects) effect = std::isfinite(effect) && effect > 0 ? std::min(effect, 1.0f) : 0;
    // Keeps bits 0 to 16, one per track. A stray higher solo bit would make solo non-zero and so
    // silence every track in updateGains.
    mix.muted &= 0x1FFFF;
    mix.solo &= 0x1FFFF;
    mix.swing = std::clamp<uint32_t>(mix.swing, 50, 75);
    mix.humanize = std::min<uint32_t>(mix.humanize, 100);
}

OrvekMix orvekDefaultMix() {
    OrvekMix mix{};
    for (int t = 0; t < ORVEK_TRACKS; ++t) mix.voices[4 * t + 2] = 1;
    std::copy(std::begin(defaultMacros), std::end(defaultMacros), mix.macros);
    mix.swing = 50;
    return mix;
}

// The current rows are only a copy of the selected pattern's first page. Setters therefore write
// to the pattern; a row written to workspace.current alone is lost at the next publish.
void OrvekEngine::rederiveCurrentRows() {
    std::copy_n(workspace.patterns[workspace.slot].rows, ORVEK_TRACKS, workspace.current.rows);
}

// Call with the mutex held. The sequence is odd while the words are being replaced and even once
// they are whole, for example 2, 3, 4 over one publish.
void OrvekEngine::publishSnapshot() {
    rederiveCurrentRows();
    OrvekRenderSnapshot next{workspace.current, workspace.patterns[workspace.slot], workspace.mix, {}};
    std::copy_n(sampleRows[workspace.slot], 32, next.sampleRows);
    uint32_t words[snapshotWords];
    std::memcpy(words, &next, sizeof words);
    sequence.fetch_add(1, std::memory_order_acq_rel);
    // Release order here pairs with the acquire loads in readSnapshot: a reader that picks up a
    // new word also sees the odd sequence, or a later one, when it checks again, and drops its
    // copy.
    for (uint32_t i = 0; i < snapshotWords; ++i) published[i].exchange(words[i], std::memory_order_acq_rel);
    sequence.fetch_add(1, std::memory_order_acq_rel);
}

// Never waits for a writer: during a publish, or when nothing has changed, the previous snapshot
// stays in use and a later call tries again.
void OrvekEngine::readSnapshot() {
    const uint32_t seen = sequence.load(std::memory_order_acquire);
    if ((seen & 1) != 0 || seen == lastSequence) return;
    uint32_t words[snapshotWords];
    for (uint32_t i = 0; i < snapshotWords; ++i) words[i] = published[i].load(std::memory_order_acquire);
    if (sequence.load(std::memory_order_acquire) != seen) return; // torn by a concurrent publish
    std::memcpy(&snapshot, words, sizeof words);
    // Set only after a whole copy is accepted, so a torn read is retried. The gains depend on the
    // new mix and must follow it.
    lastSequence = seen;
    updateGains();
}

void OrvekEngine::init() {
    livePlayer.prepare(48000);
    takePlayer.prepare(48000);
    master.reset();
    const OrvekFactoryGroove* groove = orvek_factory_groove(0, 0);
    if (groove != nullptr) workspace.current = groove->state;
    // Must come before publishSnapshot, which copies the selected pattern's rows back over the
    // current ones and would otherwise wipe the groove with zeros.
    std::copy_n(workspace.current.rows, ORVEK_TRACKS, workspace.patterns[0].rows);
    for (OrvekPattern& pattern : workspace.patterns) pattern.length = 16;
    workspace.mix = orvekDefaultMix();
    std::lock_guard lock(mutex);
    publishSnapshot();
    readSnapshot();
}

// Banks can be waiting in the mailbox, in use, or on either of two lists, and all four places are
// emptied. This touches render-private fields, so no render may be running.
void OrvekEngine::freeAll() {
    OrvekSampleBank* banks[] = {pendingBank.exchange(nullptr), currentBank, nullptr};
    currentBank = nullptr;
    for (OrvekSampleBank* bank : banks) freeBank(bank);
    for (OrvekSampleBank* list : {retireList, freeList.exchange(nullptr)}) {
        while (list != nullptr) {
            // The link is read first because the node is gone after freeBank.
            OrvekSampleBank* next = list->next;
            freeBank(list);
            list = next;
        }
    }
    retireList = nullptr;
    playbackPads.clear();
    OrvekTakeBuffer::release(takeBuffer);
    OrvekTakeBuffer::release(playbackBuffer);
    takeBuffer = playbackBuffer = nullptr;
}

// Depends on both sampleRate and snapshot.mix. At 48000 Hz the 2000 Hz coefficient is 1 -
// exp(-0.2618), about 0.230, and the peak falls by a factor of e in a quarter of a second.
void OrvekEngine::updateGains() {
    constexpr double twoPi = 6.283185307179586;
    toneCoefficient = static_cast<float>(1 - std::exp(-twoPi * 2000 / sampleRate));
    filterCoefficient = static_cast<float>(1 - std::exp(-twoPi * 1100 / sampleRate));
    peakDecay = static_cast<float>(std::exp(-1 / (0.25 * sampleRate)));
    for (uint32_t i = 0; i <= peakRun; ++i)
        peakDecayPowers[i] = static_cast<float>(std::pow(double(peakDecay), peakRun - i));
    const OrvekMix& mix = snapshot.mix;
    for (uint32_t t = 0; t < ORVEK_TRACKS; ++t) {
        const uint32_t bit = 1u << t;
        // Mute wins over solo: with the same single track muted and soloed, every gain is 0. With
        // no solo bits, each unmuted track sounds.
        if ((mix.muted & bit) != 0 || (mix.solo != 0 && (mix.solo & bit) == 0)) {
            gains[t] = 0;
        } else {
            // Decibels to linear amplitude: 0 gives 1, -6 about 0.501 and 6 about 1.995.
            gains[t] = static_cast<float>(std::pow(10.0, mix.voices[4 * t + 3] / 20.0));
        }
    }
}

// The players are prepared from sampleRate, so set it before calling. Banks, takes and the
// mailboxes are left alone.
void OrvekEngine::resetVoices() {
    for (OrvekDrumVoice& voice : drumVoices) voice = OrvekDrumVoice{};
    acid = OrvekAcidVoice{};
    heldNote = -1;
    livePlayer.prepare(sampleRate);
    takePlayer.prepare(sampleRate);
    std::fill(std::begin(gateHeld), std::end(gateHeld), false);
    std::fill(std::begin(autoRelease), std::end(autoRelease), 0);
    soundingPads.store(0, std::memory_order_relaxed);
    padClock = 0;
    internalRan = hostRan = false;
    voiceCounter = 0;
    std::fill(std::begin(hitCounters), std::end(hitCounters), 0);
    // Makes the next readSnapshot take the published words again even if no setter ran, which also
    // recomputes the coefficients for a new sample rate.
    lastSequence = 0;
    master.reset();
    peak = 0;
    outputPeak.store(0, std::memory_order_relaxed);
    runningTempo.store(0, std::memory_order_relaxed);
    playhead.store(-1, std::memory_order_relaxed);
}

extern "C" {

OrvekEngine* orvek_create(void) {
    OrvekEngine* engine = new (std::nothrow) OrvekEngine();
    if (engine != nullptr) engine->init();
    return engine;
}

void orvek_destroy(OrvekEngine* engine) {
    if (engine == nullptr) return;
    // The engine holds its banks and take buffers by raw pointer and has no destructor to release
    // them, so this has to precede the delete.
    engine->freeAll();
    delete engine;
}

// Ends a running recording or playback before resetting. It changes render-private state without a
// lock, so it must not overlap a render call.
void orvek_prepare(OrvekEngine* engine, double sampleRate) {
    if (engine == nullptr) return;
    if (engine->recording) {
        // The length is stored before the release store of the state, so a thread that acquires
        // FINISHED also sees the final frame count.
        engine->takeBuffer->info.frames = engine->recordedFrames;
        engine->recording = false;
        engine->recordState.store(ORVEK_RECORD_FINISHED, std::memory_order_release);
    }
    if (engine->playbackState.load(std::memory_order_acquire) != ORVEK_PLAYBACK_IDLE) {
        engine->acid.envelopeTarget = 0;
        engine->heldNote = -1;
        engine->playbackActive = false;
        engine->takePlayer.releaseAll();
        engine->lastSequence = 0;
        // Stored last: calling threads may write the playback pads once this reads idle, so
        // playback must already be shut down.
        engine->playbackState.store(ORVEK_PLAYBACK_IDLE, std::memory_order_release);
    }
    // An unusable rate is replaced, not clamped: 4000 gives 48000, not 8000. NaN and infinities do
    // the same.
    engine->sampleRate = std::isfinite(sampleRate) && sampleRate >= 8000 && sampleRate <= 384000 ? sampleRate : 48000;
    engine->resetVoices();
}

OrvekWorkspace orvek_workspace(OrvekEngine* engine) {
    std::lock_guard lock(engine->mutex);
    return engine->workspace;
}

OrvekState orvek_state(OrvekEngine* engine) {
    std::lock_guard lock(engine->mutex);
    return engine->workspace.current;
}

void orvek_restore_workspace(OrvekEngine* engine, const OrvekWorkspace* source) {
    if (source == nullptr) return;
    edit(engine, [&](OrvekWorkspace& w) {
        w = *source;
        w.current.kit = std::min<uint32_t>(w.current.kit, 2);
        w.current.tempo = clampTempo(w.current.tempo);
        w.current.followsHost = w.current.followsHost != 0 ? 1 : 0;
        // Must be in range before edit publishes, as publishSnapshot indexes the patterns and
        // sample rows with it.
        w.slot = std::min<uint32_t>(w.slot, 3);
        for (OrvekPattern& pattern : w.patterns) pattern.length = normalizedLength(pattern.length);
        orvekSanitizeMix(w.mix);
    });
}

// Replaces only the first page of the selected slot, with kit, tempo and host sync. Its other
// pages, its length and the mix stay.
void orvek_restore(OrvekEngine* engine, const OrvekState* state) {
    if (state == nullptr) return;
    edit(engine, [&](OrvekWorkspace& w) {
        std::copy_n(state->rows, ORVEK_TRACKS, w.patterns[w.slot].rows);
        w.current.kit = std::min<uint32_t>(state->kit, 2);
        w.current.tempo = clampTempo(state->tempo);
        w.current.followsHost = state->followsHost != 0 ? 1 : 0;
    });
}

void orvek_select_slot(OrvekEngine* engine, uint32_t slot) {
    if (slot >= ORVEK_SLOTS) return;
    edit(engine, [&](OrvekWorkspace& w) { w.slot = slot; });
}

// The slot need not be the selected one, yet tempo, kit and swing apply at once. A kit outside 0
// to 2 is ignored, while swing is clamped unless negative: 90 gives 75, -1 keeps the old value.
void orvek_apply_pattern(OrvekEngine* engine, uint32_t slot, const OrvekPattern* pattern, uint32_t tempo,
                         int32_t kit, int32_t swing) {
    if (slot >= ORVEK_SLOTS || pattern == nullptr) return;
    edit(engine, [&](OrvekWorkspace& w) {
        std::copy(std::begin(pattern->rows), std::end(pattern->rows), w.patterns[slot].rows);
        w.patterns[slot].length = normalizedLength(pattern->length);
        w.current.tempo = clampTempo(tempo);
        if (kit >= 0 && kit <= 2) w.current.kit = static_cast<uint32_t>(kit);
        if (swing >= 0) w.mix.swing = std::clamp<uint32_t>(static_cast<uint32_t>(swing), 50, 75);
    });
}

void orvek_set_slot(OrvekEngine* engine, uint32_t slot, const OrvekPattern* pattern, uint32_t tempo) {
    orvek_apply_pattern(engine, slot, pattern, tempo, -1, -1);
}

void orvek_set_page_track(OrvekEngine* engine, uint32_t page, uint32_t track, uint32_t row) {
    if (page >= ORVEK_PAGES || track >= ORVEK_TRACKS) return;
    // Pages lie one after another, 17 rows each: page 1, track 3 is row 20.
    edit(engine, [&](OrvekWorkspace& w) { w.patterns[w.slot].rows[page * ORVEK_TRACKS + track] = row; });
}

void orvek_set_track(OrvekEngine* engine, uint32_t track, uint32_t row) { orvek_set_page_track(engine, 0, track, row); }

void orvek_set_pattern(OrvekEngine* engine, const uint32_t rows[17], uint32_t tempo) {
    if (rows == nullptr) return;
    edit(engine, [&](OrvekWorkspace& w) {
        std::copy_n(rows, ORVEK_TRACKS, w.patterns[w.slot].rows);
        w.current.tempo = clampTempo(tempo);
    });
}

void orvek_set_kit(OrvekEngine* engine, uint32_t kit) {
    edit(engine, [&](OrvekWorkspace& w) { w.current.kit = std::min<uint32_t>(kit, 2); });
}

void orvek_set_mix(OrvekEngine* engine, const OrvekMix* mix) {
    if (mix == nullptr) return;
    edit(engine, [&](OrvekWorkspace& w) {
        w.mix = *mix;
        orvekSanitizeMix(w.mix);
    });
}

void orvek_set_tempo(OrvekEngine* engine, uint32_t bpm) {
    edit(engine, [&](OrvekWorkspace& w) { w.current.tempo = clampTempo(bpm); });
}

void orvek_set_host_sync(OrvekEngine* engine, int32_t on) {
    edit(engine, [&](OrvekWorkspace& w) { w.current.followsHost = on != 0 ? 1 : 0; });
}

void orvek_set_playing(OrvekEngine* engine, int32_t on) {
    engine->runFlag.store(on != 0 ? 1 : 0, std::memory_order_relaxed);
}

void orvek_preview(OrvekEngine* engine, uint32_t track) {
    if (track >= ORVEK_TRACKS) return;
    // Requests gather as bits until the render thread takes them, so repeated previews of one
    // track before then merge into one. The check above also keeps the shift within the word.
    engine->previewMask.fetch_or(1u << track, std::memory_order_acq_rel);
}

int32_t orvek_playhead(OrvekEngine* engine) { return engine->playhead.load(std::memory_order_relaxed); }

float orvek_output_peak(OrvekEngine* engine) { return engine->outputPeak.load(std::memory_order_relaxed); }

int32_t orvek_running_tempo(OrvekEngine* engine) { return engine->runningTempo.load(std::memory_order_relaxed); }

} // extern "C"
