// Take playback: validation on the calling thread, the playback state machine and per-frame playback.
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "engine.h"

namespace {

// The limits are in seconds and get multiplied by the take's own sample rate. At 48000, a take may
// hold 1800 * 48000 = 86,400,000 frames and a gate 20 * 48000 = 960,000.
constexpr double maxTakeSeconds = 1800;
constexpr double maxGateSeconds = 20;
constexpr uint32_t maxTakePads = 1024;

// Binary search by token, so the list must be sorted the way preparePads leaves it. Returns null
// for a token that is not listed; a pointer it returns refers to an element inside the vector and
// ends with it.
const OrvekBankPad* findPad(const std::vector<OrvekBankPad>& pads, uint32_t token) {
    auto it = std::lower_bound(pads.begin(), pads.end(), token,
                               [](const OrvekBankPad& pad, uint32_t value) { return pad.token < value; });
    return it != pads.end() && it->token == token ? &*it : nullptr;
}

// controlTakePlayback divides by this rate and the limits multiply by it, so zero, NaN and
// infinity must be stopped here.
bool validRate(double rate) { return std::isfinite(rate) && rate >= 8000 && rate <= 384000; }

// Builds the sorted pad list; false when a pad is refused or memory is short.
bool preparePads(const OrvekSamplePad* pads, uint32_t padCount, std::vector<OrvekBankPad>& list) {
    try {
        // Reserving the full count means emplace_back never has to grow the list, which keeps the
        // list's own allocation inside this try.
        list.reserve(padCount);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (uint32_t i = 0; i < padCount; ++i) {
        const OrvekSamplePad& pad = pads[i];
        if (pad.token == 0)
            return false;
        OrvekBankPad& prepared = list.emplace_back();
        if (pad.asset != nullptr) {
            prepared.prepare(pad);
            // The token must survive prepare() unchanged, because the sort, the duplicate check
            // and findPad all read the list's copy of it.
            if (!prepared.prepared.valid || prepared.token != pad.token)
                return false;
        } else {
            // Kept as a silent pad so that its starts still validate.
            prepared.token = pad.token;
            prepared.gated = pad.gated != 0;
        }
    }
    std::sort(list.begin(), list.end(),
              [](const OrvekBankPad& a, const OrvekBankPad& b) { return a.token < b.token; });
    // Equal tokens are neighbours after the sort, so one pass finds duplicates: 7, 3, 7 becomes 3,
    // 7, 7 and is refused. A duplicate would leave findPad with two candidates for one token.
    for (std::size_t i = 1; i < list.size(); ++i)
        if (list[i].token == list[i - 1].token)
            return false;
    return true;
}

// Frames may repeat but must not go back: playTakeFrame walks the notes once and stops at the
// first that is not yet due, so an earlier frame further down the list would play late.
bool validNotes(const OrvekTakeNote* notes, const OrvekTakeInfo& info, const std::vector<OrvekBankPad>& pads) {
    const double maxGate = maxGateSeconds * info.sampleRate;
    for (uint32_t i = 0; i < info.noteCount; ++i) {
        const OrvekTakeNote& note = notes[i];
        if (note.frame >= info.frames || (i > 0 && note.frame < notes[i - 1].frame))
            return false;
        // Kinds above ORVEK_TAKE_PAD_END must not get through, because playTakeFrame handles any
        // kind without a case of its own as a pad end.
        if (note.kind > ORVEK_TAKE_PAD_END || note.note > 127)
            return false;
        const bool padEvent = note.kind == ORVEK_TAKE_PAD_START || note.kind == ORVEK_TAKE_PAD_END;
        // Without pads, both starts and ends are refused, so a take played through orvek_take_play
        // cannot contain pad events.
        if (padEvent && (pads.empty() || note.note >= ORVEK_PADS))
            return false;
        if (note.kind == ORVEK_TAKE_DRUM_HIT && note.note >= ORVEK_DRUM_TRACKS)
            return false;
        // NaN fails both range comparisons, so it needs the separate finite check.
        if (!std::isfinite(note.velocity) || note.velocity < 0 || note.velocity > 1)
            return false;
        // The gate is a length in frames only for the kinds up to ORVEK_TAKE_ACID_RELEASE. A pad
        // start carries its pad's token in the same field: at 48000, the value 2,000,000 is too
        // long for an acid note but acceptable as a token.
        if (note.kind <= ORVEK_TAKE_ACID_RELEASE && note.gate > maxGate)
            return false;
        if (note.kind == ORVEK_TAKE_PAD_START && findPad(pads, note.gate) == nullptr)
            return false;
    }
    return true;
}

// Checks the settings and copies them, with sanitised mixes, into the destination.
bool copySettings(const OrvekTakeSettings* settings, const OrvekTakeInfo& info, OrvekTakeSettings* destination) {
    for (uint32_t i = 0; i < info.settingsCount; ++i) {
        const OrvekTakeSettings& record = settings[i];
        // Unlike notes, settings must strictly advance: two records on the same frame are refused.
        if (record.frame >= info.frames || (i > 0 && record.frame <= settings[i - 1].frame))
            return false;
        if (record.kit >= ORVEK_KITS || !std::isfinite(record.tempo) || record.tempo < 10 || record.tempo > 999)
            return false;
        // Records are written as they pass, so a take refused halfway leaves some behind. The
        // playback state is still idle then, and the next accepted take overwrites them from index
        // 0.
        destination[i] = record;
        orvekSanitizeMix(destination[i].mix);
    }
    return true;
}

// Converts a take frame to an engine frame, rounded to the nearest. Frame 101 of a 48000 take on a
// 44100 engine is 101 * 0.91875 = 92.79, so 93.
uint64_t scaledFrame(uint32_t frame, double ratio) { return static_cast<uint64_t>(std::llround(frame * ratio)); }

} // namespace

// --- Calling threads. ---

extern "C" bool orvek_take_play_samples(OrvekEngine* engine, const OrvekTakeNote* notes,
                                        const OrvekTakeSettings* settings, const OrvekSamplePad* pads,
                                        uint32_t padCount, OrvekTakeInfo info) {
    if (engine == nullptr)
        return false;
    const int32_t record = engine->recordState.load(std::memory_order_acquire);
    if (record == ORVEK_RECORD_ARMED || record == ORVEK_RECORD_RECORDING || record == ORVEK_RECORD_STOP_REQUESTED)
        return false;
    // Idle means that the render thread is done with the playback buffer and the pads, which is
    // what lets this thread rewrite them below.
    if (engine->playbackState.load(std::memory_order_acquire) != ORVEK_PLAYBACK_IDLE)
        return false;

    if (!validRate(info.sampleRate) || info.frames == 0 || notes == nullptr || settings == nullptr)
        return false;
    if (info.frames > maxTakeSeconds * info.sampleRate)
        return false;
    if (info.noteCount < 1 || info.noteCount > OrvekTakeBuffer::noteCapacity)
        return false;
    if (info.settingsCount < 1 || info.settingsCount > OrvekTakeBuffer::settingsCapacity)
        return false;
    // The first record must sit on frame 0 so that the take's own kit and mix are in place before
    // its first note. Reading settings[0] relies on the count check above.
    if (padCount > maxTakePads || settings[0].frame != 0 || (pads == nullptr && padCount != 0))
        return false;

    // Allocated by the first take that gets this far and kept for later ones, so the render thread
    // never allocates it.
    if (engine->playbackBuffer == nullptr) {
        engine->playbackBuffer = OrvekTakeBuffer::allocate();
        if (engine->playbackBuffer == nullptr)
            return false;
    }

    std::vector<OrvekBankPad> padList;
    // The order matters: validNotes looks up pad starts in the list that preparePads has just
    // sorted.
    if (!preparePads(pads, padCount, padList) || !validNotes(notes, info, padList) ||
        !copySettings(settings, info, engine->playbackBuffer->settings))
        return false;

    // Replaced only after every check has passed, and on this thread, so that the render thread
    // does not have to free the old list.
    engine->playbackPads = std::move(padList); // drops the previous take's audio references
    OrvekTakeBuffer& buffer = *engine->playbackBuffer;
    buffer.info = info;
    std::copy(notes, notes + info.noteCount, buffer.notes);
    // This store must come last. Its release pairs with the acquire in controlTakePlayback, so a
    // render thread that sees the request also sees the finished buffer and pads.
    engine->playbackState.store(ORVEK_PLAYBACK_REQUESTED, std::memory_order_release);
    return true;
}

extern "C" bool orvek_take_play(OrvekEngine* engine, const OrvekTakeNote* notes, const OrvekTakeSettings* settings,
                                OrvekTakeInfo info) {
    return orvek_take_play_samples(engine, notes, settings, nullptr, 0, info);
}

// Remains true after a stop request until settleTakePlayback has found the take's voices silent.
extern "C" bool orvek_take_is_playing(OrvekEngine* engine) {
    return engine != nullptr && engine->playbackState.load(std::memory_order_acquire) != ORVEK_PLAYBACK_IDLE;
}

// Returns the state found before the call: requested or playing means that this call placed the
// stop, any other value means nothing was changed. A failed exchange reloads `state`, so the loop
// decides again on the current value.
extern "C" int32_t orvek_take_stop_playback(OrvekEngine* engine) {
    if (engine == nullptr)
        return 0;
    int32_t state = engine->playbackState.load(std::memory_order_acquire);
    while (state == ORVEK_PLAYBACK_REQUESTED || state == ORVEK_PLAYBACK_PLAYING) {
        if (engine->playbackState.compare_exchange_weak(state, ORVEK_PLAYBACK_STOP_REQUESTED,
                                                        std::memory_order_acq_rel, std::memory_order_acquire))
            return state;
    }
    return state;
}

// --- Render thread. ---

void OrvekEngine::controlTakePlayback() {
    int32_t state = playbackState.load(std::memory_order_acquire);
    if (state == ORVEK_PLAYBACK_REQUESTED) {
        // An exchange rather than a store, because orvek_take_stop_playback may replace the
        // request between the load and this line.
        if (playbackState.compare_exchange_strong(state, ORVEK_PLAYBACK_PLAYING, std::memory_order_acq_rel,
                                                  std::memory_order_acquire)) {
            resetVoices();
            playbackActive = true;
            playbackNoteIndex = 0;
            playbackSettingsIndex = 0;
            playbackFrame = 0;
            takeRateRatio = sampleRate / playbackBuffer->info.sampleRate;
            // A tiny take may round down to nothing: 3 frames at 384000 on a 48000 engine are
            // 0.375, so 0. The minimum of 1 keeps the length positive.
            playbackLength = std::max<uint64_t>(1, scaledFrame(playbackBuffer->info.frames, takeRateRatio));
            return;
        }
        // On failure `state` holds the stop request that replaced the request.
    }
    // A take that already ended (or never started) leaves the live voices alone.
    if (state == ORVEK_PLAYBACK_STOP_REQUESTED && playbackActive)
        endTakePlayback();
}

void OrvekEngine::playTakeFrame() {
    const OrvekTakeBuffer& buffer = *playbackBuffer;
    const double ratio = takeRateRatio;

    bool settingsChanged = false;
    // With a ratio below 1 several records can land on one engine frame. All are consumed, the
    // last one wins, and the gains are updated once. Settings come before notes, so a hit on the
    // same frame is triggered with the new kit and mix in the snapshot.
    while (playbackSettingsIndex < buffer.info.settingsCount &&
           scaledFrame(buffer.settings[playbackSettingsIndex].frame, ratio) <= playbackFrame) {
        const OrvekTakeSettings& record = buffer.settings[playbackSettingsIndex++];
        snapshot.mix = record.mix;
        snapshot.state.kit = record.kit;
        settingsChanged = true;
    }
    if (settingsChanged)
        updateGains();

    while (playbackNoteIndex < buffer.info.noteCount &&
           scaledFrame(buffer.notes[playbackNoteIndex].frame, ratio) <= playbackFrame) {
        const OrvekTakeNote& note = buffer.notes[playbackNoteIndex++];
        switch (note.kind) {
        case ORVEK_TAKE_DRUM_HIT:
            triggerTrack(note.note, note.velocity);
            break;
        case ORVEK_TAKE_ACID_NOTE: {
            // A gate of 0 is passed on as 0, so a short gate must not turn into it by rounding: 3
            // frames at ratio 0.125 give 0.375, which is raised to 1.
            const uint32_t gate =
                note.gate == 0 ? 0 : static_cast<uint32_t>(std::max<uint64_t>(1, scaledFrame(note.gate, ratio)));
            acidNoteOn(note.note, note.slide != 0, gate, note.velocity);
            break;
        }
        case ORVEK_TAKE_ACID_RELEASE:
            acidRelease();
            break;
        case ORVEK_TAKE_PAD_START:
            // The gate field holds the pad's token here. A pad kept without audio passes
            // validation but is skipped when it is not valid for playing.
            if (const OrvekBankPad* pad = findPad(playbackPads, note.gate); pad != nullptr && pad->prepared.valid)
                takePlayer.trigger(note.note, pad->prepared, note.velocity);
            break;
        default: // ORVEK_TAKE_PAD_END
            // For a pad end the slide field selects the manner: 1 stops the pad, other values act
            // as a note-off.
            if (note.slide == 1)
                takePlayer.stopPad(note.note);
            else
                takePlayer.noteOff(note.note);
            break;
        }
    }
    playbackFrame += 1;
}

// Ends the take's events but not yet its state: released voices may still sound, and
// settleTakePlayback moves to idle once they are gone.
void OrvekEngine::endTakePlayback() {
    acid.envelopeTarget = 0;
    heldNote = -1;
    playbackActive = false;
    takePlayer.releaseAll();
    lastSequence = 0; // read the live snapshot again at the next buffer
}

void OrvekEngine::settleTakePlayback() {
    // Voices may still be reading audio that playbackPads keeps alive, and a caller may replace
    // the pads as soon as it sees idle, so idle has to wait for the last voice.
    if (playbackActive || takePlayer.activeVoiceCount() != 0)
        return;
    int32_t state = playbackState.load(std::memory_order_acquire);
    // A fresh request is left for controlTakePlayback. If a stop request arrives after the load,
    // the exchange fails and a later call settles it.
    if (state == ORVEK_PLAYBACK_PLAYING || state == ORVEK_PLAYBACK_STOP_REQUESTED)
        playbackState.compare_exchange_strong(state, ORVEK_PLAYBACK_IDLE, std::memory_order_acq_rel,
                                              std::memory_order_relaxed);
}
