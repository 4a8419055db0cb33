// The oscillator lane kernel, included once by each build of it (oscillator_lanes.cpp, and
// oscillator_lanes_avx2.cpp with AVX2 and FMA). Everything here has internal linkage and nothing
// from the standard library is used, so that no code built for one instruction set is shared with
// the other build.
#pragma once

#include <cstdint>

#include "oscillator_lanes.h"
#include "vector_code.h"

namespace {

using namespace orvek::oscillator_lanes;

using D4 = double __attribute__((vector_size(32)));
using L4 = long long __attribute__((vector_size(32)));
using F4 = float __attribute__((vector_size(16)));
using I4 = int __attribute__((vector_size(16)));

ORVEK_ALWAYS_INLINE D4 splat(double x) { return D4{x, x, x, x}; }
ORVEK_ALWAYS_INLINE F4 splat(float x) { return F4{x, x, x, x}; }

// a * b + c, rounded once where the build has FMA.
ORVEK_ALWAYS_INLINE D4 mulAdd(D4 a, D4 b, D4 c) {
#if defined(__FMA__)
    return (D4)_mm256_fmadd_pd((__m256d)a, (__m256d)b, (__m256d)c);
#else
    return a * b + c;
#endif
}

// Four floats widened to doubles in one instruction where the build has AVX.
ORVEK_ALWAYS_INLINE D4 widen(F4 x) {
#if defined(__AVX__)
    return (D4)_mm256_cvtps_pd((__m128)x);
#else
    return __builtin_convertvector(x, D4);
#endif
}

ORVEK_ALWAYS_INLINE F4 choose(I4 mask, F4 yes, F4 no) { return (F4)(((I4)yes & mask) | ((I4)no & ~mask)); }

constexpr double twoPi = 6.283185307179586;
constexpr float silence = 0.00018f;
constexpr double inversePi = 0x1.45f306dc9c883p-2;
constexpr double pi = 0x1.921fb54442d18p+1;
// Adding this rounds a double below 2^51 to an integer held in the low bits of the mantissa.
constexpr double roundingShift = 0x1.8p52;

// sin 2 pi t for |t| <= 1/4 as t (c1 + c3 t^2 + ... + c11 t^10): the polynomial of degree 11 nearest
// to it in the largest error (found by the exchange algorithm), within 1.33e-11 there.
constexpr double c1 = 0x1.921fb5438494cp+2;
constexpr double c3 = -0x1.4abbce38aad96p+5;
constexpr double c5 = 0x1.466bbc0567c85p+6;
constexpr double c7 = -0x1.32d08e4caf800p+6;
constexpr double c9 = 0x1.4ffffaaf3db2dp+5;
constexpr double c11 = -0x1.cac8e86e673d6p+3;

// The same polynomial in r = 2 pi t for |r| <= pi/2: the coefficient of r^(2k+1) is c_(2k+1) / (2 pi)^(2k+1).
constexpr double twoPi2 = twoPi * twoPi;
constexpr double twoPi3 = twoPi2 * twoPi;
constexpr double twoPi5 = twoPi3 * twoPi2;
constexpr double twoPi7 = twoPi5 * twoPi2;
constexpr double twoPi9 = twoPi7 * twoPi2;
constexpr double twoPi11 = twoPi9 * twoPi2;

// r (c1 + c3 r^2 + ... + c11 r^10) by Horner's scheme: the longer chain is no loop-carried one, so
// that frames overlap it, and it needs no r^4.
ORVEK_ALWAYS_INLINE D4 oddSeries(D4 r, double c1, double c3, double c5, double c7, double c9, double c11) {
    const D4 r2 = r * r;
    D4 p = mulAdd(r2, splat(c11), splat(c9));
    p = mulAdd(r2, p, splat(c7));
    p = mulAdd(r2, p, splat(c5));
    p = mulAdd(r2, p, splat(c3));
    return r * mulAdd(r2, p, splat(c1));
}

// The Taylor series of sin to degree 15 (s3 to s15), whose remainder for |r| <= pi/2 is below
// 7e-12 and far smaller near 0. The rotations start from it: their values then hardly depend on
// where a run starts, so that renders in other chunks round to the same floats.
using namespace orvek::oscillator_lanes::sine_taylor;

// The same series in t = r / (2 pi) for |t| <= 1/4: the coefficient of t^(2k+1) is s_(2k+1) (2 pi)^(2k+1).
constexpr double twoPi13 = twoPi11 * twoPi2;
constexpr double twoPi15 = twoPi13 * twoPi2;

// sin 2 pi t for |t| <= 1/4 by the Taylor series.
ORVEK_ALWAYS_INLINE D4 taylorSeries(D4 r, double c1, double c3, double c5, double c7, double c9, double c11, double c13,
                                  double c15) {
    const D4 r2 = r * r;
    D4 p = mulAdd(r2, splat(c15), splat(c13));
    p = mulAdd(r2, p, splat(c11));
    p = mulAdd(r2, p, splat(c9));
    p = mulAdd(r2, p, splat(c7));
    p = mulAdd(r2, p, splat(c5));
    p = mulAdd(r2, p, splat(c3));
    return r * mulAdd(r2, p, splat(c1));
}

// sin x, within about 1e-11 for |x| up to 1e5: x = q pi + r, sin x = (-1)^q sin r. The reduction
// is one fused step with pi rounded to a double, whose error, |q| times 1.2e-16, stays far below the
// series'.
ORVEK_ALWAYS_INLINE D4 sinRadians(D4 x) {
    const D4 shifted = mulAdd(x, splat(inversePi), splat(roundingShift));
    const D4 q = shifted - splat(roundingShift);
    const D4 r = mulAdd(-q, splat(pi), x);
    const D4 s = oddSeries(r, c1 / twoPi, c3 / twoPi3, c5 / twoPi5, c7 / twoPi7, c9 / twoPi9, c11 / twoPi11);
    // The lowest mantissa bit of `shifted` is the parity of q.
    return (D4)((L4)s ^ ((L4)shifted << 63));
}

// sin 2 pi c for a phase c in (-1/4, 1.25): c = k/2 + t with k = round(2c) and |t| <= 1/4 (exactly),
// sin 2 pi c = (-1)^k sin 2 pi t.
ORVEK_ALWAYS_INLINE D4 sinPhase(D4 c) {
    const D4 shifted = mulAdd(c, splat(2.0), splat(roundingShift));
    const D4 k = shifted - splat(roundingShift);
    const D4 t = mulAdd(k, splat(-0.5), c);
    const D4 s = oddSeries(t, c1, c3, c5, c7, c9, c11);
    // The lowest mantissa bit of `shifted` is the parity of k.
    return (D4)((L4)s ^ ((L4)shifted << 63));
}

// sin 2 pi c for a phase c below 2^50 by the Taylor series: c = k/2 + t with |t| <= 1/4 (exactly),
// sin 2 pi c = (-1)^k sin 2 pi t.
ORVEK_ALWAYS_INLINE D4 sinCyclesTaylor(D4 c) {
    const D4 shifted = mulAdd(c, splat(2.0), splat(roundingShift));
    const D4 k = shifted - splat(roundingShift);
    const D4 t = mulAdd(k, splat(-0.5), c);
    const D4 s = taylorSeries(t, twoPi, s3 * twoPi3, s5 * twoPi5, s7 * twoPi7, s9 * twoPi9, s11 * twoPi11, s13 * twoPi13,
                              s15 * twoPi15);
    return (D4)((L4)s ^ ((L4)shifted << 63));
}

// The phase stepped on and wrapped into [0, 1): where the step reaches 1, the step less 1 is added
// instead, so that the loop-carried chain is one addition and a blend. The wrapped value may lie
// a rounding below 0, which the series take as it is.
struct PhaseStep {
    D4 step, wrappedStep;
    ORVEK_ALWAYS_INLINE explicit PhaseStep(D4 step) : step(step), wrappedStep(step - splat(1.0)) {}
    ORVEK_ALWAYS_INLINE D4 from(D4 phase) const {
        const D4 next = phase + step;
        return next >= splat(1.0) ? phase + wrappedStep : next;
    }
};

// Where `restart` is set, the phase rotationRestart steps of `increment` on, wrapped into [0, 1): one
// rounding for the sum (rotationRestart x increment is exact), and the whole cycles taken off exactly.
ORVEK_ALWAYS_INLINE D4 phaseAtRestart(L4 restart, D4 phase, D4 increment) {
    const D4 sum = mulAdd(increment, splat(double(rotationRestart)), phase);
    const D4 nearest = (sum + splat(roundingShift)) - splat(roundingShift);
    const D4 whole = nearest > sum ? nearest - splat(1.0) : nearest;
    return restart ? sum - whole : phase;
}

template <typename T> ORVEK_ALWAYS_INLINE T load(const void* p) {
    T v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
template <typename T> ORVEK_ALWAYS_INLINE void store(void* p, T v) { __builtin_memcpy(p, &v, sizeof v); }

// sin and cos of 2 pi times a phase that steps by a fixed increment, by rotation from the values
// kept, started again from the phase itself where a lane's age reaches a multiple of
// rotationRestart: the rotation adds at most about 2e-13 over that many steps.
struct Rotor {
    D4 sine, cosine, stepSine, stepCosine;
    // Unused: a rotation by nothing.
    ORVEK_ALWAYS_INLINE Rotor() : sine(splat(0.0)), cosine(splat(1.0)), stepSine(splat(0.0)), stepCosine(splat(1.0)) {}
    ORVEK_ALWAYS_INLINE Rotor(const double* sines, const double* cosines, D4 increment)
        : sine(load<D4>(sines)), cosine(load<D4>(cosines)), stepSine(sinCyclesTaylor(increment)),
          stepCosine(sinCyclesTaylor(increment + splat(0.25))) {}
    ORVEK_ALWAYS_INLINE void step() {
        const D4 s = mulAdd(sine, stepCosine, cosine * stepSine);
        cosine = mulAdd(cosine, stepCosine, -(sine * stepSine));
        sine = s;
    }
    // Where `restart` is set, the values of the phase itself.
    ORVEK_ALWAYS_INLINE void restartAt(L4 restart, D4 phase) {
        sine = restart ? sinCyclesTaylor(phase) : sine;
        cosine = restart ? sinCyclesTaylor(phase + splat(0.25)) : cosine;
    }
    ORVEK_ALWAYS_INLINE void keep(double* sines, double* cosines) const {
        store(sines, sine);
        store(cosines, cosine);
    }
};

// Frames i to i + 3 of four lanes (one vector per frame) into each lane's row.
ORVEK_ALWAYS_INLINE void storeColumns(const F4* run, Rows rows, uint32_t i) {
    const F4 low01 = __builtin_shufflevector(run[0], run[1], 0, 4, 1, 5);
    const F4 high01 = __builtin_shufflevector(run[0], run[1], 2, 6, 3, 7);
    const F4 low23 = __builtin_shufflevector(run[2], run[3], 0, 4, 1, 5);
    const F4 high23 = __builtin_shufflevector(run[2], run[3], 2, 6, 3, 7);
    store(rows[0] + i, __builtin_shufflevector(low01, low23, 0, 1, 4, 5));
    store(rows[1] + i, __builtin_shufflevector(low01, low23, 2, 3, 6, 7));
    store(rows[2] + i, __builtin_shufflevector(high01, high23, 0, 1, 4, 5));
    store(rows[3] + i, __builtin_shufflevector(high01, high23, 2, 3, 6, 7));
}

// Frame by frame, with the lanes' state in registers. The swept phases, sweeps, envelopes and
// attacks step exactly as the voice's own render steps them, and the products after the oscillator
// are the same float operations; only the oscillator itself is approximated (rotations for the
// fixed-rate phases, the series for the rest), within about 1e-11 of the double expression before it
// is rounded to float. The rotated phases are kept at the lane's last restart age and stepped
// rotationRestart frames at a time. Once every lane's attack has reached 1 it stays there, and Attacking is false.
template <int Type, bool Attacking> ORVEK_ALWAYS_INLINE void laneLoop(State& s, Rows out, uint32_t frames) {
    // Each type reads only the fields it uses (see OscillatorLanes::render): sine layers have no
    // modulator, ring layers no sweep.
    constexpr bool modulated = Type != 1;
    constexpr bool swept = Type != 3;
    D4 carrier = load<D4>(s.carrier);
    D4 modulator = modulated ? load<D4>(s.modulator) : splat(0.0);
    const D4 carrierIncrement = load<D4>(s.carrierIncrement);
    const D4 modulatorIncrement = modulated ? load<D4>(s.modulatorIncrement) : splat(0.0);
    const F4 amount = swept ? load<F4>(s.amount) : splat(0.0f);
    const F4 sweepFactor = swept ? load<F4>(s.sweepFactor) : splat(0.0f);
    const F4 gain = load<F4>(s.gain);
    const F4 envelopeFactor = load<F4>(s.envelopeFactor), attackIncrement = load<F4>(s.attackIncrement);
    F4 sweep = swept ? load<F4>(s.sweep) : splat(0.0f);
    F4 envelope = load<F4>(s.envelope), attack = load<F4>(s.attack);
    I4 alive = load<I4>(s.alive);
    alive = alive != I4{0, 0, 0, 0}; // all ones in live lanes

    // First the envelopes, sweeps, attacks and ends, then the oscillators, each loop with few values
    // to hold: sampleRun holds the envelope times the attack's mask until the second loop.
    F4 sampleRun[OrvekDrumVoice::blockFrames];
    F4 attackRun[Attacking ? OrvekDrumVoice::blockFrames : 1];
    F4 depthRun[Type == 3 ? 1 : OrvekDrumVoice::blockFrames];
    for (uint32_t i = 0; i < frames; ++i) {
        if constexpr (Type != 3) depthRun[i] = amount * sweep;
        // The envelope steps on in lanes that ended (they are masked below), so that the end test is
        // off its chain; within one run it stays far from subnormal.
        const F4 next = envelope * envelopeFactor;
        // A sweep this small no longer moves a phase increment, and a depth by less than 1e-23; held
        // at zero, it never becomes subnormal, whose products are slow. The test reads the sweep
        // before the step, so that only the multiplication and the mask lie on its chain.
        if constexpr (swept) sweep = choose(sweep < splat(0x1p-80f), splat(0.0f), sweep * sweepFactor);
        if constexpr (Attacking) {
            attackRun[i] = attack;
            // The smaller of the two (never NaN), in one instruction.
            const F4 stepped = attack + attackIncrement;
            attack = stepped < splat(1.0f) ? stepped : splat(1.0f);
        }
        const I4 ends = next * gain < splat(silence);
        sampleRun[i] = choose(alive, envelope, splat(0.0f));
        alive = alive & ~ends;
        envelope = next;
    }

    Rotor carrierRotor = Type == 3 ? Rotor(s.carrierSine, s.carrierCosine, carrierIncrement) : Rotor();
    Rotor modulatorRotor = modulated ? Rotor(s.modulatorSine, s.modulatorCosine, modulatorIncrement) : Rotor();
    // The frame of this run after whose step a lane's age reaches a multiple of rotationRestart: at
    // most one per lane in a run of up to blockFrames frames (for lanes that ended it no longer
    // matters).
    uint32_t restartFrame[lanes];
    for (uint32_t l = 0; l < lanes; ++l) restartFrame[l] = rotationRestart - 1 - s.counter[l] % rotationRestart;
    const auto firstRestartFrom = [&](uint32_t from) { // the first restart frame from `from` on, or frames
        uint32_t first = frames;
        for (uint32_t l = 0; l < lanes; ++l)
            if (restartFrame[l] >= from && restartFrame[l] < first) first = restartFrame[l];
        return first;
    };
    uint32_t nextRestart = firstRestartFrom(0);
    const PhaseStep carrierStep(carrierIncrement);
    // Frame i; `restartHere` where it is nextRestart, which the loop below finds without testing
    // every frame.
    const auto frameAt = [&](uint32_t i, bool restartHere) __attribute__((always_inline)) {
        D4 value;
        if constexpr (Type == 1) {
            // The increment is below 1, so the wrapped phase stays within a rounding of [0, 1).
            carrier = PhaseStep(widen(depthRun[i]) + carrierIncrement).from(carrier);
            value = sinPhase(carrier);
        } else {
            // The rotated phases are only needed where the rotations start again: between restarts
            // they hold their values at the last one.
            if constexpr (Type == 2) carrier = carrierStep.from(carrier);
            modulatorRotor.step();
            if constexpr (Type == 3) carrierRotor.step();
            if (restartHere) {
                const L4 restart = {restartFrame[0] == i ? -1LL : 0LL, restartFrame[1] == i ? -1LL : 0LL,
                                    restartFrame[2] == i ? -1LL : 0LL, restartFrame[3] == i ? -1LL : 0LL};
                modulator = phaseAtRestart(restart, modulator, modulatorIncrement);
                modulatorRotor.restartAt(restart, modulator);
                if constexpr (Type == 3) {
                    carrier = phaseAtRestart(restart, carrier, carrierIncrement);
                    carrierRotor.restartAt(restart, carrier);
                }
                nextRestart = firstRestartFrom(i + 1);
            }
            if constexpr (Type == 2) {
                const D4 depth = widen(depthRun[i]);
                value = sinRadians(mulAdd(depth, modulatorRotor.sine, splat(twoPi) * carrier));
            } else {
                value = mulAdd(splat(0.76), modulatorRotor.sine, splat(0.24)) * carrierRotor.sine;
            }
        }
        // An ended lane's envelope is +0 here, so its sample is a zero of either sign, which adds
        // nothing wherever it is summed.
        const F4 signal = __builtin_convertvector(value, F4);
        const F4 envelopeMasked = sampleRun[i];
        sampleRun[i] = Attacking ? signal * gain * envelopeMasked * attackRun[i] : signal * gain * envelopeMasked;
    };
    for (uint32_t i = 0;;) {
        const uint32_t until = Type == 1 ? frames : nextRestart;
        for (; i < until; ++i) frameAt(i, false);
        if (i == frames) break;
        frameAt(i, true);
        ++i;
    }
    uint32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        storeColumns(sampleRun + i, out, i);
    }
    for (; i < frames; ++i) {
        for (uint32_t l = 0; l < lanes; ++l) {
            out[l][i] = sampleRun[i][l];
        }
    }

    store(s.carrier, carrier);
    if constexpr (modulated) {
        store(s.modulator, modulator);
        modulatorRotor.keep(s.modulatorSine, s.modulatorCosine);
    }
    if constexpr (Type == 3) carrierRotor.keep(s.carrierSine, s.carrierCosine);
    if constexpr (swept) store(s.sweep, sweep);
    store(s.envelope, choose(alive, envelope, splat(0.0f)));
    store(s.attack, attack);
    // The age counts the frames of the run (that of a lane that ended is never read again).
    store(s.counter, load<I4>(s.counter) + I4{1, 1, 1, 1} * static_cast<int>(frames));
    store(s.alive, alive & I4{1, 1, 1, 1});
}

template <int Type> ORVEK_ALWAYS_INLINE void laneLoop(State& s, Rows out, uint32_t frames) {
    int32_t attacking = 0;
    for (uint32_t l = 0; l < lanes; ++l) attacking |= s.alive[l] != 0 && s.attack[l] != 1.0f;
    if (attacking != 0) {
        laneLoop<Type, true>(s, out, frames);
    } else {
        laneLoop<Type, false>(s, out, frames);
    }
}

using F8 = float __attribute__((vector_size(32)));
using I8 = int __attribute__((vector_size(32)));

ORVEK_ALWAYS_INLINE F8 splat8(float x) { return F8{x, x, x, x, x, x, x, x}; }
ORVEK_ALWAYS_INLINE F8 choose(I8 mask, F8 yes, F8 no) { return (F8)(((I8)yes & mask) | ((I8)no & ~mask)); }
template <typename V, typename H> ORVEK_ALWAYS_INLINE V joined(H low, H high) {
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}
template <typename V, typename H, typename T> ORVEK_ALWAYS_INLINE V loadPair(const T* low, const T* high) {
    return joined<V>(load<H>(low), load<H>(high));
}
ORVEK_ALWAYS_INLINE F4 lowHalf(F8 x) { return __builtin_shufflevector(x, x, 0, 1, 2, 3); }
ORVEK_ALWAYS_INLINE F4 highHalf(F8 x) { return __builtin_shufflevector(x, x, 4, 5, 6, 7); }

// laneLoop<1, Attacking> of two states at once: the same float operations on each lane, eight lanes
// to a vector, and the same double operations on each half, so that every lane gives the same bits.
template <bool Attacking> ORVEK_ALWAYS_INLINE void sinePairLoop(State* pair, Rows out, uint32_t frames) {
    D4 carrier[2] = {load<D4>(pair[0].carrier), load<D4>(pair[1].carrier)};
    const D4 carrierIncrement[2] = {load<D4>(pair[0].carrierIncrement), load<D4>(pair[1].carrierIncrement)};
    const F8 amount = loadPair<F8, F4>(pair[0].amount, pair[1].amount);
    const F8 sweepFactor = loadPair<F8, F4>(pair[0].sweepFactor, pair[1].sweepFactor);
    const F8 gain = loadPair<F8, F4>(pair[0].gain, pair[1].gain);
    const F8 envelopeFactor = loadPair<F8, F4>(pair[0].envelopeFactor, pair[1].envelopeFactor);
    const F8 attackIncrement = loadPair<F8, F4>(pair[0].attackIncrement, pair[1].attackIncrement);
    F8 sweep = loadPair<F8, F4>(pair[0].sweep, pair[1].sweep);
    F8 envelope = loadPair<F8, F4>(pair[0].envelope, pair[1].envelope), attack = loadPair<F8, F4>(pair[0].attack, pair[1].attack);
    I8 alive = loadPair<I8, I4>(pair[0].alive, pair[1].alive);
    alive = alive != I8{0, 0, 0, 0, 0, 0, 0, 0};

    F8 sampleRun[OrvekDrumVoice::blockFrames];
    F8 attackRun[Attacking ? OrvekDrumVoice::blockFrames : 1];
    F8 depthRun[OrvekDrumVoice::blockFrames];
    for (uint32_t i = 0; i < frames; ++i) {
        depthRun[i] = amount * sweep;
        const F8 next = envelope * envelopeFactor;
        sweep = choose(sweep < splat8(0x1p-80f), splat8(0.0f), sweep * sweepFactor);
        if constexpr (Attacking) {
            attackRun[i] = attack;
            const F8 stepped = attack + attackIncrement;
            attack = stepped < splat8(1.0f) ? stepped : splat8(1.0f);
        }
        const I8 ends = next * gain < splat8(silence);
        sampleRun[i] = choose(alive, envelope, splat8(0.0f));
        alive = alive & ~ends;
        envelope = next;
    }
    for (uint32_t i = 0; i < frames; ++i) {
        const F8 depth = depthRun[i];
        carrier[0] = PhaseStep(widen(lowHalf(depth)) + carrierIncrement[0]).from(carrier[0]);
        carrier[1] = PhaseStep(widen(highHalf(depth)) + carrierIncrement[1]).from(carrier[1]);
        const F8 signal = joined<F8>(__builtin_convertvector(sinPhase(carrier[0]), F4),
                                     __builtin_convertvector(sinPhase(carrier[1]), F4));
        sampleRun[i] = Attacking ? signal * gain * sampleRun[i] * attackRun[i] : signal * gain * sampleRun[i];
    }
    uint32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        const F4 low[4] = {lowHalf(sampleRun[i]), lowHalf(sampleRun[i + 1]), lowHalf(sampleRun[i + 2]),
                           lowHalf(sampleRun[i + 3])};
        const F4 high[4] = {highHalf(sampleRun[i]), highHalf(sampleRun[i + 1]), highHalf(sampleRun[i + 2]),
                            highHalf(sampleRun[i + 3])};
        storeColumns(low, out, i);
        storeColumns(high, out + lanes, i);
    }
    for (; i < frames; ++i) {
        for (uint32_t l = 0; l < 2 * lanes; ++l) out[l][i] = sampleRun[i][l];
    }

    const F8 envelopeKept = choose(alive, envelope, splat8(0.0f));
    const I8 aliveKept = alive & I8{1, 1, 1, 1, 1, 1, 1, 1};
    for (uint32_t v = 0; v < 2; ++v) {
        State& s = pair[v];
        store(s.carrier, carrier[v]);
        store(s.sweep, v == 0 ? lowHalf(sweep) : highHalf(sweep));
        store(s.envelope, v == 0 ? lowHalf(envelopeKept) : highHalf(envelopeKept));
        store(s.attack, v == 0 ? lowHalf(attack) : highHalf(attack));
        store(s.counter, load<I4>(s.counter) + I4{1, 1, 1, 1} * static_cast<int>(frames));
        const I4 aliveHalf = v == 0 ? __builtin_shufflevector(aliveKept, aliveKept, 0, 1, 2, 3)
                                    : __builtin_shufflevector(aliveKept, aliveKept, 4, 5, 6, 7);
        store(s.alive, aliveHalf);
    }
}

ORVEK_ALWAYS_INLINE void renderSinePair(State* pair, Rows out, uint32_t frames) {
    int32_t attacking = 0;
    for (uint32_t v = 0; v < 2; ++v)
        for (uint32_t l = 0; l < lanes; ++l) attacking |= pair[v].alive[l] != 0 && pair[v].attack[l] != 1.0f;
    if (attacking != 0) {
        sinePairLoop<true>(pair, out, frames);
    } else {
        sinePairLoop<false>(pair, out, frames);
    }
}

ORVEK_ALWAYS_INLINE void renderLanes(int32_t type, State& s, Rows out, uint32_t frames) {
    switch (type) {
    case 1:
        laneLoop<1>(s, out, frames);
        break;
    case 2:
        laneLoop<2>(s, out, frames);
        break;
    case 3:
        laneLoop<3>(s, out, frames);
        break;
    default:
        break;
    }
}

} // namespace
