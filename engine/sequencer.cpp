// The step sequencer and the MIDI input.
#include <algorithm>

#include "engine.h"

namespace {

// Starts voices from two sources: fireStep reads one step of the stored pattern, and
// handleMIDIEvent reads live notes. Both end in the same calls for drum tracks, the acid voice and
// the sample pads. They share heldNote, the MIDI note now holding the acid voice or -1; a
// sequenced acid note clears it, so the old key's note-off no longer cuts the voice.
constexpr float levelVelocity[4] = {0, 0.78f, 1.0f, 0.40f};
constexpr uint8_t acidRiff[16] = {36, 36, 48, 36, 39, 36, 43, 46, 36, 36, 48, 46, 39, 36, 43, 34};
constexpr uint32_t acidSlideSteps = 0x4840;
constexpr uint8_t drumNotes[16] = {36, 38, 39, 42, 46, 35, 37, 45, 50, 82, 51, 49, 54, 56, 75, 58};
constexpr uint32_t hashStep = 0x61C88647u;
constexpr uint32_t hashLane = 2048144789u;

// Each row packs 16 steps at two bits each, so step 3 is in bits 6 and 7. Levels do not rise in
// loudness: 3 is the softest that sounds, at 0.40.
uint32_t stepLevel(uint32_t row, uint32_t step) { return (row >> (2 * step)) & 3; }

bool isSlideStep(uint32_t step) { return ((acidSlideSteps >> step) & 1) != 0; }

// Level velocity varied by humanize (percent) with an 8-bit hash; never above 1.
float humanizedVelocity(uint32_t level, uint32_t humanize, uint32_t hash) {
    const double h = static_cast<double>((hash ^ (hash >> 16)) & 0xFF);
    // The hash term runs from -1 to 1, so humanize 100 varies the level by up to 28 percent: 0.78
    // becomes 0.56 to 0.998.
    const double v = (1 + humanize * (h / 127.5 - 1) * 0.0028) * levelVelocity[level];
    return static_cast<float>(std::min(v, 1.0));
}

} // namespace

void OrvekEngine::fireStep(int64_t step, double framesPerStep) {
    const OrvekPattern& pattern = snapshot.pattern;
    const OrvekMix& mix = snapshot.mix;
    const int64_t length = pattern.length == 32 || pattern.length == 64 ? pattern.length : 16;
    // The second modulo brings negative steps into range: step -1 of 16 gives -1, then 15.
    const int64_t cell = ((step % length) + length) % length;
    const uint32_t page = static_cast<uint32_t>(cell / 16);
    const uint32_t s = static_cast<uint32_t>(cell % 16);
    // Uses the step and not the cell, so the variation can differ between passes of the pattern
    // yet repeats for the same step.
    const uint32_t stepHash = static_cast<uint32_t>(step) * hashStep;

    uint32_t hash = 606290980u - stepHash;
    for (uint32_t t = 0; t < ORVEK_TRACKS; ++t, hash -= hashLane) {
        const uint32_t level = stepLevel(pattern.rows[page * ORVEK_TRACKS + t], s);
        if (level == 0 || gains[t] == 0) continue;
        const float velocity = humanizedVelocity(level, mix.humanize, hash);
        if (t < ORVEK_DRUM_TRACKS) {
            triggerTrack(t, velocity);
            continue;
        }
        const int64_t next = (cell + 1) % length;
        const uint32_t nextStep = static_cast<uint32_t>(next % 16);
        const uint32_t nextRow = pattern.rows[static_cast<uint32_t>(next / 16) * ORVEK_TRACKS + ORVEK_ACID_TRACK];
        const bool heldIntoSlide = isSlideStep(nextStep) && stepLevel(nextRow, nextStep) != 0;
        // A gate longer than the step keeps this note on until the slide step takes over: 6000
        // frames per step give 7020.
        const double gate = heldIntoSlide ? 1.17 * framesPerStep
                                          : mix.voices[4 * ORVEK_ACID_TRACK + 2] * 0.78 * framesPerStep;
        heldNote = -1;
        acidNoteOn(acidRiff[s], isSlideStep(s), static_cast<uint32_t>(gate), velocity);
    }

    if (currentBank != nullptr && mix.solo == 0) {
        const uint32_t autoReleaseFrames = static_cast<uint32_t>(std::max(0.55 * framesPerStep, 1.0));
        uint32_t padHash = 147567935u - stepHash;
        for (uint32_t p = 0; p < ORVEK_PADS; ++p, padHash -= hashLane) {
            const uint32_t level = stepLevel(snapshot.sampleRows[page * ORVEK_PADS + p], s);
            if (level == 0) continue;
            triggerPad(p, autoReleaseFrames, humanizedVelocity(level, mix.humanize, padHash));
        }
    }

    playhead.store(static_cast<int32_t>(cell), std::memory_order_relaxed);
}

void OrvekEngine::handleMIDIEvent(const OrvekMIDIEvent& event) {
    const uint32_t type = event.status & 0xF0;
    const uint32_t channel = event.status & 0x0F;
    const float velocity = event.velocity / 127.0f;
    const bool noteOn = type == 0x90 && event.velocity > 0;
    const bool noteOff = type == 0x80 || (type == 0x90 && event.velocity == 0);

    if (channel == 2 && event.note >= 36 && event.note <= 43) {
        const uint32_t pad = event.note - 36u;
        if (noteOn) {
            // A pad that does not start falls through, and the note may play a drum or the acid
            // voice instead.
            if (triggerPad(pad, 0, velocity)) return;
        } else if (noteOff) {
            // gateHeld is asked first, so a held pad still gets its release when the current bank
            // no longer has it.
            if (gateHeld[pad] || (currentBank != nullptr && currentBank->pads[pad].prepared.valid)) {
                releasePad(pad);
                return;
            }
        } else {
            return;
        }
    }

    if (noteOn) {
        if (channel != 1) {
            for (uint32_t t = 0; t < ORVEK_DRUM_TRACKS; ++t) {
                if (drumNotes[t] == event.note) {
                    triggerTrack(t, velocity);
                    return;
                }
            }
        }
        acidNoteOn(event.note, heldNote >= 0, 0, velocity);
        heldNote = event.note;
    } else if (noteOff) {
        // Only the latest key ends the note: after 40 then 45, letting go of 40 does nothing.
        if (event.note == heldNote) {
            acidRelease();
            heldNote = -1;
        }
    } else if (type == 0xB0 && (event.note == 120 || event.note == 123)) {
        acidRelease();
        heldNote = -1;
        if (channel == 2) releaseAllPads();
    }
}

bool OrvekEngine::mayTriggerDrum(const OrvekMIDIEvent& event) {
    // Only a note-on outside channel 2 (index 1) with a drum note triggers a drum voice.
    if ((event.status & 0xF0) != 0x90 || event.velocity == 0 || (event.status & 0x0F) == 1) return false;
    for (uint8_t note : drumNotes)
        if (note == event.note) return true;
    return false;
}

// 128 is one above the highest MIDI note, so it cannot be mistaken for one.
extern "C" int32_t orvek_pad_note(uint32_t track) { return track < ORVEK_DRUM_TRACKS ? drumNotes[track] : 128; }
