// The acid voice and the master bus over a run of frames, in two forms, one build each: the exact
// form for any processor, and the fused form for processors with AVX2 and FMA. Internal to engine/.
#pragma once

#include <cstdint>

#include "acid_voice.h"
#include "master_bus.h"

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

// One form of the bus, both ways into it. Each sample depends only on the state and the input up to
// it, never on how the frames are cut into runs, nor on which of the two ways a frame of silence
// takes.
struct Form {
    // The acid voice ticked at `rate`, gained and panned, and the bus over `frames` frames of left
    // and right, in place.
    void (*run)(BusState& bus, float* left, float* right, OrvekAcidVoice& acid, double rate, float acidGain,
                float acidPan, const BusSettings& set, uint32_t frames);
    // The bus over `frames` frames of silence (no drums, pads or acid), into left and right; once the
    // states stop moving, the output is `settled`.
    void (*silence)(BusState& bus, float* left, float* right, float acidPan, const BusSettings& set,
                    uint32_t frames, OrvekMasterBus::Settled& settled);
};

// Every value computed by the same operations in the same order as OrvekAcidVoice::tick() and
// OrvekMasterBus::process().
extern const Form exactForm;
#ifdef ORVEK_MASTER_BUS_FUSED
// The filter and compressor recurrences rearranged around FMA into shorter chains, each sample within
// rounding of the exact form; the acid voice's gate, envelope and phase stay exact. Needs AVX2 and FMA.
extern const Form fusedForm;
#endif

// The form the engine takes off the exact path: the fused one where the build and the processor have
// it, the exact one elsewhere.
const Form& fastForm();

} // namespace orvek::master_bus
