// The master bus: input clips, Tone, Filter, Width, Drive, compressor and output limiter.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstring>

#include "engine.h"
#include "master_bus_kernel.h"

namespace {

using namespace orvek::master_bus;

Run chooseFastRun() {
#ifdef ORVEK_MASTER_BUS_FUSED
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return runFused;
#endif
    return runExact;
}

// Worked out once while the program starts, before any engine exists.
const Run chosenFastRun = chooseFastRun();

} // namespace

Run orvek::master_bus::fastRun() { return chosenFastRun; }

void orvek::master_bus::runExact(BusState& bus, float* left, float* right, OrvekAcidVoice& acid, double rate,
                                 float acidGain, float acidPan, const BusSettings& set, uint32_t frames) {
    runBus<false>(bus, left, right, acid, rate, acidGain, acidPan, set, frames);
}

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

ORVEK_BUS_INLINE void busFrame(BusState& bus, float& left, float& right, float acidLeft, float acidRight,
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
        const float al = __builtin_fabsf(l);
        const float ar = __builtin_fabsf(r);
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
    if (acidSilent(acid.envelope, acid.envelopeTarget) && allZero(left, frames) && allZero(right, frames)) {
        acid.gate = gateAfterSilence(acid.gate, frames);
        busSilence(bus, left, right, acidPan, set, frames, master.settled);
    } else {
        const Run run = exactReference ? runExact : chosenFastRun;
        run(bus, left, right, acid, sampleRate, gains[ORVEK_ACID_TRACK], acidPan, set, frames);
    }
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
