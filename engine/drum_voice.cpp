// Synthesised drum voices: set-up, the per-sample step, the block renderer and voice allocation.
#include <algorithm>
#include <bit>
#include <cmath>

#include "engine.h"
#include "oscillator_lanes.h"
#include "vector_code.h"

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr float silence = 0.00018f;

void advance(double& phase, double increment) {
    phase += increment;
    if (phase >= 1) phase -= 1;
}

float bandPass(OrvekDrumLayer& layer, float noise) {
    layer.highState += layer.highCoefficient * (noise - layer.highState);
    layer.lowState += layer.lowCoefficient * (noise - layer.lowState);
    return layer.highState - layer.lowState;
}

} // namespace

void OrvekDrumVoice::start(int32_t track_, const OrvekPadPatch& patch, uint32_t hitCount, uint32_t seed_,
                           float velocity, double rate, float tune, float decay, float punch) {
    *this = OrvekDrumVoice{};
    track = track_;
    seed = seed_;
    pan = patch.pan;
    amplitude = 1;
    chokeStep = static_cast<float>(1.0 / (0.004 * rate));
    choked = false;

    // Successive hits of a track cycle through -1, 0, +1.
    const int h = static_cast<int>(hitCount % 3) - 1;
    const float pitch = static_cast<float>((1 + 0.009 * h) * std::exp2(tune / 12.0));

    const double v = velocity;
    const float scales[3] = {
        static_cast<float>((punch + 0.5) * (1 + 0.055 * h) * std::pow(v, 1.5)),
        static_cast<float>((0.08 * v + 0.92) * v),
        static_cast<float>((0.22 * v + 0.78) * v * (1 - 0.045 * h)),
    };
    float sum = 0;
    for (int i = 0; i < 3; ++i) {
        startLayer(layers[i], patch.layers[i], scales[i], pitch, decay, rate);
        sum += layers[i].gain * layers[i].envelope;
    }
    level = sum;
}

void OrvekDrumVoice::startLayer(OrvekDrumLayer& layer, const OrvekPadLayer& patchLayer, float scale, float pitch,
                                float decayMultiplier, double rate) {
    layer = OrvekDrumLayer{};
    if (patchLayer.type < 1 || patchLayer.type > 5) return; // silent, ended
    layer.type = patchLayer.type;

    layer.gain = scale * patchLayer.level;
    layer.envelope = 1;
    layer.sweep = 1;
    layer.attackLevel = 0;
    layer.attackIncrement = static_cast<float>(1.0 / (patchLayer.attack * rate));
    layer.envelopeFactor = static_cast<float>(std::exp(-1.0 / (double(decayMultiplier) * patchLayer.decay * rate)));
    const double sweepTime = std::clamp(0.14 * patchLayer.decay, 0.007, 0.035);
    layer.sweepFactor = static_cast<float>(std::exp(-1.0 / (sweepTime * rate)));

    switch (layer.type) {
    case 1:
    case 2:
    case 3: {
        const double m = layer.type == 1 ? 1.0 : 1.0 + patchLayer.ratio;
        layer.carrierIncrement = std::min(0.44 / m, double(pitch) * patchLayer.frequency / rate);
        layer.modulatorIncrement = patchLayer.ratio * layer.carrierIncrement;
        layer.amount = layer.type == 1 ? static_cast<float>(patchLayer.amount / rate) : patchLayer.amount;
        break;
    }
    case 4:
    case 5: {
        const double high = std::min(double(pitch) * patchLayer.ratio, 0.45 * rate);
        const double low = std::min(double(pitch) * patchLayer.frequency, 0.42 * rate);
        layer.highCoefficient = static_cast<float>(1 - std::exp(-twoPi * high / rate));
        layer.lowCoefficient = static_cast<float>(1 - std::exp(-twoPi * low / rate));
        layer.amount = patchLayer.amount;
        // The spacing is stored as a float: trunc in double, so 0.011f at 48 kHz gives 527, not 528.
        layer.burstSpacing = layer.type == 5 ? static_cast<uint32_t>(rate * double(patchLayer.amount)) : 0;
        break;
    }
    }
}

float OrvekDrumVoice::tickLayer(OrvekDrumLayer& layer, float noise) {
    float out;
    switch (layer.type) {
    case 1:
        advance(layer.carrierPhase, layer.amount * layer.sweep + layer.carrierIncrement);
        out = static_cast<float>(std::sin(twoPi * layer.carrierPhase));
        break;
    case 2:
        advance(layer.carrierPhase, layer.carrierIncrement);
        advance(layer.modulatorPhase, layer.modulatorIncrement);
        out = static_cast<float>(std::sin(layer.amount * layer.sweep * std::sin(twoPi * layer.modulatorPhase) +
                                          twoPi * layer.carrierPhase));
        break;
    case 3:
        advance(layer.carrierPhase, layer.carrierIncrement);
        advance(layer.modulatorPhase, layer.modulatorIncrement);
        out = static_cast<float>((0.76 * std::sin(twoPi * layer.modulatorPhase) + 0.24) *
                                 std::sin(twoPi * layer.carrierPhase));
        break;
    case 4:
        out = bandPass(layer, noise);
        break;
    case 5: {
        // Three bursts B frames apart, each falling off quadratically.
        out = bandPass(layer, noise);
        const uint32_t b = layer.burstSpacing;
        if (layer.counter >= 3 * b) {
            out = 0;
        } else {
            const float fall = 1 - static_cast<float>(layer.counter % b) / static_cast<float>(b);
            out *= fall * fall;
        }
        break;
    }
    default:
        return 0;
    }

    out = out * layer.gain * layer.envelope * layer.attackLevel;
    layer.envelope *= layer.envelopeFactor;
    layer.sweep *= layer.sweepFactor;
    layer.attackLevel = std::min(layer.attackLevel + layer.attackIncrement, 1.0f);
    layer.counter += 1;
    if (layer.envelope * layer.gain < silence ||
        (layer.burstSpacing != 0 && layer.counter >= 3 * layer.burstSpacing)) {
        layer.type = 0;
        layer.envelope = 0;
    }
    return out;
}

float OrvekDrumVoice::tick() {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    const float n = static_cast<float>(seed >> 8) * 0x1p-23f - 1;

    const float a = tickLayer(layers[0], n);
    const float b = tickLayer(layers[1], -n);
    const float c = tickLayer(layers[2], n);

    if (choked) amplitude = std::max(amplitude - chokeStep, 0.0f);
    level = (layers[0].gain * layers[0].envelope + layers[1].gain * layers[1].envelope +
             layers[2].gain * layers[2].envelope) *
            amplitude;
    if (level < silence) track = -1;
    return (a + b + c) * amplitude;
}

// --- Oscillator blocks. ---

// On x86-64 (ORVEK_AVX2_KERNELS) the block loops are also built for AVX2 with fused multiply-adds and
// chosen at start-up. Only the fast path, whose result is checked against its error bound, uses
// them; so every build gives the same floats.

namespace {

constexpr double inversePi = 0x1.45f306dc9c883p-2;
// pi in three parts; the first two have 33 significant bits, so q times either is exact for |q| < 2^20.
constexpr double piHigh = 0x1.921fb544p+1;
constexpr double piMiddle = 0x1.0b4611a6p-33;
constexpr double piLow = 0x1.3198a2e037073p-68;
// Adding this rounds a double below 2^51 to an integer held in the low bits of the mantissa.
constexpr double roundingShift = 0x1.8p52;
// Arguments up to this magnitude are reduced with an error far below the polynomial's.
constexpr double fastRange = 1024;

// The Taylor series of sin on [-pi/2, pi/2] to degree 19.
using namespace orvek::oscillator_lanes::sine_taylor;

// a * b + c, rounded once when Fused (only inside functions built for FMA).
template <bool Fused> ORVEK_ALWAYS_INLINE double mulAdd(double a, double b, double c) {
    if constexpr (Fused) {
        return __builtin_fma(a, b, c);
    } else {
        return a * b + c;
    }
}

// sin x for |x| <= fastRange, within 2^-50 of it relative to the result (plus 2^-111 absolute from
// the reduction): x = q pi + r with r in [-pi/2, pi/2], then sin x = (-1)^q sin r.
template <bool Fused> ORVEK_ALWAYS_INLINE double fastSin(double x) {
    const double shifted = mulAdd<Fused>(x, inversePi, roundingShift);
    const double q = shifted - roundingShift;
    const double r = mulAdd<Fused>(-q, piLow, mulAdd<Fused>(-q, piMiddle, mulAdd<Fused>(-q, piHigh, x)));
    const double r2 = r * r;
    double p = mulAdd<Fused>(r2, s19, s17);
    p = mulAdd<Fused>(r2, p, s15);
    p = mulAdd<Fused>(r2, p, s13);
    p = mulAdd<Fused>(r2, p, s11);
    p = mulAdd<Fused>(r2, p, s9);
    p = mulAdd<Fused>(r2, p, s7);
    p = mulAdd<Fused>(r2, p, s5);
    p = mulAdd<Fused>(r2, p, s3);
    const double s = mulAdd<Fused>(r * r2, p, r);
    // The lowest mantissa bit of `shifted` is the parity of q.
    return std::bit_cast<double>(std::bit_cast<uint64_t>(s) ^ (std::bit_cast<uint64_t>(shifted) << 63));
}

// A bound on |fastSin(x) - std::sin(x)| given fastSin's result s: fastSin's error above and one unit in
// the last place of std::sin, with a wide margin.
ORVEK_ALWAYS_INLINE double sineError(double s) { return std::fabs(s) * 0x1p-46 + 0x1p-90; }

// 1 when every double within `error` of v rounds to the float that v rounds to; then v rounds like
// the exact expression it approximates. The absolute part of every bound keeps a zero crossing from
// passing. (Both checks give ints, so that they combine without branches.)
ORVEK_ALWAYS_INLINE int roundsLike(double v, double error) {
    return static_cast<float>(v - error) == static_cast<float>(v + error);
}

ORVEK_ALWAYS_INLINE int inFastRange(double x) { return std::fabs(x) <= fastRange; }

// The sine output and whether it is certain to round like the exact expression.
template <bool Fused> ORVEK_ALWAYS_INLINE double fastSine(double c, bool& certain) {
    const double x = twoPi * c;
    const double s = fastSin<Fused>(x);
    certain = (unsigned(inFastRange(x)) & unsigned(roundsLike(s, sineError(s)))) != 0; // no branch
    return s;
}

// The FM output and its check: the modulator's error, scaled by the depth, moves the carrier's
// argument; both products and the sum round once more.
template <bool Fused> ORVEK_ALWAYS_INLINE double fastFM(double c, double m, double a, bool& certain) {
    const double xm = twoPi * m;
    const double sm = fastSin<Fused>(xm);
    const double y = mulAdd<Fused>(a, sm, twoPi * c);
    const double s = fastSin<Fused>(y);
    const double error = std::fabs(a) * (std::fabs(sm) * 0x1p-44 + 0x1p-88) + std::fabs(y) * 0x1p-50 +
                         std::fabs(s) * 0x1p-45 + 0x1p-88;
    certain = (unsigned(inFastRange(xm)) & unsigned(inFastRange(y)) & unsigned(roundsLike(s, error))) != 0;
    return s;
}

// The ring output and its check: each factor's error times the other factor, and the roundings.
template <bool Fused> ORVEK_ALWAYS_INLINE double fastRing(double c, double m, bool& certain) {
    const double xm = twoPi * m;
    const double xc = twoPi * c;
    const double sm = fastSin<Fused>(xm);
    const double sc = fastSin<Fused>(xc);
    const double u = mulAdd<Fused>(0.76, sm, 0.24);
    const double v = u * sc;
    const double error = (std::fabs(u) + 0x1p-45) * (std::fabs(sc) * 0x1p-46 + 0x1p-90) + std::fabs(sc) * 0x1p-45 +
                         std::fabs(v) * 0x1p-51 + 0x1p-88;
    certain = (unsigned(inFastRange(xm)) & unsigned(inFastRange(xc)) & unsigned(roundsLike(v, error))) != 0;
    return v;
}

// The expressions themselves, for the rare samples the fast path cannot vouch for. Never inlined into
// the kernels, so that they are never contracted into fused multiply-adds.
[[gnu::noinline]] float exactSine(double c) { return static_cast<float>(std::sin(twoPi * c)); }
[[gnu::noinline]] float exactFM(double c, double m, double a) {
    return static_cast<float>(std::sin(a * std::sin(twoPi * m) + twoPi * c));
}
[[gnu::noinline]] float exactRing(double c, double m) {
    return static_cast<float>((0.76 * std::sin(twoPi * m) + 0.24) * std::sin(twoPi * c));
}

// One pass that vectorises, then the exact expression wherever the check failed.
template <bool Fused>
ORVEK_ALWAYS_INLINE void sineLoop(const double* __restrict carrier, float* __restrict out, uint32_t frames) {
    int fallback = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        bool certain;
        out[i] = static_cast<float>(fastSine<Fused>(carrier[i], certain));
        fallback |= !certain;
    }
    if (fallback == 0) return;
    for (uint32_t i = 0; i < frames; ++i) {
        bool certain;
        fastSine<Fused>(carrier[i], certain);
        if (!certain) out[i] = exactSine(carrier[i]);
    }
}

template <bool Fused>
ORVEK_ALWAYS_INLINE void fmLoop(const double* __restrict carrier, const double* __restrict modulator,
                                const double* __restrict depth, float* __restrict out, uint32_t frames) {
    int fallback = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        bool certain;
        out[i] = static_cast<float>(fastFM<Fused>(carrier[i], modulator[i], depth[i], certain));
        fallback |= !certain;
    }
    if (fallback == 0) return;
    for (uint32_t i = 0; i < frames; ++i) {
        bool certain;
        fastFM<Fused>(carrier[i], modulator[i], depth[i], certain);
        if (!certain) out[i] = exactFM(carrier[i], modulator[i], depth[i]);
    }
}

template <bool Fused>
ORVEK_ALWAYS_INLINE void ringLoop(const double* __restrict carrier, const double* __restrict modulator,
                                  float* __restrict out, uint32_t frames) {
    int fallback = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        bool certain;
        out[i] = static_cast<float>(fastRing<Fused>(carrier[i], modulator[i], certain));
        fallback |= !certain;
    }
    if (fallback == 0) return;
    for (uint32_t i = 0; i < frames; ++i) {
        bool certain;
        fastRing<Fused>(carrier[i], modulator[i], certain);
        if (!certain) out[i] = exactRing(carrier[i], modulator[i]);
    }
}

void sineBaseline(const double* carrier, float* out, uint32_t frames) { sineLoop<false>(carrier, out, frames); }
void fmBaseline(const double* carrier, const double* modulator, const double* depth, float* out, uint32_t frames) {
    fmLoop<false>(carrier, modulator, depth, out, frames);
}
void ringBaseline(const double* carrier, const double* modulator, float* out, uint32_t frames) {
    ringLoop<false>(carrier, modulator, out, frames);
}

#ifdef ORVEK_AVX2_KERNELS
__attribute__((target("avx2,fma"))) void sineAvx2(const double* carrier, float* out, uint32_t frames) {
    sineLoop<true>(carrier, out, frames);
}
__attribute__((target("avx2,fma"))) void fmAvx2(const double* carrier, const double* modulator,
                                                const double* depth, float* out, uint32_t frames) {
    fmLoop<true>(carrier, modulator, depth, out, frames);
}
__attribute__((target("avx2,fma"))) void ringAvx2(const double* carrier, const double* modulator, float* out,
                                                  uint32_t frames) {
    ringLoop<true>(carrier, modulator, out, frames);
}
#endif

struct KernelTable {
    orvek::OscillatorKernels kernels[2];
    uint32_t count;
};

KernelTable availableKernels() {
    KernelTable table{{{"baseline", sineBaseline, fmBaseline, ringBaseline}}, 1};
#ifdef ORVEK_AVX2_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        table.kernels[table.count++] = {"avx2+fma", sineAvx2, fmAvx2, ringAvx2};
#endif
    return table;
}

// Worked out once while the program starts, before any engine exists.
const KernelTable kernelTable = availableKernels();
const orvek::OscillatorKernels& fastest = kernelTable.kernels[kernelTable.count - 1];

} // namespace

std::span<const orvek::OscillatorKernels> orvek::oscillatorKernels() {
    return {kernelTable.kernels, kernelTable.count};
}

void orvek::sineBlock(const double* carrier, float* out, uint32_t frames) { fastest.sine(carrier, out, frames); }

void orvek::fmBlock(const double* carrier, const double* modulator, const double* depth, float* out,
                    uint32_t frames) {
    fastest.fm(carrier, modulator, depth, out, frames);
}

void orvek::ringBlock(const double* carrier, const double* modulator, float* out, uint32_t frames) {
    fastest.ring(carrier, modulator, out, frames);
}

// --- Block rendering. ---

namespace {

constexpr uint32_t blockFrames = OrvekDrumVoice::blockFrames;

// What the first pass over a layer leaves for the second.
struct LayerBlock {
    float signal[blockFrames];         // oscillator or noise band, before gain, envelope and attack
    float envelope[blockFrames + 1];   // before each sample; the last entry is the value after the block
    float attack[blockFrames];         // attack level before each sample
    double carrier[blockFrames];       // oscillator phases, for the oscillator blocks
    double modulator[blockFrames];
    double depth[blockFrames];         // FM depth: amount x sweep
    uint32_t frames = 0;               // samples the layer sounds in this block
};

// The first pass over a playing layer of one type: every recurrence tickLayer steps (phases or noise
// band, sweep, envelope, attack, counter) in one loop, up to and including the sample at which the
// layer ends. Once the attack has reached 1 it stays there, and Attacking is false.
template <int Type, bool Attacking>
void layerChains(OrvekDrumLayer& layer, const float* noise, LayerBlock& block, uint32_t frames) {
    const double carrierIncrement = layer.carrierIncrement;
    const double modulatorIncrement = layer.modulatorIncrement;
    const float amount = layer.amount;
    const float sweepFactor = layer.sweepFactor;
    const float highCoefficient = layer.highCoefficient;
    const float lowCoefficient = layer.lowCoefficient;
    const float gain = layer.gain;
    const float envelopeFactor = layer.envelopeFactor;
    const float attackIncrement = layer.attackIncrement;
    const uint32_t burst = layer.burstSpacing;
    double carrier = layer.carrierPhase;
    double modulator = layer.modulatorPhase;
    float sweep = layer.sweep;
    float high = layer.highState;
    float low = layer.lowState;
    float envelope = layer.envelope;
    float attack = layer.attackLevel;
    uint32_t counter = layer.counter;
    uint32_t phase = burst != 0 ? counter % burst : 0; // counter % burst, kept without dividing

    uint32_t i = 0;
    bool ended = false;
    while (i < frames) {
        if constexpr (Type == 1) {
            advance(carrier, amount * sweep + carrierIncrement);
            block.carrier[i] = carrier;
        } else if constexpr (Type == 2 || Type == 3) {
            advance(carrier, carrierIncrement);
            advance(modulator, modulatorIncrement);
            block.carrier[i] = carrier;
            block.modulator[i] = modulator;
            if constexpr (Type == 2) block.depth[i] = amount * sweep;
        } else {
            high += highCoefficient * (noise[i] - high);
            low += lowCoefficient * (noise[i] - low);
            float out = high - low;
            if constexpr (Type == 5) {
                if (counter >= 3 * burst) {
                    out = 0;
                } else {
                    const float fall = 1 - static_cast<float>(phase) / static_cast<float>(burst);
                    out *= fall * fall;
                    phase = phase + 1 == burst ? 0 : phase + 1;
                }
            }
            block.signal[i] = out;
        }
        block.envelope[i] = envelope;
        sweep *= sweepFactor;
        envelope *= envelopeFactor;
        if constexpr (Attacking) {
            block.attack[i] = attack;
            attack = std::min(attack + attackIncrement, 1.0f);
        }
        counter += 1;
        ++i;
        if (envelope * gain < silence || (burst != 0 && counter >= 3 * burst)) {
            ended = true;
            break;
        }
    }
    if (ended) {
        layer.type = 0;
        envelope = 0;
    }
    block.envelope[i] = envelope;
    block.frames = i;
    layer.carrierPhase = carrier;
    layer.modulatorPhase = modulator;
    layer.sweep = sweep;
    layer.highState = high;
    layer.lowState = low;
    layer.envelope = envelope;
    layer.attackLevel = attack;
    layer.counter = counter;
}

template <int Type>
void layerChains(OrvekDrumLayer& layer, const float* noise, LayerBlock& block, uint32_t frames, bool attacking) {
    if (attacking) {
        layerChains<Type, true>(layer, noise, block, frames);
    } else {
        layerChains<Type, false>(layer, noise, block, frames);
    }
}

// A layer over a block: what tickLayer returns in out, and gain x envelope after each sample in level.
void renderLayer(OrvekDrumLayer& layer, const float* noise, float* out, float* level, uint32_t frames) {
    const float gain = layer.gain;
    const bool attacking = layer.attackLevel != 1.0f;
    LayerBlock block;
    switch (layer.type) {
    case 1:
        layerChains<1>(layer, noise, block, frames, attacking);
        orvek::sineBlock(block.carrier, block.signal, block.frames);
        break;
    case 2:
        layerChains<2>(layer, noise, block, frames, attacking);
        orvek::fmBlock(block.carrier, block.modulator, block.depth, block.signal, block.frames);
        break;
    case 3:
        layerChains<3>(layer, noise, block, frames, attacking);
        orvek::ringBlock(block.carrier, block.modulator, block.signal, block.frames);
        break;
    case 4:
        layerChains<4>(layer, noise, block, frames, attacking);
        break;
    case 5:
        layerChains<5>(layer, noise, block, frames, attacking);
        break;
    default: // silent: nothing changes
        std::fill_n(out, frames, 0.0f);
        std::fill_n(level, frames, gain * layer.envelope);
        return;
    }
    const uint32_t sounding = block.frames;
    if (attacking) {
        for (uint32_t i = 0; i < sounding; ++i) out[i] = block.signal[i] * gain * block.envelope[i] * block.attack[i];
    } else { // times an attack of exactly 1
        for (uint32_t i = 0; i < sounding; ++i) out[i] = block.signal[i] * gain * block.envelope[i];
    }
    for (uint32_t i = 0; i < sounding; ++i) level[i] = gain * block.envelope[i + 1];
    std::fill_n(out + sounding, frames - sounding, 0.0f);
    std::fill_n(level + sounding, frames - sounding, gain * block.envelope[sounding]);
}

bool usesNoise(const OrvekDrumLayer& layer) { return layer.type == 4 || layer.type == 5; }

constexpr float zeroRow[blockFrames] = {};

// A voice's layer rows summed, times the voice's amplitude and the track's gain, added into the mix
// with each side's pan gain: the same operations in the same order in every build.
struct MixGains {
    float amplitude, gain, left, right;
};

ORVEK_ALWAYS_INLINE void mixRows(float* __restrict left, float* __restrict right, const float* const* rows,
                                 const MixGains& gains, uint32_t frames) {
    const float* a = rows[0];
    const float* b = rows[1];
    const float* c = rows[2];
    for (uint32_t k = 0; k < frames; ++k) {
        const float sample = (a[k] + b[k] + c[k]) * gains.amplitude * gains.gain;
        left[k] += sample * gains.left;
        right[k] += sample * gains.right;
    }
}

void mixRowsBaseline(float* left, float* right, const float* const* rows, const MixGains& gains, uint32_t frames) {
    mixRows(left, right, rows, gains, frames);
}
ORVEK_TARGET_AVX2 void mixRowsAvx2(float* left, float* right, const float* const* rows, const MixGains& gains,
                                   uint32_t frames) {
    mixRows(left, right, rows, gains, frames);
}

using MixKernel = void (*)(float*, float*, const float* const*, const MixGains&, uint32_t);
const MixKernel mixKernel = avx2OrBaseline<MixKernel>(mixRowsAvx2, mixRowsBaseline);

} // namespace

uint32_t OrvekDrumVoice::render(float* out, uint32_t frames) { return renderWithLayers(out, frames, LayerRun{}); }

uint32_t OrvekDrumVoice::renderWithLayers(float* out, uint32_t frames, const LayerRun& given) {
    frames = std::min(frames, blockFrames);
    if (frames == 0) return 0;
    LayerRows rows;
    layerRows(frames, given, rows);
    return combine(out, frames, rows);
}

uint32_t OrvekDrumVoice::mixWithLayers(float* __restrict left, float* __restrict right, float gain, float pan,
                                       uint32_t frames, const LayerRun& given) {
    frames = std::min(frames, blockFrames);
    if (frames == 0) return 0;
    LayerRows rows;
    layerRows(frames, given, rows);
    const float leftGain = 1 - pan;
    const float rightGain = 1 + pan;
    if (choked) {
        float out[blockFrames];
        const uint32_t produced = combine(out, frames, rows);
        for (uint32_t k = 0; k < produced; ++k) {
            const float sample = out[k] * gain;
            left[k] += sample * leftGain;
            right[k] += sample * rightGain;
        }
        return produced;
    }
    // The same products as combine() and the mix after it, without the samples between them.
    const uint32_t produced = soundingFrames(frames, rows);
    const MixGains gains{amplitude, gain, leftGain, rightGain};
    mixKernel(left, right, rows.out, gains, produced);
    return produced;
}

void OrvekDrumVoice::layerRows(uint32_t frames, const LayerRun& given, LayerRows& rows) {
    // Layers only ever end, so once no noise layer plays the seed is never read again.
    float noise[blockFrames];
    float negated[blockFrames];
    const auto ownNoise = [&](int l) { return given.out[l] == nullptr && usesNoise(layers[l]); };
    if (ownNoise(0) || ownNoise(1) || ownNoise(2)) {
        for (uint32_t i = 0; i < frames; ++i) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            noise[i] = static_cast<float>(seed >> 8) * 0x1p-23f - 1;
        }
        if (ownNoise(1))
            for (uint32_t i = 0; i < frames; ++i) negated[i] = -noise[i];
    }

    for (int l = 0; l < 3; ++l) {
        rows.start[l] = given.start[l];
        if (given.out[l] != nullptr) {
            rows.out[l] = given.out[l];
            rows.level[l] = nullptr;
        } else if (layers[l].type == 0 && std::bit_cast<uint32_t>(layers[l].gain * layers[l].envelope) == 0) {
            // An ended layer gives +0 and its level stays +0.
            rows.out[l] = zeroRow;
            rows.level[l] = zeroRow;
        } else {
            renderLayer(layers[l], l == 1 ? negated : noise, rows.own[l], rows.ownLevel[l], frames);
            rows.out[l] = rows.own[l];
            rows.level[l] = rows.ownLevel[l];
        }
    }
}

uint32_t OrvekDrumVoice::combine(float* out, uint32_t frames, const LayerRows& rows) {
    const float* a = rows.out[0];
    const float* b = rows.out[1];
    const float* c = rows.out[2];
    if (choked) {
        float replayed[3][blockFrames];
        const float* levels[3];
        levelRows(frames, rows, replayed, levels);
        const float* levelA = levels[0];
        const float* levelB = levels[1];
        const float* levelC = levels[2];
        for (uint32_t i = 0; i < frames; ++i) {
            amplitude = std::max(amplitude - chokeStep, 0.0f);
            level = (levelA[i] + levelB[i] + levelC[i]) * amplitude;
            out[i] = (a[i] + b[i] + c[i]) * amplitude;
            if (level < silence) {
                track = -1;
                return i + 1;
            }
        }
        return frames;
    }
    const uint32_t produced = soundingFrames(frames, rows);
    const float gain = amplitude;
    float* __restrict sum = out;
    for (uint32_t i = 0; i < produced; ++i) sum[i] = (a[i] + b[i] + c[i]) * gain;
    return produced;
}

uint32_t OrvekDrumVoice::soundingFrames(uint32_t frames, const LayerRows& rows) {
    const float gain = amplitude;
    // A given layer's level after the block is its state's: the lanes leave an ended layer's
    // envelope +0, as its level row ends.
    const uint32_t lastFrame = frames - 1;
    float last[3];
    for (int l = 0; l < 3; ++l)
        last[l] = rows.level[l] != nullptr ? rows.level[l][lastFrame] : layers[l].gain * layers[l].envelope;
    // Envelopes only fall, so the level never rises within a block: unless the last sample is below
    // the threshold, none is.
    const float lastLevel = (last[0] + last[1] + last[2]) * gain;
    if (!(lastLevel < silence)) {
        level = lastLevel;
        return frames;
    }
    float replayed[3][blockFrames];
    const float* levels[3];
    levelRows(frames, rows, replayed, levels);
    for (uint32_t i = 0; i < frames; ++i) {
        const float frameLevel = (levels[0][i] + levels[1][i] + levels[2][i]) * gain;
        if (frameLevel < silence) {
            level = frameLevel;
            track = -1;
            return i + 1;
        }
    }
    level = lastLevel;
    return frames;
}

void OrvekDrumVoice::levelRows(uint32_t frames, const LayerRows& rows, float (*replayed)[blockFrames],
                               const float** levels) const {
    for (int l = 0; l < 3; ++l) {
        if (rows.level[l] != nullptr) {
            levels[l] = rows.level[l];
        } else {
            replayLevels(layers[l], *rows.start[l], frames, replayed[l]);
            levels[l] = replayed[l];
        }
    }
}

void OrvekDrumVoice::replayLevels(const OrvekDrumLayer& layer, const orvek::LayerStart& start, uint32_t frames,
                                  float* level) {
    const float gain = layer.gain;
    const float envelopeFactor = layer.envelopeFactor;
    const uint32_t burst = layer.burstSpacing;
    float envelope = start.envelope;
    uint32_t counter = start.counter;
    bool sounding = true;
    for (uint32_t i = 0; i < frames; ++i) {
        const float next = envelope * envelopeFactor;
        counter += 1;
        if (sounding && (next * gain < silence || (burst != 0 && counter >= 3 * burst))) sounding = false;
        envelope = sounding ? next : 0.0f;
        level[i] = gain * envelope;
    }
}

// --- Noise layers of many voices at once. ---

namespace {

constexpr uint32_t lanes = orvek::NoiseLanes::lanes;

// The state of up to eight noise layers, one per lane, each stepped exactly as layerChains steps it.
struct LaneState {
    uint32_t seed[lanes];
    float sign[lanes]; // layer 1 hears the negated noise
    float highCoefficient[lanes], lowCoefficient[lanes], high[lanes], low[lanes];
    float gain[lanes], envelope[lanes], envelopeFactor[lanes], attack[lanes], attackIncrement[lanes];
    uint32_t counter[lanes], burst[lanes], burstEnd[lanes], phase[lanes];
    int32_t clap[lanes], alive[lanes];
};

using F8 = float __attribute__((vector_size(32)));
using I8 = int32_t __attribute__((vector_size(32)));
using U8 = uint32_t __attribute__((vector_size(32)));

template <typename T> ORVEK_ALWAYS_INLINE T loadLanes(const void* p) {
    T v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
template <typename T> ORVEK_ALWAYS_INLINE void storeLanes(void* p, T v) { __builtin_memcpy(p, &v, sizeof v); }
ORVEK_ALWAYS_INLINE F8 splat8(float x) { return F8{x, x, x, x, x, x, x, x}; }

// Frames i to i + 7 of the eight lanes (one vector per frame) into each lane's row.
ORVEK_ALWAYS_INLINE void storeTransposed(const F8* run, float (*rows)[OrvekDrumVoice::blockFrames], uint32_t i) {
    F8 t[8], u[8];
    for (uint32_t k = 0; k < 8; k += 2) {
        t[k] = __builtin_shufflevector(run[k], run[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[k + 1] = __builtin_shufflevector(run[k], run[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (uint32_t k = 0; k < 8; k += 4) {
        u[k] = __builtin_shufflevector(t[k], t[k + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[k + 1] = __builtin_shufflevector(t[k], t[k + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[k + 2] = __builtin_shufflevector(t[k + 1], t[k + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[k + 3] = __builtin_shufflevector(t[k + 1], t[k + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (uint32_t l = 0; l < 4; ++l) {
        storeLanes(rows[l] + i, __builtin_shufflevector(u[l], u[l + 4], 0, 1, 2, 3, 8, 9, 10, 11));
        storeLanes(rows[l + 4] + i, __builtin_shufflevector(u[l], u[l + 4], 4, 5, 6, 7, 12, 13, 14, 15));
    }
}

// Frame by frame with the eight lanes' state in registers, every lane as layerChains steps it.
// Claps: whether any lane is a clap; without, the burst shaping is left out. Attacking: whether any
// lane's attack is still below 1 (once there, it stays).
template <bool Claps, bool Attacking>
ORVEK_ALWAYS_INLINE void laneLoop(LaneState& s, float (*__restrict out)[OrvekDrumVoice::blockFrames], uint32_t frames) {
    U8 seed = loadLanes<U8>(s.seed);
    F8 high = loadLanes<F8>(s.high), low = loadLanes<F8>(s.low);
    F8 envelope = loadLanes<F8>(s.envelope), attack = loadLanes<F8>(s.attack);
    U8 counter = loadLanes<U8>(s.counter), phase = loadLanes<U8>(s.phase);
    I8 alive = loadLanes<I8>(s.alive) != I8{}; // all ones in live lanes
    const F8 sign = loadLanes<F8>(s.sign), highCoefficient = loadLanes<F8>(s.highCoefficient);
    const F8 lowCoefficient = loadLanes<F8>(s.lowCoefficient), gain = loadLanes<F8>(s.gain);
    const F8 envelopeFactor = loadLanes<F8>(s.envelopeFactor), attackIncrement = loadLanes<F8>(s.attackIncrement);
    const U8 burst = loadLanes<U8>(s.burst), burstEnd = loadLanes<U8>(s.burstEnd);
    const I8 clap = loadLanes<I8>(s.clap) != I8{};
    const F8 burstLength = __builtin_convertvector((I8)burst, F8);
    const F8 zero = splat8(0.0f);

    F8 outRun[OrvekDrumVoice::blockFrames];
    for (uint32_t i = 0; i < frames; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        const F8 noise = __builtin_convertvector((I8)(seed >> 8), F8) * splat8(0x1p-23f) - splat8(1.0f);
        const F8 n = noise * sign;
        high += highCoefficient * (n - high);
        low += lowCoefficient * (n - low);
        F8 band = high - low;
        const U8 next_counter = counter + 1;
        I8 burstEnds = I8{};
        if constexpr (Claps) {
            // Clap bursts (the fall is not used for plain noise).
            const F8 fall = splat8(1.0f) - __builtin_convertvector((I8)phase, F8) / burstLength;
            const F8 shaped = counter >= burstEnd ? zero : band * (fall * fall);
            band = clap ? shaped : band;
            phase = phase + 1 == burst ? U8{} : phase + 1;
            burstEnds = burst != 0 && next_counter >= burstEnd;
        }
        const F8 result = Attacking ? band * gain * envelope * attack : band * gain * envelope;
        const F8 next = envelope * envelopeFactor;
        if constexpr (Attacking) {
            const F8 stepped = attack + attackIncrement;
            attack = stepped < 1.0f ? stepped : splat8(1.0f);
        }
        counter = next_counter;
        const I8 ends = next * gain < silence || burstEnds;
        const F8 kept = ends ? zero : next;
        outRun[i] = alive ? result : zero;
        envelope = alive ? kept : zero;
        alive = alive && !ends;
    }
    uint32_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        storeTransposed(outRun + i, out, i);
    }
    for (; i < frames; ++i) {
        for (uint32_t l = 0; l < lanes; ++l) {
            out[l][i] = outRun[i][l];
        }
    }
    storeLanes(s.seed, seed);
    storeLanes(s.high, high);
    storeLanes(s.low, low);
    storeLanes(s.envelope, envelope);
    storeLanes(s.attack, attack);
    storeLanes(s.counter, counter);
    storeLanes(s.phase, phase);
    storeLanes(s.alive, alive & I8{1, 1, 1, 1, 1, 1, 1, 1});
}

using Rows = float (*)[OrvekDrumVoice::blockFrames];

ORVEK_ALWAYS_INLINE void laneLoop(LaneState& s, Rows out, uint32_t frames) {
    int32_t claps = 0;
    int32_t attacking = 0;
    for (uint32_t l = 0; l < lanes; ++l) {
        claps |= s.clap[l];
        attacking |= s.alive[l] != 0 && s.attack[l] != 1.0f;
    }
    if (claps != 0 && attacking != 0) laneLoop<true, true>(s, out, frames);
    if (claps != 0 && attacking == 0) laneLoop<true, false>(s, out, frames);
    if (claps == 0 && attacking != 0) laneLoop<false, true>(s, out, frames);
    if (claps == 0 && attacking == 0) laneLoop<false, false>(s, out, frames);
}

void laneLoopBaseline(LaneState& s, Rows out, uint32_t frames) { laneLoop(s, out, frames); }
ORVEK_TARGET_AVX2 void laneLoopAvx2(LaneState& s, Rows out, uint32_t frames) { laneLoop(s, out, frames); }

using LaneKernel = void (*)(LaneState&, Rows, uint32_t);
const LaneKernel laneKernel = avx2OrBaseline<LaneKernel>(laneLoopAvx2, laneLoopBaseline);

} // namespace

void orvek::NoiseLanes::render(OrvekDrumVoice* const* voices, const uint8_t* layerIndex, uint32_t count,
                               uint32_t frames, float (*out)[OrvekDrumVoice::blockFrames], LayerStart* start) {
    // A voice's layers may fall into two groups: each starts from the seed before the block.
    uint32_t seeds[3 * 64];
    count = std::min<uint32_t>(count, 3 * 64);
    for (uint32_t k = 0; k < count; ++k) seeds[k] = voices[k]->seed;
    for (uint32_t first = 0; first < count; first += lanes) {
        const uint32_t used = std::min(count - first, lanes);
        // Every field of every lane is set (a lane beyond `used` silent, its noise unused), which
        // costs less than clearing the state first.
        static constexpr OrvekDrumLayer unused{.envelopeFactor = 1};
        LaneState s;
        for (uint32_t l = 0; l < lanes; ++l) {
            const bool live = l < used;
            const OrvekDrumLayer& layer = live ? voices[first + l]->layers[layerIndex[first + l]] : unused;
            s.seed[l] = live ? seeds[first + l] : 0;
            s.sign[l] = live && layerIndex[first + l] == 1 ? -1.0f : 1.0f;
            s.highCoefficient[l] = layer.highCoefficient;
            s.lowCoefficient[l] = layer.lowCoefficient;
            s.high[l] = layer.highState;
            s.low[l] = layer.lowState;
            s.gain[l] = layer.gain;
            s.envelope[l] = layer.envelope;
            s.envelopeFactor[l] = layer.envelopeFactor;
            s.attack[l] = layer.attackLevel;
            s.attackIncrement[l] = layer.attackIncrement;
            s.counter[l] = layer.counter;
            s.burst[l] = layer.burstSpacing;
            s.burstEnd[l] = 3 * layer.burstSpacing;
            s.clap[l] = layer.type == 5 ? 1 : 0;
            s.phase[l] = layer.burstSpacing != 0 ? layer.counter % layer.burstSpacing : 0;
            s.alive[l] = live ? 1 : 0;
            if (live) start[first + l] = {layer.envelope, layer.counter};
        }
        laneKernel(s, out + first, frames);
        for (uint32_t l = 0; l < used; ++l) {
            OrvekDrumVoice& voice = *voices[first + l];
            OrvekDrumLayer& layer = voice.layers[layerIndex[first + l]];
            voice.seed = s.seed[l];
            layer.highState = s.high[l];
            layer.lowState = s.low[l];
            layer.envelope = s.envelope[l];
            layer.attackLevel = s.attack[l];
            layer.counter = s.counter[l];
            if (s.alive[l] == 0) layer.type = 0;
        }
    }
}

// --- Oscillator layers of many voices at once. ---

namespace {

bool oscillatorLanesAvx2() {
#ifdef ORVEK_OSC_LANES_AVX2
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

#ifdef ORVEK_OSC_LANES_AVX2
const orvek::oscillator_lanes::Kernel oscillatorKernel =
    oscillatorLanesAvx2() ? orvek::oscillator_lanes::renderAvx2 : orvek::oscillator_lanes::renderBaseline;
const orvek::oscillator_lanes::SinePairKernel sinePairKernel =
    oscillatorLanesAvx2() ? orvek::oscillator_lanes::renderSinePairAvx2 : orvek::oscillator_lanes::renderSinePairBaseline;
#else
const orvek::oscillator_lanes::Kernel oscillatorKernel = orvek::oscillator_lanes::renderBaseline;
const orvek::oscillator_lanes::SinePairKernel sinePairKernel = orvek::oscillator_lanes::renderSinePairBaseline;
#endif

} // namespace

void orvek::OscillatorLanes::render(int32_t type, OrvekDrumVoice* const* voices, const uint8_t* layerIndex,
                                    uint32_t count, uint32_t frames, float (*out)[OrvekDrumVoice::blockFrames],
                                    LayerStart* start) {
    if (type < 1 || type > 3) return;
    // The fields the type reads: sine layers have no modulator, ring layers no sweep, and only ring
    // layers rotate their carrier.
    const bool modulated = type != 1;
    const bool swept = type != 3;
    const bool rotatedCarrier = type == 3;
    // Every field the type reads is set for every lane (a lane beyond `used` from a silent layer),
    // which costs less than clearing the state first.
    const auto fill = [&](orvek::oscillator_lanes::State& s, uint32_t first, uint32_t used) {
        static constexpr OrvekDrumLayer unused{};
        for (uint32_t l = 0; l < lanes; ++l) {
            const OrvekDrumLayer& layer = l < used ? voices[first + l]->layers[layerIndex[first + l]] : unused;
            s.carrier[l] = layer.carrierPhase;
            s.carrierIncrement[l] = layer.carrierIncrement;
            if (modulated) {
                s.modulator[l] = layer.modulatorPhase;
                s.modulatorIncrement[l] = layer.modulatorIncrement;
                s.modulatorSine[l] = layer.modulatorSine;
                s.modulatorCosine[l] = layer.modulatorCosine;
            }
            if (rotatedCarrier) {
                s.carrierSine[l] = layer.carrierSine;
                s.carrierCosine[l] = layer.carrierCosine;
            }
            if (swept) {
                s.amount[l] = layer.amount;
                s.sweep[l] = layer.sweep;
                s.sweepFactor[l] = layer.sweepFactor;
            }
            s.gain[l] = layer.gain;
            s.envelope[l] = layer.envelope;
            s.envelopeFactor[l] = layer.envelopeFactor;
            s.attack[l] = layer.attackLevel;
            s.attackIncrement[l] = layer.attackIncrement;
            s.counter[l] = layer.counter;
            s.alive[l] = l < used ? 1 : 0;
            if (l < used) start[first + l] = {layer.envelope, layer.counter};
        }
    };
    const auto keep = [&](const orvek::oscillator_lanes::State& s, uint32_t first, uint32_t used) {
        for (uint32_t l = 0; l < used; ++l) {
            OrvekDrumLayer& layer = voices[first + l]->layers[layerIndex[first + l]];
            layer.carrierPhase = s.carrier[l];
            if (modulated) {
                layer.modulatorPhase = s.modulator[l];
                layer.modulatorSine = s.modulatorSine[l];
                layer.modulatorCosine = s.modulatorCosine[l];
            }
            if (rotatedCarrier) {
                layer.carrierSine = s.carrierSine[l];
                layer.carrierCosine = s.carrierCosine[l];
            }
            if (swept) layer.sweep = s.sweep[l];
            layer.envelope = s.envelope[l];
            layer.attackLevel = s.attack[l];
            layer.counter = s.counter[l];
            if (s.alive[l] == 0) layer.type = 0;
        }
    };
    for (uint32_t first = 0; first < count;) {
        // More than one vector of sine layers: two at once.
        const uint32_t vectors = type == 1 && count - first > lanes ? 2 : 1;
        orvek::oscillator_lanes::State s[2];
        uint32_t used[2];
        for (uint32_t v = 0; v < vectors; ++v) {
            used[v] = std::min(count - first - v * lanes, lanes);
            fill(s[v], first + v * lanes, used[v]);
        }
        if (vectors == 2) {
            sinePairKernel(s, out + first, frames);
        } else {
            oscillatorKernel(type, s[0], out + first, frames);
        }
        for (uint32_t v = 0; v < vectors; ++v) keep(s[v], first + v * lanes, used[v]);
        first += vectors * lanes;
    }
}

void OrvekEngine::triggerTrack(uint32_t track, float velocity) {
    if (track == ORVEK_ACID_TRACK) {
        acidPreview(velocity);
        return;
    }
    if (track > ORVEK_ACID_TRACK) return;

    logTakeEvent(ORVEK_TAKE_DRUM_HIT, static_cast<uint8_t>(track), 0, 0, velocity);

    // The hats choke the open hat; the sub chokes itself.
    const int32_t choke = track == 3 || track == 4 ? 4 : track == 5 ? 5 : -1;
    if (choke != -1)
        for (OrvekDrumVoice& voice : drumVoices)
            if (voice.track == choke) voice.choked = true;

    // The first idle voice, else the quietest (the first of equals).
    OrvekDrumVoice* chosen = nullptr;
    for (OrvekDrumVoice& voice : drumVoices)
        if (voice.track == -1) {
            chosen = &voice;
            break;
        }
    if (chosen == nullptr) {
        chosen = &drumVoices[0];
        for (OrvekDrumVoice& voice : drumVoices)
            if (voice.level < chosen->level) chosen = &voice;
    }

    voiceCounter += 1;
    const uint32_t seed = voiceCounter == 0 ? 1u : voiceCounter * 0x9E3779B9u;
    const uint32_t hitCount = hitCounters[track]++;
    const OrvekPadPatch& patch = *orvek::padPatch(snapshot.state.kit, track);
    const float* voice = &snapshot.mix.voices[4 * track];
    chosen->start(static_cast<int32_t>(track), patch, hitCount, seed, velocity, sampleRate, voice[0], voice[2],
                  snapshot.mix.macros[0]);
}
