/*
 * Opens an SDL device whose thread pulls sound through fill. Each pull is cut into pieces that fit
 * left_ and right_, rendered there by the given function and interleaved into SDL's buffer. The
 * device opens paused, so no pull happens before start.
 */
#include "host/window/audio_output.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "host/host_error.h"

namespace orvek::host {

// maximumFrames_ is raised to at least 1, since with pieces of zero frames the loop in fill would
// not end.
AudioOutput::AudioOutput(std::uint32_t rate, std::uint32_t bufferFrames, std::uint32_t maximumFrames, Render render,
                         void* context)
    : render_(render), context_(context), rate_(rate), maximumFrames_(std::max<std::uint32_t>(maximumFrames, 1)),
      left_(maximumFrames_), right_(maximumFrames_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw HostError(std::string("no audio output: ") + SDL_GetError());
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(rate);
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    // The field is 16-bit, so larger requests are capped before the cast.
    wanted.samples = static_cast<Uint16>(std::min<std::uint32_t>(bufferFrames, 32768));
    wanted.callback = &AudioOutput::fill;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
        // Copied first, as shutting the subsystem down may change SDL's error text.
        const std::string reason = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw HostError("no audio output device could be opened: " + reason);
    }
    if (const char* name = SDL_GetCurrentAudioDriver()) driver_ = name;
}

AudioOutput::~AudioOutput() {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::start() { SDL_PauseAudioDevice(device_, 0); }

void AudioOutput::fill(void* self, std::uint8_t* stream, int bytes) {
    auto& output = *static_cast<AudioOutput*>(self);
    float* samples = reinterpret_cast<float*>(stream);
    std::uint32_t frames = static_cast<std::uint32_t>(bytes) / (2 * sizeof(float));
    while (frames > 0) {
        // With a maximum of 512, a request for 1200 frames renders 512, 512 and 176.
        const std::uint32_t count = std::min(frames, output.maximumFrames_);
        output.render_(output.context_, output.left_.data(), output.right_.data(), count);
        for (std::uint32_t i = 0; i < count; ++i) {
            samples[2 * i] = output.left_[i];
            samples[2 * i + 1] = output.right_[i];
        }
        samples += 2 * count;
        frames -= count;
    }
}

} // namespace orvek::host
