// The default sound output device, through SDL2: 32-bit float stereo. Its callback thread is
// the render thread: the render function it calls must not allocate, lock or wait, and the
// device never waits for the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvek::host {

class AudioOutput {
public:
    // Renders `frames` (at most the maximum) into two channels; runs on the device's thread.
    using Render = void (*)(void* context, float* left, float* right, std::uint32_t frames);

    // Opens the default device at `rate` with buffers of `bufferFrames`, paused, rendering in
    // pieces of at most `maximumFrames`. Throws HostError when there is no device to open.
    AudioOutput(std::uint32_t rate, std::uint32_t bufferFrames, std::uint32_t maximumFrames, Render render, void* context);
    // Closes the device; once it returns the render function is no longer called.
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    void start();
    std::uint32_t rate() const { return rate_; }
    const std::string& deviceDriver() const { return driver_; }

private:
    static void fill(void* self, std::uint8_t* stream, int bytes);

    Render render_;
    void* context_;
    std::uint32_t rate_;
    std::uint32_t maximumFrames_;
    std::vector<float> left_, right_;
    std::uint32_t device_ = 0;
    std::string driver_;
};

} // namespace orvek::host
