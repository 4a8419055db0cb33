// The master bus: input clips, Tone, Filter, Width, Drive, compressor and output limiter.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine.h"

namespace {

#if defined(__GNUC__)
#define ORVEK_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define ORVEK_ALWAYS_INLINE inline
#endif

// Without branches, so that the block loops vectorise: every case is computed and one is chosen.
// An infinite input sits at the limit; NaN becomes silence so that no filter state is poisoned.
ORVEK_ALWAYS_INLINE float softClip(float x, float knee, float headroom) {
    const float e = std::fabs(x) - knee;
    const float soft = std::copysign(knee + e * headroom / (e + headroom), x);
    const float limit = x != x ? 0.0f : std::copysign(knee + headroom, x);
    return e <= 0 ? x : e <= FLT_MAX ? soft : limit;
}

// softClip for one value that is mostly within the knee, where a branch costs less than the select.
ORVEK_ALWAYS_INLINE float softClipMostlyWithin(float x, float knee, float headroom) {
    if (__builtin_expect(std::fabs(x) - knee <= 0, 1)) return x;
    return softClip(x, knee, headroom);
}

} // namespace

float orvekSoftClip(float x, float knee, float headroom) { return softClip(x, knee, headroom); }

void OrvekMasterBus::reset() {
    toneLeft = 0;
    toneRight = 0;
    filterLeft = 0;
    filterRight = 0;
    compressorGain = 1;
    settled = Settled{};
}

namespace {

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
    float l = softClip(left, 0.87179494f, 0.089743555f) + softClip(acidLeft, 0.25641027f, 0.05128205f);
    float r = softClip(right, 0.87179494f, 0.089743555f) + softClip(acidRight, 0.25641027f, 0.05128205f);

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
        l = softClip(l * set.pre, 0.75f, 0.24000001f) / set.post;
        r = softClip(r * set.pre, 0.75f, 0.24000001f) / set.post;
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

    left = softClip(0.78f * l, 0.99f, 0.00999999f);
    right = softClip(0.78f * r, 0.99f, 0.00999999f);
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

constexpr uint32_t busBlock = 64;

// softClip over a run in place; a run that stays within the knee (the usual case) is left as it is.
void clipRun(float* x, uint32_t frames, float knee, float headroom) {
    int over = 0;
    for (uint32_t k = 0; k < frames; ++k) over |= !(std::fabs(x[k]) - knee <= 0);
    if (over == 0) return;
    for (uint32_t k = 0; k < frames; ++k) x[k] = softClip(x[k], knee, headroom);
}

// The acid voice and busFrame over a run of at most busBlock frames, stage by stage: the pointwise
// stages run as loops that vectorise, the recurrences as short serial loops, the acid voice inside
// the tone and filter loop so that its chain and theirs overlap. Every value is computed by the same
// operations in the same order as tick() and busFrame.
void busRun(BusState& bus, float* __restrict left, float* __restrict right, OrvekAcidRun& acid, float acidGain,
            float acidPan, const BusSettings& set, uint32_t frames) {
    float l[busBlock], r[busBlock];
    const float acidLeftPan = 1 - acidPan;
    const float acidRightPan = 1 + acidPan;
    for (uint32_t k = 0; k < frames; ++k) {
        l[k] = left[k];
        r[k] = right[k];
    }
    clipRun(l, frames, 0.87179494f, 0.089743555f);
    clipRun(r, frames, 0.87179494f, 0.089743555f);

    float toneLeft = bus.toneLeft, toneRight = bus.toneRight;
    float filterLeft = bus.filterLeft, filterRight = bus.filterRight;
    const auto toneAndFilter = [&](float& left, float& right, float acidLeft, float acidRight) {
        float x = left + acidLeft;
        float y = right + acidRight;
        toneLeft += (x - toneLeft) * set.toneCoefficient;
        toneRight += (y - toneRight) * set.toneCoefficient;
        x += (x - 2.0f * toneLeft) * set.tilt;
        y += (y - 2.0f * toneRight) * set.tilt;
        filterLeft += (x - filterLeft) * set.filterCoefficient;
        filterRight += (y - filterRight) * set.filterCoefficient;
        left = x + (filterLeft - x) * set.filter;
        right = y + (filterRight - y) * set.filter;
    };
    if (acid.silent()) {
        // A silent voice stays silent until the next note, which only comes between chunks: its
        // clipped signal is the same zero every frame, and it only counts its gate down.
        const float a = 0.0f * acidGain;
        const float acidLeft = softClip(acidLeftPan * a, 0.25641027f, 0.05128205f);
        const float acidRight = softClip(acidRightPan * a, 0.25641027f, 0.05128205f);
        for (uint32_t k = 0; k < frames; ++k) toneAndFilter(l[k], r[k], acidLeft, acidRight);
        acid.skipSilent(frames);
    } else {
        for (uint32_t k = 0; k < frames; ++k) {
            const float a = acid.next() * acidGain;
            toneAndFilter(l[k], r[k], softClipMostlyWithin(acidLeftPan * a, 0.25641027f, 0.05128205f),
                          softClipMostlyWithin(acidRightPan * a, 0.25641027f, 0.05128205f));
        }
    }
    bus.toneLeft = toneLeft;
    bus.toneRight = toneRight;
    bus.filterLeft = filterLeft;
    bus.filterRight = filterRight;

    if (set.width != 1.0f) {
        for (uint32_t k = 0; k < frames; ++k) {
            const float mid = (l[k] + r[k]) / 2.0f;
            const float side = (l[k] - r[k]) / 2.0f * set.width;
            l[k] = mid + side;
            r[k] = mid - side;
        }
    }
    if (set.drive > 0) {
        for (uint32_t k = 0; k < frames; ++k) {
            l[k] *= set.pre;
            r[k] *= set.pre;
        }
        clipRun(l, frames, 0.75f, 0.24000001f);
        clipRun(r, frames, 0.75f, 0.24000001f);
        for (uint32_t k = 0; k < frames; ++k) {
            l[k] /= set.post;
            r[k] /= set.post;
        }
    }
    if (set.amount > 0) {
        float target[busBlock];
        for (uint32_t k = 0; k < frames; ++k) {
            const float al = std::fabs(l[k]);
            const float ar = std::fabs(r[k]);
            const float peak = al > ar ? al : ar;
            const float over = peak - 0.24f > 0 ? peak - 0.24f : 0.0f;
            target[k] = 1.0f / (set.amount * over * 1.8f + 1.0f);
        }
        float gain = bus.compressorGain;
        float gains[busBlock];
        for (uint32_t k = 0; k < frames; ++k) {
            gain += (target[k] - gain) * (gain > target[k] ? 0.022f : 0.0013f);
            gains[k] = gain;
        }
        bus.compressorGain = gain;
        for (uint32_t k = 0; k < frames; ++k) {
            l[k] *= gains[k];
            r[k] *= gains[k];
        }
    } else {
        bus.compressorGain = 1;
    }

    for (uint32_t k = 0; k < frames; ++k) {
        left[k] = 0.78f * l[k];
        right[k] = 0.78f * r[k];
    }
    clipRun(left, frames, 0.99f, 0.00999999f);
    clipRun(right, frames, 0.99f, 0.00999999f);
}

// Silent input: the filters and the compressor settle, and once a frame leaves them exactly as it
// found them, every further silent frame gives the same output.
using SilenceKey = uint32_t[15];

void silenceKey(SilenceKey& key, const BusState& bus, const BusSettings& set, float acidPan) {
    static_assert(sizeof(BusState) + sizeof(BusSettings) + sizeof(float) == sizeof(SilenceKey));
    auto* bytes = reinterpret_cast<unsigned char*>(key);
    std::memcpy(bytes, &bus, sizeof bus);
    std::memcpy(bytes + sizeof bus, &set, sizeof set);
    std::memcpy(bytes + sizeof bus + sizeof set, &acidPan, sizeof acidPan);
}

void busSilence(BusState& bus, float* left, float* right, float acidPan, const BusSettings& set, uint32_t frames,
                OrvekMasterBus::Settled& settled) {
    SilenceKey key;
    silenceKey(key, bus, set, acidPan);
    if (settled.known && std::memcmp(key, settled.key, sizeof key) == 0) {
        std::fill(left, left + frames, settled.left);
        std::fill(right, right + frames, settled.right);
        return;
    }
    const float acid = 0;
    for (uint32_t k = 0; k < frames; ++k) {
        const BusState before = bus;
        float l = 0, r = 0;
        busFrame(bus, l, r, (1 - acidPan) * acid, (1 + acidPan) * acid, set);
        left[k] = l;
        right[k] = r;
        if (sameState(bus, before)) {
            std::fill(left + k + 1, left + frames, l);
            std::fill(right + k + 1, right + frames, r);
            settled.known = true;
            silenceKey(settled.key, bus, set, acidPan);
            settled.left = l;
            settled.right = r;
            return;
        }
    }
}

} // namespace

void OrvekEngine::masterBusBlock(float* left, float* right, float acidPan, uint32_t frames) {
    const BusSettings set = busSettings(snapshot.mix, toneCoefficient, filterCoefficient);
    BusState bus{master.toneLeft, master.toneRight, master.filterLeft, master.filterRight, master.compressorGain};
    OrvekAcidRun run(acid, sampleRate);
    if (run.silent() && allZero(left, frames) && allZero(right, frames)) {
        run.skipSilent(frames);
        busSilence(bus, left, right, acidPan, set, frames, master.settled);
    } else {
        const float acidGain = gains[ORVEK_ACID_TRACK];
        for (uint32_t at = 0; at < frames; at += busBlock)
            busRun(bus, left + at, right + at, run, acidGain, acidPan, set, std::min(frames - at, busBlock));
    }
    run.finish();
    master.toneLeft = bus.toneLeft;
    master.toneRight = bus.toneRight;
    master.filterLeft = bus.filterLeft;
    master.filterRight = bus.filterRight;
    master.compressorGain = bus.compressorGain;
}

void OrvekEngine::masterBusSilence(float* left, float* right, float acidPan, uint32_t frames) {
    const BusSettings set = busSettings(snapshot.mix, toneCoefficient, filterCoefficient);
    BusState bus{master.toneLeft, master.toneRight, master.filterLeft, master.filterRight, master.compressorGain};
    busSilence(bus, left, right, acidPan, set, frames, master.settled);
    master.toneLeft = bus.toneLeft;
    master.toneRight = bus.toneRight;
    master.filterLeft = bus.filterLeft;
    master.filterRight = bus.filterRight;
    master.compressorGain = bus.compressorGain;
}
