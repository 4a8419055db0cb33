// The master bus: input clips, Tone, Filter, Width, Drive, compressor and output limiter.
#include <algorithm>
#include <bit>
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

namespace {

#if defined(__GNUC__)
#define ORVEK_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define ORVEK_ALWAYS_INLINE inline
#endif

// The mix values the bus reads, worked out once for a run of frames.
struct BusSettings {
    float tilt;   // Tone tilts around 2000 Hz; 0.5 leaves the signal unchanged
    float filter; // Filter blends towards a 1100 Hz low-pass
    float width;
    float drive;
    float pre;
    float post;
    float amount; // compressor: the larger of Glue and Comp
    float toneCoefficient;
    float filterCoefficient;
};

BusSettings busSettings(const OrvekMix& mix, float toneCoefficient, float filterCoefficient) {
    const float drive = mix.effects[1];
    return {(mix.macros[1] - 0.5f) * 0.92f,
            mix.effects[0],
            2.0f * mix.macros[3],
            drive,
            2.0f * drive + 1.0f,
            0.5f * drive + 1.0f,
            mix.macros[2] > mix.effects[2] ? mix.macros[2] : mix.effects[2],
            toneCoefficient,
            filterCoefficient};
}

// The filter and compressor states, held in registers over a run of frames.
struct BusState {
    float toneLeft, toneRight, filterLeft, filterRight, compressorGain;
};

ORVEK_ALWAYS_INLINE void busFrame(BusState& bus, float& left, float& right, float acidLeft, float acidRight,
                                  const BusSettings& set) {
    // Drums and pads, and the acid signal, are clipped separately before they are summed.
    float l = orvekSoftClip(left, 0.87179494f, 0.089743555f) + orvekSoftClip(acidLeft, 0.25641027f, 0.05128205f);
    float r = orvekSoftClip(right, 0.87179494f, 0.089743555f) + orvekSoftClip(acidRight, 0.25641027f, 0.05128205f);

    bus.toneLeft += (l - bus.toneLeft) * set.toneCoefficient;
    bus.toneRight += (r - bus.toneRight) * set.toneCoefficient;
    l += (l - 2.0f * bus.toneLeft) * set.tilt;
    r += (r - 2.0f * bus.toneRight) * set.tilt;

    bus.filterLeft += (l - bus.filterLeft) * set.filterCoefficient;
    bus.filterRight += (r - bus.filterRight) * set.filterCoefficient;
    l += (bus.filterLeft - l) * set.filter;
    r += (bus.filterRight - r) * set.filter;

    if (set.width != 1.0f) {
        const float mid = (l + r) / 2.0f;
        const float side = (l - r) / 2.0f * set.width;
        l = mid + side;
        r = mid - side;
    }

    if (set.drive > 0) {
        l = orvekSoftClip(l * set.pre, 0.75f, 0.24000001f) / set.post;
        r = orvekSoftClip(r * set.pre, 0.75f, 0.24000001f) / set.post;
    }

    // Per-frame speeds, independent of the sample rate.
    if (set.amount > 0) {
        const float al = std::fabs(l);
        const float ar = std::fabs(r);
        const float peak = al > ar ? al : ar;
        const float over = peak - 0.24f > 0 ? peak - 0.24f : 0.0f;
        const float target = 1.0f / (set.amount * over * 1.8f + 1.0f);
        bus.compressorGain += (target - bus.compressorGain) * (bus.compressorGain > target ? 0.022f : 0.0013f);
        l *= bus.compressorGain;
        r *= bus.compressorGain;
    } else {
        bus.compressorGain = 1;
    }

    left = orvekSoftClip(0.78f * l, 0.99f, 0.00999999f);
    right = orvekSoftClip(0.78f * r, 0.99f, 0.00999999f);
}

} // namespace

void OrvekMasterBus::process(float& left, float& right, float acidLeft, float acidRight, const OrvekMix& mix,
                             float toneCoefficient, float filterCoefficient) {
    BusState bus{toneLeft, toneRight, filterLeft, filterRight, compressorGain};
    busFrame(bus, left, right, acidLeft, acidRight, busSettings(mix, toneCoefficient, filterCoefficient));
    toneLeft = bus.toneLeft;
    toneRight = bus.toneRight;
    filterLeft = bus.filterLeft;
    filterRight = bus.filterRight;
    compressorGain = bus.compressorGain;
}

void OrvekEngine::masterBus(float& left, float& right, float acidLeft, float acidRight) {
    master.process(left, right, acidLeft, acidRight, snapshot.mix, toneCoefficient, filterCoefficient);
}

namespace {

bool sameState(const BusState& a, const BusState& b) {
    return std::bit_cast<uint32_t>(a.toneLeft) == std::bit_cast<uint32_t>(b.toneLeft) &&
           std::bit_cast<uint32_t>(a.toneRight) == std::bit_cast<uint32_t>(b.toneRight) &&
           std::bit_cast<uint32_t>(a.filterLeft) == std::bit_cast<uint32_t>(b.filterLeft) &&
           std::bit_cast<uint32_t>(a.filterRight) == std::bit_cast<uint32_t>(b.filterRight) &&
           std::bit_cast<uint32_t>(a.compressorGain) == std::bit_cast<uint32_t>(b.compressorGain);
}

// True when every sample is +0.
bool allZero(const float* samples, uint32_t frames) {
    uint32_t bits = 0;
    for (uint32_t k = 0; k < frames; ++k) bits |= std::bit_cast<uint32_t>(samples[k]);
    return bits == 0;
}

} // namespace

void OrvekEngine::masterBusBlock(float* left, float* right, const float* acid, float acidPan, uint32_t frames) {
    const BusSettings set = busSettings(snapshot.mix, toneCoefficient, filterCoefficient);
    BusState bus{master.toneLeft, master.toneRight, master.filterLeft, master.filterRight, master.compressorGain};
    // With nothing coming in, the filters and the compressor settle: once a frame leaves them exactly as
    // it found them, every further silent frame gives the same output.
    const bool silent = allZero(left, frames) && allZero(right, frames) && allZero(acid, frames);
    for (uint32_t k = 0; k < frames; ++k) {
        const BusState before = bus;
        busFrame(bus, left[k], right[k], (1 - acidPan) * acid[k], (1 + acidPan) * acid[k], set);
        if (silent && sameState(bus, before)) {
            std::fill(left + k + 1, left + frames, left[k]);
            std::fill(right + k + 1, right + frames, right[k]);
            break;
        }
    }
    master.toneLeft = bus.toneLeft;
    master.toneRight = bus.toneRight;
    master.filterLeft = bus.filterLeft;
    master.filterRight = bus.filterRight;
    master.compressorGain = bus.compressorGain;
}
