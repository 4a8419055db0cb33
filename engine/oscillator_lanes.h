// The oscillator layers of many voices side by side: the lane state and the kernels, one build per
// instruction set. Internal to engine/.
#pragma once

#include <cstdint>

#include "drum_voice.h"

namespace orvek::oscillator_lanes {

constexpr uint32_t lanes = OscillatorLanes::lanes;
using Rows = float (*)[OrvekDrumVoice::blockFrames];

// Up to four oscillator layers of one type, one per lane, each stepped exactly as the voice's own
// render steps it; a lane that is not alive gives silence. The oscillators are approximated: each
// sample lies within a unit in the last place of what the voice's own render gives.
struct State {
    double carrier[lanes], modulator[lanes], carrierIncrement[lanes], modulatorIncrement[lanes];
    float amount[lanes], sweep[lanes], sweepFactor[lanes];
    float gain[lanes], envelope[lanes], envelopeFactor[lanes], attack[lanes], attackIncrement[lanes];
    uint32_t counter[lanes];
    int32_t alive[lanes];
};

// Type 1 (sine), 2 (FM) or 3 (ring) over `frames` frames: out[l][i] and level[l][i] for lane l.
using Kernel = void (*)(int32_t type, State& state, Rows out, Rows level, uint32_t frames);
void renderBaseline(int32_t type, State& state, Rows out, Rows level, uint32_t frames);
#ifdef ORVEK_OSC_LANES_AVX2
void renderAvx2(int32_t type, State& state, Rows out, Rows level, uint32_t frames); // needs AVX2 and FMA
#endif

} // namespace orvek::oscillator_lanes
