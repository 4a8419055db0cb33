// The acid voice and the master bus over a run of frames, in two forms, one build each: the exact
// form for any processor, and the fused form for processors with AVX2 and FMA. Internal to engine/.
#pragma once

#include <cstdint>

#include "acid_voice.h"

namespace orvek::master_bus {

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

// The filter and compressor states, held in registers over a run of frames.
struct BusState {
    float toneLeft, toneRight, filterLeft, filterRight, compressorGain;
};

// The acid voice ticked at `rate`, gained and panned, and the bus over `frames` frames of left and
// right, in place. Each sample depends only on the state and the input up to it, never on how the
// frames are cut into runs.
using Run = void (*)(BusState& bus, float* left, float* right, OrvekAcidVoice& acid, double rate, float acidGain,
                     float acidPan, const BusSettings& set, uint32_t frames);

// Every value computed by the same operations in the same order as OrvekAcidVoice::tick() and
// OrvekMasterBus::process().
void runExact(BusState& bus, float* left, float* right, OrvekAcidVoice& acid, double rate, float acidGain,
              float acidPan, const BusSettings& set, uint32_t frames);
#ifdef ORVEK_MASTER_BUS_FUSED
// The filter and compressor recurrences rearranged around FMA into shorter chains, each sample within
// rounding of the exact form; the acid voice's gate, envelope and phase stay exact. Needs AVX2 and FMA.
void runFused(BusState& bus, float* left, float* right, OrvekAcidVoice& acid, double rate, float acidGain,
              float acidPan, const BusSettings& set, uint32_t frames);
#endif

// The run the engine takes off the exact path: runFused where the build and the processor have it,
// runExact elsewhere.
Run fastRun();

} // namespace orvek::master_bus
