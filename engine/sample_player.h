// Polyphonic, click-free player of the eight sample pads.
#pragma once

#include <cstdint>

namespace orvek {

struct SamplePCM {
    const float* left = nullptr;
    const float* right = nullptr; // null for mono
    uint32_t frames = 0;
    double sampleRate = 0;
};

struct SamplePadSettings {
    uint32_t start = 0;
    uint32_t end = 0; // 0 = to the end
    float tune = 0;   // semitones
    float gain = 0;   // dB
    float pan = 0;
    bool reverse = false;
    bool gated = false;
};

struct PreparedSamplePad {
    const float* left = nullptr;
    const float* right = nullptr;
    uint32_t frames = 0;
    double sampleRate = 0;
    uint32_t start = 0;
    uint32_t end = 0; // never 0 when valid
    double rate = 0;  // audio rate * 2^(tune / 12)
    float gainLeft = 0;
    float gainRight = 0;
    bool reverse = false;
    bool gated = false;
    bool valid = false;
};

bool validateSamplePCM(const SamplePCM& pcm);
PreparedSamplePad prepareSamplePad(const SamplePCM& pcm, const SamplePadSettings& settings);

class SamplePlayer {
public:
    static constexpr uint32_t voiceCount = 16;
    static constexpr uint32_t tailCount = 8;

    struct Voice {
        const float* left = nullptr;
        const float* right = nullptr;
        uint32_t frames = 0;
        double sampleRate = 0;
        double step = 0;
        double inverseFadeInWindow = 0;
        double inverseEndWindow = 0;
        uint64_t serial = 0;
        uint32_t position = 0;
        uint32_t length = 1;
        uint32_t start = 0;
        uint32_t end = 0;
        uint32_t pad = 0;
        uint32_t releaseCountdown = 0; // 0 = not releasing
        float gainLeft = 0;
        float gainRight = 0;
        bool reverse = false;
        bool gated = false;

        // Starts the release ramp; a running release is not restarted.
        void release(uint32_t frames);
        // Adds one frame; false once the voice has stopped sounding.
        bool mix(float& left, float& right, uint32_t releaseFrames);
        // mix() over up to `frames` frames, adding into left[k] and right[k], stopping after the frame
        // at which the voice stops sounding; false once it has.
        bool mixBlock(float* left, float* right, uint32_t frames, uint32_t releaseFrames);
    };

    void prepare(double rate);
    void reset();
    void trigger(uint32_t pad, const PreparedSamplePad& prepared, float velocity);
    void noteOff(uint32_t pad);
    void stopPad(uint32_t pad);
    void releaseAll();
    void mixFrame(float& left, float& right);
    // mixFrame() for each of `frames` frames, voice by voice: each frame sums the voices in the same
    // order, so the result is the same.
    void mixBlock(float* left, float* right, uint32_t frames);
    uint32_t activePads() const;
    uint32_t activeVoiceCount() const;
    bool sounding() const { return (busyMask_ | tailMask_) != 0; }
    bool referencesPCM(const float* data) const;

private:
    uint32_t findVoice() const;
    void preserveTail(const Voice& voice);

    Voice voices_[voiceCount];
    Voice tails_[tailCount];
    uint32_t busyMask_ = 0;
    uint32_t tailMask_ = 0;
    uint64_t serialCounter_ = 0;
    double rate_ = 48000;
    double inverseRate_ = 1.0 / 48000;
    double fadeInWindow_ = 24;
    double endWindow_ = 48;
    uint32_t releaseFrames_ = 144;
};

} // namespace orvek
