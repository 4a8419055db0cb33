// The acid bass voice: band-limited sawtooth through two resonant one-pole stages, with glide.
#include <cmath>
#include <cstdint>

#include "engine.h"

namespace {

// The voice settings lie four to a track; the acid track's tune is at offset 0 and its decay at
// offset 2.
constexpr int32_t acidTuneIndex = 4 * ORVEK_ACID_TRACK + 0;
constexpr int32_t acidDecayIndex = 4 * ORVEK_ACID_TRACK + 2;
constexpr int32_t previewNote = 36;

// A gate beyond int32 range would read as "no automatic release"; keep it the longest gate instead.
int32_t gateFrames(uint32_t gate) { return gate > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(gate); }

// Even a velocity of 0 gives 0.53. The target must not be 0 for a sounding note, because tick
// reads 0 as released.
float envelopeTargetFor(float velocity) { return 0.47f * velocity + 0.53f; }

} // namespace

// Tune adds to the note in semitones: note 69 with tune 0 gives 440 Hz, and tune 12 gives 880.
double orvekAcidFrequency(double note, double tune) { return 440.0 * std::pow(2.0, (note + tune - 69.0) / 12.0); }

float OrvekAcidVoice::tick(double rate) {
    // Only a positive gate counts down; at 0 from the start the note holds until acidRelease.
    if (gate > 0 && --gate == 0) envelopeTarget = 0;

    float speed;
    if (envelopeTarget != 0) {
        speed = 0.014f;
    } else {
        // A faded voice returns early, leaving its phase and filter stages where they were.
        if (envelope < 0.0001f) return 0;
        speed = 0.0027f;
    }

    // The constants are per sample at 48000 Hz.
    const double scale = 48000.0 / rate;
    const float s = float(scale);
    envelope += (envelopeTarget - envelope) * speed * s;
    frequency += (targetFrequency - frequency) * 0.0009 * scale;

    const double increment = frequency / rate;
    double p = phase + increment;
    if (p >= 1.0) p -= std::floor(p);
    phase = p;

    const float cutoff = (0.14f * envelope * envelope + 0.023f) * s;
    // The cap limits the filter step. With the envelope at 1 the cutoff is 0.163 at 48000 Hz, so
    // the cap matters only at much lower rates.
    const float g = cutoff < 0.28f ? cutoff : 0.28f;

    double saw = 2.0 * p - 1.0;
    // Smooths the jump at the wrap over one sample on each side. At p = 0, t is -1 and the saw
    // goes from -1 to 0; close to p = 1 it also nears 0, so the two sides meet.
    if (p < increment) {
        const double t = p / increment - 1.0;
        saw += t * t;
    } else if (p > 1.0 - increment) {
        const double t = (p - 1.0) / increment + 1.0;
        saw -= t * t;
    }
    const float x = float(saw);

    const float k = 0.28f * velocity + 0.84f;
    // Uses stage2 from the previous sample, so this line must stay before the next one.
    stage1 += g * (x - stage1 - (stage1 - stage2) * k);
    stage2 += g * (stage1 - stage2);
    return stage2 * 0.24f * envelope;
}

void OrvekEngine::acidNoteOn(int32_t note, bool slide, uint32_t gate, float velocity) {
    logTakeEvent(ORVEK_TAKE_ACID_NOTE, uint8_t(note), slide ? 1 : 0, gate, velocity);
    acid.targetFrequency = orvekAcidFrequency(note, snapshot.mix.voices[acidTuneIndex]);
    // A slide keeps the old frequency and lets tick glide to the target, but only while the last
    // note is still audible; otherwise the pitch jumps.
    if (!slide || acid.envelope < 0.008f) acid.frequency = acid.targetFrequency;
    acid.envelopeTarget = envelopeTargetFor(velocity);
    acid.velocity = velocity;
    acid.gate = gateFrames(gate);
}

void OrvekEngine::acidRelease() {
    // Logs a release only for a note still held, so a second call, or one after the gate ran out,
    // adds no event.
    if (acid.envelopeTarget != 0) logTakeEvent(ORVEK_TAKE_ACID_RELEASE, 0, 0, 0, 0);
    acid.envelopeTarget = 0;
}

void OrvekEngine::acidPreview(float velocity) {
    heldNote = -1;
    const double frames = sampleRate * 0.22 * double(snapshot.mix.voices[acidDecayIndex]);
    // Keeps the gate between 1 and INT32_MAX: a gate of 0 would hold the note with no end. At
    // 48000 Hz with a decay of 1 it is 10560 frames.
    const uint32_t gate = frames >= 1.0 ? (frames < double(INT32_MAX) ? uint32_t(frames) : uint32_t(INT32_MAX)) : 1u;
    logTakeEvent(ORVEK_TAKE_ACID_NOTE, uint8_t(previewNote), 0, gate, velocity);
    acid.targetFrequency = orvekAcidFrequency(previewNote, snapshot.mix.voices[acidTuneIndex]);
    acid.frequency = acid.targetFrequency;
    acid.envelopeTarget = envelopeTargetFor(velocity);
    acid.velocity = velocity;
    acid.gate = int32_t(gate);
}
