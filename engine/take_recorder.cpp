// Take recording: the take buffer, the record state machine and the render-side capture.
#include <cstddef>
#include <cstring>
#include <new>

#include "engine.h"

namespace {

// The step between touched bytes. Where pages are larger, each is still touched, just more than
// once.
constexpr std::size_t pageBytes = 4096;
constexpr double maxTakeSeconds = 1800;

} // namespace

OrvekTakeBuffer* OrvekTakeBuffer::allocate() {
    auto* buffer = new (std::nothrow) OrvekTakeBuffer(); // value-initialised: all zero
    if (buffer == nullptr)
        return nullptr;
    // Write into every page (and the last byte) so the render thread never faults a page in.
    auto* bytes = reinterpret_cast<volatile unsigned char*>(buffer);
    // The memory is already zero, so the writes go through a volatile pointer; otherwise they
    // could be optimised away.
    for (std::size_t offset = 0; offset < sizeof(OrvekTakeBuffer); offset += pageBytes)
        bytes[offset] = 0;
    bytes[sizeof(OrvekTakeBuffer) - 1] = 0;
    buffer->info = OrvekTakeInfo{};
    return buffer;
}

// A null buffer is accepted, since delete ignores it.
void OrvekTakeBuffer::release(OrvekTakeBuffer* buffer) { delete buffer; }

// Allocates only when there is no buffer yet. Later takes reuse it and overwrite the one before.
bool OrvekEngine::ensureTakeBuffer() {
    if (takeBuffer == nullptr)
        takeBuffer = OrvekTakeBuffer::allocate();
    return takeBuffer != nullptr;
}

// --- Calling threads. ---

extern "C" bool orvek_take_begin(OrvekEngine* engine) {
    if (engine == nullptr)
        return false;
    int32_t state = engine->recordState.load(std::memory_order_acquire);
    // In the remaining states the render thread may still be writing to the buffer.
    if (state != ORVEK_RECORD_IDLE && state != ORVEK_RECORD_FINISHED && state != ORVEK_RECORD_FULL)
        return false;
    if (engine->playbackState.load(std::memory_order_acquire) != ORVEK_PLAYBACK_IDLE)
        return false;
    // The buffer must exist before the state becomes armed, because controlTakeCapture uses it
    // without a null check.
    if (!engine->ensureTakeBuffer())
        return false;
    // The render thread leaves states 0, 4 and 5 alone; the exchange only guards against another caller.
    return engine->recordState.compare_exchange_strong(state, ORVEK_RECORD_ARMED, std::memory_order_acq_rel,
                                                       std::memory_order_acquire);
}

extern "C" int32_t orvek_take_state(OrvekEngine* engine) {
    return engine == nullptr ? 0 : engine->recordState.load(std::memory_order_acquire);
}

// Only asks for the stop and returns the state found before it. The take is complete once the
// render thread has handled the request in controlTakeCapture, so the caller has to watch
// orvek_take_state for the finished state.
extern "C" int32_t orvek_take_end(OrvekEngine* engine) {
    if (engine == nullptr)
        return 0;
    int32_t state = engine->recordState.load(std::memory_order_acquire);
    while (state == ORVEK_RECORD_ARMED || state == ORVEK_RECORD_RECORDING) {
        if (engine->recordState.compare_exchange_weak(state, ORVEK_RECORD_STOP_REQUESTED,
                                                      std::memory_order_acq_rel, std::memory_order_acquire))
            return state;
    }
    return state;
}

extern "C" OrvekTakeInfo orvek_take_info(OrvekEngine* engine) {
    if (engine == nullptr)
        return OrvekTakeInfo{};
    const int32_t state = engine->recordState.load(std::memory_order_acquire);
    // The header is handed out only for a completed take. The acquire above pairs with the release
    // that published the state, so the counts and length are final.
    if ((state != ORVEK_RECORD_FINISHED && state != ORVEK_RECORD_FULL) || engine->takeBuffer == nullptr)
        return OrvekTakeInfo{};
    return engine->takeBuffer->info;
}

// Points into the engine's own buffer, whatever the record state. The number of usable entries
// comes from orvek_take_info, and the next take overwrites them.
extern "C" const OrvekTakeNote* orvek_take_notes(OrvekEngine* engine) {
    return engine == nullptr || engine->takeBuffer == nullptr ? nullptr : engine->takeBuffer->notes;
}

extern "C" const OrvekTakeSettings* orvek_take_settings(OrvekEngine* engine) {
    return engine == nullptr || engine->takeBuffer == nullptr ? nullptr : engine->takeBuffer->settings;
}

// --- Render thread. ---

void OrvekEngine::controlTakeCapture(double tempo) {
    int32_t state = recordState.load(std::memory_order_acquire);
    if (state == ORVEK_RECORD_ARMED) {
        if (recordState.compare_exchange_strong(state, ORVEK_RECORD_RECORDING, std::memory_order_acq_rel,
                                                std::memory_order_acquire)) {
            // The render thread resets the header itself, at the moment capture starts, so the
            // sample rate and frame 0 belong to the same buffer.
            takeBuffer->info = OrvekTakeInfo{sampleRate, 0, 0, 0};
            recordedFrames = 0;
            recording = true;
        }
        // On failure `state` holds what the caller wrote instead (a stop request).
    }
    if (state == ORVEK_RECORD_STOP_REQUESTED) {
        if (recording) {
            takeBuffer->info.frames = recordedFrames;
        } else {
            // Stopped before it started: an empty take.
            takeBuffer->info = OrvekTakeInfo{sampleRate, 0, 0, 0};
            recordedFrames = 0;
        }
        recording = false;
        // A plain store is enough, as neither orvek_take_begin nor orvek_take_end changes a
        // pending stop request.
        recordState.store(ORVEK_RECORD_FINISHED, std::memory_order_release);
        return;
    }
    if (!recording)
        return;

    OrvekTakeInfo& info = takeBuffer->info;
    // A record is added only when kit, tempo or mix differs from the last one. A new take has
    // none, so the call that starts it logs one at frame 0, which playback requires of the first
    // record.
    if (info.settingsCount > 0) {
        const OrvekTakeSettings& last = takeBuffer->settings[info.settingsCount - 1];
        // The mix is compared byte by byte, so even 0.0 against -0.0 counts as a change.
        if (last.kit == snapshot.state.kit && last.tempo == tempo &&
            std::memcmp(&last.mix, &snapshot.mix, sizeof(OrvekMix)) == 0)
            return;
    }
    if (info.settingsCount >= OrvekTakeBuffer::settingsCapacity) {
        finishRecording(ORVEK_RECORD_FULL);
        return;
    }
    OrvekTakeSettings& record = takeBuffer->settings[info.settingsCount++];
    record.mix = snapshot.mix;
    record.tempo = tempo;
    record.frame = recordedFrames;
    record.kit = snapshot.state.kit;
}

void OrvekEngine::logTakeEvent(uint8_t kind, uint8_t note, uint8_t slide, uint32_t gate, float velocity) {
    if (!recording)
        return;
    OrvekTakeInfo& info = takeBuffer->info;
    // The event that no longer fits is dropped and ends the take. Others are stamped with the
    // number of frames counted so far, which is the index of the current frame.
    if (info.noteCount >= OrvekTakeBuffer::noteCapacity) {
        finishRecording(ORVEK_RECORD_FULL);
        return;
    }
    takeBuffer->notes[info.noteCount++] = OrvekTakeNote{recordedFrames, gate, velocity, kind, note, slide, 0};
}

void OrvekEngine::countRecordedFrame() {
    if (!recording)
        return;
    recordedFrames += 1;
    // At 48000 the take is full after 86,400,000 frames. The count has already moved on by then,
    // so finishRecording drops no notes from the last frame.
    if (recordedFrames >= sampleRate * maxTakeSeconds)
        finishRecording(ORVEK_RECORD_FULL);
}

void OrvekEngine::finishRecording(int32_t state) {
    OrvekTakeInfo& info = takeBuffer->info;
    // If the notes run out at frame 500, the length becomes 500 and notes stamped 500 are removed,
    // since they would lie outside the take and validNotes would refuse them.
    if (state == ORVEK_RECORD_FULL) {
        // The frame in which the take filled up is not part of it.
        while (info.noteCount > 0 && takeBuffer->notes[info.noteCount - 1].frame >= recordedFrames)
            --info.noteCount;
        while (info.settingsCount > 0 && takeBuffer->settings[info.settingsCount - 1].frame >= recordedFrames)
            --info.settingsCount;
    }
    info.frames = recordedFrames;
    recording = false;
    // Stored last, so whoever sees the final state also sees the trimmed counts and the length.
    recordState.store(state, std::memory_order_release);
}
