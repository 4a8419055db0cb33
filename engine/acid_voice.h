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

// tick() over a run of frames, with what stays constant in it hoisted and the state in locals; each
// next() gives exactly what tick() would. While no glide is under way the frequency update adds
// exactly 0, so it and the increment are skipped. finish() stores the state back.
class OrvekAcidRun {
public:
    OrvekAcidRun(OrvekAcidVoice& voice, double rate)
        : voice_(voice), rate_(rate), scale_(48000.0 / rate), s_(float(scale_)), k_(0.28f * voice.velocity + 0.84f),
          targetFrequency_(voice.targetFrequency), phase_(voice.phase), frequency_(voice.frequency),
          increment_(frequency_ / rate), envelope_(voice.envelope), envelopeTarget_(voice.envelopeTarget),
          stage1_(voice.stage1), stage2_(voice.stage2), gate_(voice.gate) {}

    // True while tick() would return 0 and change nothing but the gate.
    bool silent() const { return envelopeTarget_ == 0 && envelope_ < 0.0001f; }

    // `frames` calls of next() while silent() holds: only the gate counts down.
    void skipSilent(uint32_t frames) {
        if (gate_ > 0) gate_ = gate_ > static_cast<int32_t>(frames) ? gate_ - static_cast<int32_t>(frames) : 0;
    }

    inline float next() {
        if (gate_ > 0 && --gate_ == 0) envelopeTarget_ = 0;
        float speed;
        if (envelopeTarget_ != 0) {
            speed = 0.014f;
        } else {
            if (envelope_ < 0.0001f) return 0;
            speed = 0.0027f;
        }
        envelope_ += (envelopeTarget_ - envelope_) * speed * s_;
        if (frequency_ != targetFrequency_) {
            frequency_ += (targetFrequency_ - frequency_) * 0.0009 * scale_;
            increment_ = frequency_ / rate_;
        }
        double p = phase_ + increment_;
        if (p >= 1.0) p -= __builtin_floor(p);
        phase_ = p;

        const float cutoff = (0.14f * envelope_ * envelope_ + 0.023f) * s_;
        const float g = cutoff < 0.28f ? cutoff : 0.28f;
        double saw = 2.0 * p - 1.0;
        if (p < increment_) {
            const double t = p / increment_ - 1.0;
            saw += t * t;
        } else if (p > 1.0 - increment_) {
            const double t = (p - 1.0) / increment_ + 1.0;
            saw -= t * t;
        }
        const float x = float(saw);
        stage1_ += g * (x - stage1_ - (stage1_ - stage2_) * k_);
        stage2_ += g * (stage1_ - stage2_);
        return stage2_ * 0.24f * envelope_;
    }

    void finish() {
        voice_.phase = phase_;
        voice_.frequency = frequency_;
        voice_.envelope = envelope_;
        voice_.envelopeTarget = envelopeTarget_;
        voice_.stage1 = stage1_;
        voice_.stage2 = stage2_;
        voice_.gate = gate_;
    }

private:
    OrvekAcidVoice& voice_;
    const double rate_;
    const double scale_;
    const float s_;
    const float k_;
    const double targetFrequency_;
    double phase_;
    double frequency_;
    double increment_;
    float envelope_;
    float envelopeTarget_;
    float stage1_;
    float stage2_;
    int32_t gate_;
};

// The MIDI note number at which the acid voice sounds with the given tune, in Hz.
double orvekAcidFrequency(double note, double tune);
