// Synthesised drum voices and the kit tables.
#pragma once

#include <cstdint>

#include "orvek.h"

namespace orvek {

// Kit 1 and 2 select their tables, any other kit value selects kit 0. Track 0 to 15.
const OrvekPadPatch* padPatch(uint32_t kit, uint32_t track);

} // namespace orvek

struct OrvekDrumLayer {
    int32_t type = 0; // 0 when ended
    float gain = 0;
    float envelope = 0;
    float envelopeFactor = 0;
    float sweep = 0;
    float sweepFactor = 0;
    float highCoefficient = 0;
    float lowCoefficient = 0;
    float highState = 0;
    float lowState = 0;
    float attackIncrement = 0;
    float attackLevel = 0;
    float amount = 0;
    double carrierPhase = 0;
    double modulatorPhase = 0;
    double carrierIncrement = 0;
    double modulatorIncrement = 0;
    uint32_t burstSpacing = 0;
    uint32_t counter = 0;
};

struct OrvekDrumVoice {
    int32_t track = -1; // -1 when idle
    uint32_t seed = 1;  // xorshift state, never 0
    float level = 0;
    float pan = 0;
    float amplitude = 1;
    float chokeStep = 0;
    bool choked = false;
    OrvekDrumLayer layers[3];

    void start(int32_t track, const OrvekPadPatch& patch, uint32_t hitCount, uint32_t seed, float velocity,
               double rate, float tune, float decay, float punch);
    float tick();
    static void startLayer(OrvekDrumLayer& layer, const OrvekPadLayer& patchLayer, float scale, float pitch,
                           float decayMultiplier, double rate);
    static float tickLayer(OrvekDrumLayer& layer, float noise);
};
