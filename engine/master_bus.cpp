// The master bus: input clips, Tone, Filter, Width, Drive, compressor and output limiter.
#include <cfloat>
#include <cmath>

#include "engine.h"

float orvekSoftClip(float x, float knee, float headroom) {
    const float e = std::fabs(x) - knee;
    if (e <= 0) return x;
    // An infinite input sits at the limit; NaN becomes silence so that no filter state is poisoned.
    if (!(e <= FLT_MAX)) return x != x ? 0.0f : std::copysign(knee + headroom, x);
    return std::copysign(knee + e * headroom / (e + headroom), x);
}

void OrvekMasterBus::reset() {
    toneLeft = 0;
    toneRight = 0;
    filterLeft = 0;
    filterRight = 0;
    compressorGain = 1;
}

void OrvekMasterBus::process(float& left, float& right, float acidLeft, float acidRight, const OrvekMix& mix,
                             float toneCoefficient, float filterCoefficient) {
    // Drums and pads, and the acid signal, are clipped separately before they are summed.
    float l = orvekSoftClip(left, 0.87179494f, 0.089743555f) + orvekSoftClip(acidLeft, 0.25641027f, 0.05128205f);
    float r = orvekSoftClip(right, 0.87179494f, 0.089743555f) + orvekSoftClip(acidRight, 0.25641027f, 0.05128205f);

    // Tone tilts around 2000 Hz; 0.5 leaves the signal unchanged.
    const float tilt = (mix.macros[1] - 0.5f) * 0.92f;
    toneLeft += (l - toneLeft) * toneCoefficient;
    toneRight += (r - toneRight) * toneCoefficient;
    l += (l - 2.0f * toneLeft) * tilt;
    r += (r - 2.0f * toneRight) * tilt;

    // Filter blends towards a 1100 Hz low-pass.
    const float filter = mix.effects[0];
    filterLeft += (l - filterLeft) * filterCoefficient;
    filterRight += (r - filterRight) * filterCoefficient;
    l += (filterLeft - l) * filter;
    r += (filterRight - r) * filter;

    const float width = 2.0f * mix.macros[3];
    if (width != 1.0f) {
        const float mid = (l + r) / 2.0f;
        const float side = (l - r) / 2.0f * width;
        l = mid + side;
        r = mid - side;
    }

    const float drive = mix.effects[1];
    if (drive > 0) {
        const float pre = 2.0f * drive + 1.0f;
        const float post = 0.5f * drive + 1.0f;
        l = orvekSoftClip(l * pre, 0.75f, 0.24000001f) / post;
        r = orvekSoftClip(r * pre, 0.75f, 0.24000001f) / post;
    }

    // Per-frame speeds, independent of the sample rate.
    const float amount = mix.macros[2] > mix.effects[2] ? mix.macros[2] : mix.effects[2];
    if (amount > 0) {
        const float al = std::fabs(l);
        const float ar = std::fabs(r);
        const float peak = al > ar ? al : ar;
        const float over = peak - 0.24f > 0 ? peak - 0.24f : 0.0f;
        const float target = 1.0f / (amount * over * 1.8f + 1.0f);
        compressorGain += (target - compressorGain) * (compressorGain > target ? 0.022f : 0.0013f);
        l *= compressorGain;
        r *= compressorGain;
    } else {
        compressorGain = 1;
    }

    left = orvekSoftClip(0.78f * l, 0.99f, 0.00999999f);
    right = orvekSoftClip(0.78f * r, 0.99f, 0.00999999f);
}

void OrvekEngine::masterBus(float& left, float& right, float acidLeft, float acidRight) {
    master.process(left, right, acidLeft, acidRight, snapshot.mix, toneCoefficient, filterCoefficient);
}
