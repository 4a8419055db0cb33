// The acid voice and the master bus over a run of frames, included once by each build of it:
// master_bus.cpp for the exact form, master_bus_fused.cpp (with AVX2 and FMA) for the fused one.
// Everything here has internal linkage and nothing from the standard library is used, so that no code
// built for one instruction set is shared with the other build.
#pragma once

#include <cfloat>
#include <cstdint>

#include "master_bus_run.h"
#include "vector_code.h"

namespace {

using namespace orvek::master_bus;

// A left and a right value side by side (the upper lanes unused, or holding a second pair): one
// instruction steps both.
using Pair = float __attribute__((vector_size(16)));

ORVEK_ALWAYS_INLINE Pair splat(float x) { return Pair{x, x, x, x}; }

// a * b + c, rounded once.
ORVEK_ALWAYS_INLINE float mulAdd(float a, float b, float c) { return __builtin_fmaf(a, b, c); }
ORVEK_ALWAYS_INLINE Pair mulAdd(Pair a, Pair b, Pair c) {
#if defined(__FMA__)
    return (Pair)_mm_fmadd_ps((__m128)a, (__m128)b, (__m128)c);
#else
    return Pair{mulAdd(a[0], b[0], c[0]), mulAdd(a[1], b[1], c[1]), mulAdd(a[2], b[2], c[2]), mulAdd(a[3], b[3], c[3])};
#endif
}

// Without branches, so that the block loops vectorise: every case is computed and one is chosen.
// An infinite input sits at the limit; NaN becomes silence so that no filter state is poisoned.
ORVEK_ALWAYS_INLINE float softClip(float x, float knee, float headroom) {
    const float e = __builtin_fabsf(x) - knee;
    const float soft = __builtin_copysignf(knee + e * headroom / (e + headroom), x);
    const float limit = x != x ? 0.0f : __builtin_copysignf(knee + headroom, x);
    return e <= 0 ? x : e <= FLT_MAX ? soft : limit;
}

// softClip over a run in place; a run that stays within the knee (the usual case) is left as it is.
ORVEK_ALWAYS_INLINE void clipRun(float* x, uint32_t frames, float knee, float headroom) {
    int over = 0;
    for (uint32_t k = 0; k < frames; ++k) over |= !(__builtin_fabsf(x[k]) - knee <= 0);
    if (over == 0) return;
    for (uint32_t k = 0; k < frames; ++k) x[k] = softClip(x[k], knee, headroom);
}

// True while the acid voice's tick() would return 0 and change nothing but the gate.
ORVEK_ALWAYS_INLINE bool acidSilent(float envelope, float envelopeTarget) {
    return envelopeTarget == 0 && envelope < 0.0001f;
}

// The gate after `frames` ticks of a silent acid voice.
ORVEK_ALWAYS_INLINE int32_t gateAfterSilence(int32_t gate, uint32_t frames) {
    if (gate <= 0) return gate;
    return gate > static_cast<int32_t>(frames) ? gate - static_cast<int32_t>(frames) : 0;
}

// state += (x - state) * c. Fused, one FMA after the subtraction: a form through 1 - c would shift the
// gain by the rounding of 1 - c relative to c, too much for the compressor's small coefficients.
template <bool fused, typename Value> ORVEK_ALWAYS_INLINE Value onePole(Value state, Value x, Value c) {
    if constexpr (fused)
        return mulAdd(x - state, c, state);
    else
        return state + (x - state) * c;
}

// OrvekAcidVoice::tick() over a run of frames, with what stays constant in it hoisted. While no glide
// is under way the frequency update adds exactly 0, so it and the increment are skipped. finish()
// stores the state back.
//
// The exact form gives exactly what tick() would. The fused form steps the two filter stages from
// their last values as
//   stage1' = a stage1 + b stage2 + c,   a = 1 - g (1 + k), b = g k, c = g x
//   stage2' = (1 - g) stage2 + g stage1' = g a stage1 + (1 - g + g b) stage2 + g c,
// two FMAs on each path instead of eight dependent operations; everything else, the gate, envelope,
// glide and phase, stays exact, so the voice falls silent on the same frame.
template <bool fused> class AcidRun {
public:
    AcidRun(OrvekAcidVoice& voice, double rate)
        : voice_(voice), rate_(rate), scale_(48000.0 / rate), s_(float(scale_)), k_(0.28f * voice.velocity + 0.84f),
          targetFrequency_(voice.targetFrequency),
          state_{voice.phase, voice.frequency, voice.frequency / rate, voice.envelope, voice.envelopeTarget,
                 voice.stage1, voice.stage2},
          gate_(voice.gate) {}

    bool silent() const { return acidSilent(state_.envelope, state_.envelopeTarget); }

    // `frames` ticks while silent() holds.
    void skipSilent(uint32_t frames) { gate_ = gateAfterSilence(gate_, frames); }

    // `frames` ticks into out, with the state in locals over the run.
    ORVEK_ALWAYS_INLINE void render(float* __restrict out, uint32_t frames) {
        if (scale_ == 1.0) {
            renderFrames<true>(out, frames);
        } else {
            renderFrames<false>(out, frames);
        }
    }

    void finish() {
        voice_.phase = state_.phase;
        voice_.frequency = state_.frequency;
        voice_.envelope = state_.envelope;
        voice_.envelopeTarget = state_.envelopeTarget;
        voice_.stage1 = state_.stage1;
        voice_.stage2 = state_.stage2;
        voice_.gate = gate_;
    }

private:
    // The voice's state between runs, and in locals over one.
    struct Locals {
        double phase, frequency, increment;
        float envelope, envelopeTarget, stage1, stage2;
    };

    // The run cut where the gate closes: before it the envelope's target holds, and the frame at which
    // it closes already hears it at 0, after which nothing but a note changes it.
    template <bool UnitScale> ORVEK_ALWAYS_INLINE void renderFrames(float* __restrict out, uint32_t frames) {
        Locals v = state_;
        int32_t gate = gate_;
        uint32_t k = 0;
        while (k < frames) {
            uint32_t end = frames;
            if (gate > 0 && static_cast<uint32_t>(gate) - 1 < frames - k) end = k + static_cast<uint32_t>(gate) - 1;
            if (end == k) { // the gate closes at this frame
                gate = 0;
                v.envelopeTarget = 0;
                continue;
            }
            if (gate > 0) gate -= static_cast<int32_t>(end - k);
            // Without a glide under way at its start, the frequency holds through the whole part.
            const bool gliding = v.frequency != targetFrequency_;
            if (v.envelopeTarget != 0) {
                if (gliding) {
                    frameRange<UnitScale, true, true>(v, out, k, end);
                } else {
                    frameRange<UnitScale, true, false>(v, out, k, end);
                }
            } else if (gliding) {
                frameRange<UnitScale, false, true>(v, out, k, end);
            } else {
                frameRange<UnitScale, false, false>(v, out, k, end);
            }
            k = end;
        }
        state_ = v;
        gate_ = gate;
    }

    // Frames from to to - 1 with the envelope's target held: Held where it is not 0. At 48 kHz the
    // scale is exactly 1 and multiplying by it changes nothing: UnitScale leaves those multiplications
    // out, one of them on the envelope's chain.
    template <bool UnitScale, bool Held, bool Gliding>
    ORVEK_ALWAYS_INLINE void frameRange(Locals& v, float* __restrict out, uint32_t from, uint32_t to) {
        double phase = v.phase, frequency = v.frequency, increment = v.increment;
        float envelope = v.envelope, stage1 = v.stage1, stage2 = v.stage2;
        const float envelopeTarget = v.envelopeTarget;
        double upper = 1.0 - increment;
        for (uint32_t k = from; k < to; ++k) {
            float speed;
            if constexpr (Held) {
                speed = 0.014f;
            } else {
                // Silent with the target at 0, the voice stays so: nothing else changes.
                if (envelope < 0.0001f) {
                    for (; k < to; ++k) out[k] = 0;
                    break;
                }
                speed = 0.0027f;
            }
            envelope += UnitScale ? (envelopeTarget - envelope) * speed : (envelopeTarget - envelope) * speed * s_;
            if constexpr (Gliding) {
                if (frequency != targetFrequency_) {
                    frequency += UnitScale ? (targetFrequency_ - frequency) * 0.0009
                                       : (targetFrequency_ - frequency) * 0.0009 * scale_;
                    increment = frequency / rate_;
                    upper = 1.0 - increment;
                }
            }
            double p = phase + increment;
            if (p >= 1.0) p -= __builtin_floor(p);
            phase = p;

            const float cutoff = UnitScale ? 0.14f * envelope * envelope + 0.023f
                                           : (0.14f * envelope * envelope + 0.023f) * s_;
            const float g = cutoff < 0.28f ? cutoff : 0.28f;
            double saw = 2.0 * p - 1.0;
            if (p < increment) {
                const double t = p / increment - 1.0;
                saw += t * t;
            } else if (p > upper) {
                const double t = (p - 1.0) / increment + 1.0;
                saw -= t * t;
            }
            const float x = float(saw);
            if constexpr (fused) {
                const float a = mulAdd(g, -1 - k_, 1);
                const float b = g * k_;
                const float c = g * x;
                const float next1 = mulAdd(a, stage1, mulAdd(b, stage2, c));
                stage2 = mulAdd(g * a, stage1, mulAdd(mulAdd(g, b - 1, 1), stage2, g * c));
                stage1 = next1;
            } else {
                stage1 += g * (x - stage1 - (stage1 - stage2) * k_);
                stage2 += g * (stage1 - stage2);
            }
            out[k] = stage2 * 0.24f * envelope;
        }
        v.phase = phase;
        v.frequency = frequency;
        v.increment = increment;
        v.envelope = envelope;
        v.stage1 = stage1;
        v.stage2 = stage2;
    }

    OrvekAcidVoice& voice_;
    const double rate_;
    const double scale_;
    const float s_;
    const float k_;
    const double targetFrequency_;
    Locals state_;
    int32_t gate_;
};

constexpr uint32_t busBlock = 256;

// The acid voice and the bus over a run of at most busBlock frames, stage by stage: the pointwise
// stages run as loops that vectorise, the recurrences as short serial loops: the acid voice's apart
// from the tone and filter's (together they hold more values than there are registers), left and
// right side by side. In the exact form every value is computed by the same operations in the same
// order as tick() and OrvekMasterBus::process().
template <bool fused>
ORVEK_ALWAYS_INLINE void busRun(BusState& bus, float* __restrict left, float* __restrict right, AcidRun<fused>& acid,
                             float acidGain, float acidPan, const BusSettings& set, uint32_t frames) {
    float l[busBlock], r[busBlock];
    for (uint32_t k = 0; k < frames; ++k) {
        l[k] = left[k];
        r[k] = right[k];
    }
    clipRun(l, frames, 0.87179494f, 0.089743555f);
    clipRun(r, frames, 0.87179494f, 0.089743555f);

    // The acid signal, gained, panned and clipped on its own, joins the drums and pads.
    const float acidLeftPan = 1 - acidPan, acidRightPan = 1 + acidPan;
    if (acid.silent()) {
        // A silent voice stays silent until the next note, which only comes between chunks: its
        // clipped signal is the same zero every frame, and it only counts its gate down.
        const float a = 0.0f * acidGain;
        const float clippedLeft = softClip(acidLeftPan * a, 0.25641027f, 0.05128205f);
        const float clippedRight = softClip(acidRightPan * a, 0.25641027f, 0.05128205f);
        for (uint32_t k = 0; k < frames; ++k) {
            l[k] += clippedLeft;
            r[k] += clippedRight;
        }
        acid.skipSilent(frames);
    } else {
        float acidLeft[busBlock], acidRight[busBlock];
        acid.render(acidLeft, frames);
        for (uint32_t k = 0; k < frames; ++k) {
            const float a = acidLeft[k] * acidGain;
            acidLeft[k] = acidLeftPan * a;
            acidRight[k] = acidRightPan * a;
        }
        clipRun(acidLeft, frames, 0.25641027f, 0.05128205f);
        clipRun(acidRight, frames, 0.25641027f, 0.05128205f);
        for (uint32_t k = 0; k < frames; ++k) {
            l[k] += acidLeft[k];
            r[k] += acidRight[k];
        }
    }

    if (fused && set.tilt == 0 && set.filter == 0) {
        // Neither low-pass reaches the signal, and both follow the same input: one vector steps all
        // four states.
        Pair states = {bus.toneLeft, bus.toneRight, bus.filterLeft, bus.filterRight};
        const Pair coefficients = {set.toneCoefficient, set.toneCoefficient, set.filterCoefficient,
                                   set.filterCoefficient};
        for (uint32_t k = 0; k < frames; ++k) states = onePole<fused>(states, Pair{l[k], r[k], l[k], r[k]}, coefficients);
        bus.toneLeft = states[0];
        bus.toneRight = states[1];
        bus.filterLeft = states[2];
        bus.filterRight = states[3];
    } else {
        Pair tone = {bus.toneLeft, bus.toneRight, 0, 0};
        Pair filter = {bus.filterLeft, bus.filterRight, 0, 0};
        for (uint32_t k = 0; k < frames; ++k) {
            Pair x = {l[k], r[k], 0, 0};
            tone = onePole<fused>(tone, x, splat(set.toneCoefficient));
            if (!fused || set.tilt != 0) x += (x - splat(2.0f) * tone) * splat(set.tilt);
            filter = onePole<fused>(filter, x, splat(set.filterCoefficient));
            if (!fused || set.filter != 0) x += (filter - x) * splat(set.filter);
            l[k] = x[0];
            r[k] = x[1];
        }
        bus.toneLeft = tone[0];
        bus.toneRight = tone[1];
        bus.filterLeft = filter[0];
        bus.filterRight = filter[1];
    }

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
            const float al = __builtin_fabsf(l[k]);
            const float ar = __builtin_fabsf(r[k]);
            const float peak = al > ar ? al : ar;
            const float over = peak - 0.24f > 0 ? peak - 0.24f : 0.0f;
            target[k] = 1.0f / (set.amount * over * 1.8f + 1.0f);
        }
        float gain = bus.compressorGain;
        float gains[busBlock];
        for (uint32_t k = 0; k < frames; ++k) {
            gain = onePole<fused>(gain, target[k], gain > target[k] ? 0.022f : 0.0013f);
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

template <bool fused>
ORVEK_ALWAYS_INLINE void runBus(BusState& bus, float* left, float* right, OrvekAcidVoice& voice, double rate,
                             float acidGain, float acidPan, const BusSettings& set, uint32_t frames) {
    AcidRun<fused> acid(voice, rate);
    for (uint32_t at = 0; at < frames; at += busBlock)
        busRun(bus, left + at, right + at, acid, acidGain, acidPan, set,
               frames - at < busBlock ? frames - at : busBlock);
    acid.finish();
}

// One frame of the bus, the same operations in the same order as busRun gives it.
template <bool fused>
ORVEK_ALWAYS_INLINE void busFrame(BusState& bus, float& left, float& right, float acidLeft, float acidRight,
                               const BusSettings& set) {
    // Drums and pads, and the acid signal, are clipped separately before they are summed.
    float l = softClip(left, 0.87179494f, 0.089743555f) + softClip(acidLeft, 0.25641027f, 0.05128205f);
    float r = softClip(right, 0.87179494f, 0.089743555f) + softClip(acidRight, 0.25641027f, 0.05128205f);

    bus.toneLeft = onePole<fused>(bus.toneLeft, l, set.toneCoefficient);
    bus.toneRight = onePole<fused>(bus.toneRight, r, set.toneCoefficient);
    if (!fused || set.tilt != 0) {
        l += (l - 2.0f * bus.toneLeft) * set.tilt;
        r += (r - 2.0f * bus.toneRight) * set.tilt;
    }

    bus.filterLeft = onePole<fused>(bus.filterLeft, l, set.filterCoefficient);
    bus.filterRight = onePole<fused>(bus.filterRight, r, set.filterCoefficient);
    if (!fused || set.filter != 0) {
        l += (bus.filterLeft - l) * set.filter;
        r += (bus.filterRight - r) * set.filter;
    }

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
        bus.compressorGain =
            onePole<fused>(bus.compressorGain, target, bus.compressorGain > target ? 0.022f : 0.0013f);
        l *= bus.compressorGain;
        r *= bus.compressorGain;
    } else {
        bus.compressorGain = 1;
    }

    left = softClip(0.78f * l, 0.99f, 0.00999999f);
    right = softClip(0.78f * r, 0.99f, 0.00999999f);
}

// Silent input: the filters and the compressor settle, and once a frame leaves them exactly as it
// found them, every further silent frame gives the same output.
using SilenceKey = uint32_t[15];

ORVEK_ALWAYS_INLINE void silenceKey(SilenceKey& key, const BusState& bus, const BusSettings& set, float acidPan) {
    static_assert(sizeof(BusState) + sizeof(BusSettings) + sizeof(float) == sizeof(SilenceKey));
    auto* bytes = reinterpret_cast<unsigned char*>(key);
    __builtin_memcpy(bytes, &bus, sizeof bus);
    __builtin_memcpy(bytes + sizeof bus, &set, sizeof set);
    __builtin_memcpy(bytes + sizeof bus + sizeof set, &acidPan, sizeof acidPan);
}

ORVEK_ALWAYS_INLINE bool sameState(const BusState& a, const BusState& b) {
    return __builtin_memcmp(&a, &b, sizeof a) == 0;
}

ORVEK_ALWAYS_INLINE void fill(float* samples, uint32_t frames, float value) {
    for (uint32_t k = 0; k < frames; ++k) samples[k] = value;
}

template <bool fused>
void busSilence(BusState& bus, float* left, float* right, float acidPan, const BusSettings& set, uint32_t frames,
                OrvekMasterBus::Settled& settled) {
    SilenceKey key;
    silenceKey(key, bus, set, acidPan);
    if (settled.known && __builtin_memcmp(key, settled.key, sizeof key) == 0) {
        fill(left, frames, settled.left);
        fill(right, frames, settled.right);
        return;
    }
    const float acid = 0;
    for (uint32_t k = 0; k < frames; ++k) {
        const BusState before = bus;
        float l = 0, r = 0;
        busFrame<fused>(bus, l, r, (1 - acidPan) * acid, (1 + acidPan) * acid, set);
        left[k] = l;
        right[k] = r;
        if (sameState(bus, before)) {
            fill(left + k + 1, frames - k - 1, l);
            fill(right + k + 1, frames - k - 1, r);
            settled.known = true;
            silenceKey(settled.key, bus, set, acidPan);
            settled.left = l;
            settled.right = r;
            return;
        }
    }
}

} // namespace
