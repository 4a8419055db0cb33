// The monophonic acid bass voice.
#pragma once

#include <cstdint>

struct OrvekAcidVoice {
    double phase = 0;
    double frequency = 0;
    double targetFrequency = 0;
    float envelope = 0;
    float envelopeTarget = 0; // 0.47 * velocity + 0.53 while a note sounds, 0 when released
    float velocity = 0;
    float stage1 = 0;
    float stage2 = 0;
    int32_t gate = 0; // frames until automatic release; 0 = none

    float tick(double rate);
};

// The MIDI note number at which the acid voice sounds with the given tune, in Hz.
double orvekAcidFrequency(double note, double tune);
