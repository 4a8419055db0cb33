// The oscillator layers of many voices side by side: the lane state and the kernels, one build per
// instruction set. Internal to engine/.
#pragma once

#include <cstdint>

#include "drum_voice.h"

namespace orvek::oscillator_lanes {

// (-1)^k / (2k + 1)! for k = 1 to 9: the Taylor coefficients of sin to degree 19, for the lanes
// and for a voice's own path.
namespace sine_taylor {
constexpr double s3 = -0x1.5555555555555p-3;
constexpr double s5 = 0x1.1111111111111p-7;
constexpr double s7 = -0x1.a01a01a01a01ap-13;
constexpr double s9 = 0x1.71de3a556c734p-19;
constexpr double s11 = -0x1.ae64567f544e4p-26;
constexpr double s13 = 0x1.6124613a86d09p-33;
constexpr double s15 = -0x1.ae7f3e733b81fp-41;
constexpr double s17 = 0x1.952c77030ad4ap-49;
constexpr double s19 = -0x1.2f49b46814157p-57;
} // namespace sine_taylor

constexpr uint32_t lanes = OscillatorLanes::lanes;
// The rotations start again from their phases whenever a layer's age in frames is a multiple of
// this, so that their values depend on the age alone, not on where runs start.
constexpr uint32_t rotationRestart = 256;
using Rows = float (*)[OrvekDrumVoice::blockFrames];

// Up to four oscillator layers of one type, one per lane, each stepped exactly as the voice's own
// render steps it; a lane that is not alive gives silence. The oscillators are approximated: each
// sample lies within a unit in the last place of what the voice's own render gives.
struct State {
    double carrier[lanes], modulator[lanes], carrierIncrement[lanes], modulatorIncrement[lanes];
    double carrierSine[lanes], carrierCosine[lanes], modulatorSine[lanes], modulatorCosine[lanes];
    float amount[lanes], sweep[lanes], sweepFactor[lanes];
    float gain[lanes], envelope[lanes], envelopeFactor[lanes], attack[lanes], attackIncrement[lanes];
    uint32_t counter[lanes];
    int32_t alive[lanes];
};

// Type 1 (sine), 2 (FM) or 3 (ring) over `frames` frames: out[l][i] for lane l.
using Kernel = void (*)(int32_t type, State& state, Rows out, uint32_t frames);
void renderBaseline(int32_t type, State& state, Rows out, uint32_t frames);
#ifdef ORVEK_OSC_LANES_AVX2
void renderAvx2(int32_t type, State& state, Rows out, uint32_t frames); // needs AVX2 and FMA
#endif

// Two vectors of sine layers at once, pair[v] into out[4 v] to out[4 v + 3]: bit for bit what the
// kernel gives for each alone, with the float work of both in one vector of eight.
using SinePairKernel = void (*)(State* pair, Rows out, uint32_t frames);
void renderSinePairBaseline(State* pair, Rows out, uint32_t frames);
#ifdef ORVEK_OSC_LANES_AVX2
void renderSinePairAvx2(State* pair, Rows out, uint32_t frames); // needs AVX2 and FMA
#endif

} // namespace orvek::oscillator_lanes
