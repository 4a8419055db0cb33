// Offline rendering of one lane's voice for the inspector's waveform.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine.h"

namespace {

// 12000 samples at this rate cover half a second of sound.
constexpr double waveformRate = 24000;
constexpr uint32_t waveformSamples = 12000;

// Fills points buckets of min and max values from next(), bucket by bucket.
template <typename Next> void fillBuckets(float* mins, float* maxs, uint32_t points, Next next) {
    // Whole samples per point: 500 points take 24 each, while 700 take 17 and leave the last 100
    // samples undrawn. Above 12000 points each still gets one sample.
    const uint32_t bucket = std::max<uint32_t>(waveformSamples / points, 1);
    for (uint32_t i = 0; i < points; ++i) {
        // Starting both at 0 makes each bucket include the zero line, even when its samples all
        // lie on one side.
        float low = 0;
        float high = 0;
        for (uint32_t k = 0; k < bucket; ++k) {
            const float sample = next();
            low = std::min(low, sample);
            high = std::max(high, sample);
        }
        mins[i] = low;
        maxs[i] = high;
    }
}

} // namespace

extern "C" void orvek_waveform(OrvekEngine* engine, uint32_t track, float* mins, float* maxs, uint32_t points) {
    if (engine == nullptr || mins == nullptr || maxs == nullptr) return;
    if (track > ORVEK_ACID_TRACK || points == 0) return;

    OrvekWorkspace workspace;
    {
        // The lock is held only for the copy; the rendering below works on the copy.
        std::lock_guard lock(engine->mutex);
        workspace = engine->workspace;
    }
    const OrvekMix& mix = workspace.mix;
    const float tune = mix.voices[4 * track];

    if (track == ORVEK_ACID_TRACK) {
        OrvekAcidVoice acid{};
        // Equal temperament around note 69 at 440 Hz: a tune of 0 means note 36, about 65.4 Hz.
        acid.frequency = 440 * std::exp2((tune + 36 - 69) / 12.0);
        acid.targetFrequency = acid.frequency;
        acid.envelopeTarget = 0.953f;
        acid.velocity = 0.9f;
        acid.gate = 5000;
        fillBuckets(mins, maxs, points, [&acid] { return acid.tick(waveformRate); });
        return;
    }

    OrvekDrumVoice voice;
    voice.start(static_cast<int32_t>(track), *orvek::padPatch(workspace.current.kit, track), 1, 0x1234, 0.9f,
                waveformRate, tune, mix.voices[4 * track + 2], mix.macros[0]);
    // Once the voice's track is -1 it is no longer ticked, and the remaining samples are zero.
    fillBuckets(mins, maxs, points, [&voice] { return voice.track != -1 ? voice.tick() : 0.0f; });
}
