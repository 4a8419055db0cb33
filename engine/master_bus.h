// The master bus: clips, Tone and Width macros, Filter and Drive effects, compressor, limiter.
#pragma once

#include "orvek.h"

// clip(x; k, h): soft clip that approaches k + h but never reaches it.
float orvekSoftClip(float x, float knee, float headroom);

struct OrvekMasterBus {
    float toneLeft = 0;
    float toneRight = 0;
    float filterLeft = 0;
    float filterRight = 0;
    float compressorGain = 1;
    // The output of silent input once the states above stopped moving, and for which states,
    // settings and acid pan (their bits) it holds.
    struct Settled {
        bool known = false;
        uint32_t key[15]{};
        float left = 0, right = 0;
    } settled;

    void reset();
    // One frame in place; acidLeft/acidRight are the panned, gained acid signal.
    void process(float& left, float& right, float acidLeft, float acidRight, const OrvekMix& mix,
                 float toneCoefficient, float filterCoefficient);
};
