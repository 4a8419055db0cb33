// A player for a WAV file held in memory, on an SDL2 audio device of its own: the sound output
// that renders the engine is never touched, and several players may sound at once.
//
//   platform::audio::AudioPlayer player(std::move(wavBytes));   // throws AudioPlayerError
//   if (!player.play()) ...                                       // no audio device opened
//   while (player.isPlaying()) show(player.currentTime());
//   player.stop();
//
// It reads RIFF/WAVE files of integer PCM (8, 16, 24 or 32 bits) or 32-bit float samples, 1 to
// 8 channels, at 1000 to 768000 Hz. The device's thread only reads the decoded samples and moves
// the position; the other members are for one (the main) thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/foundation/error.h"

namespace platform::audio {

// Bytes that are not a WAV file the player can play; the description says why.
class AudioPlayerError : public platform::Error {
public:
    using Error::Error;
};

class AudioPlayer {
public:
    // Reads the whole file; nothing is opened yet.
    explicit AudioPlayer(std::span<const std::uint8_t> wav);
    // Stops and closes the device.
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    double sampleRate() const noexcept { return rate_; }
    std::uint32_t channelCount() const noexcept { return channels_; }
    std::int64_t frameCount() const noexcept { return frames_; }
    double duration() const noexcept { return static_cast<double>(frames_) / rate_; }

    // Opens the audio device, paused, unless it is open: false when SDL2 has no audio device
    // to open (lastError() says why).
    bool prepareToPlay();
    // Starts or resumes playing from the current time (from the start once it played to the
    // end): false when no device opens.
    bool play();
    // Stops playing and closes the device; the current time stays where it stopped.
    void stop();

    // True from play() until stop() or until the device has taken the last frame.
    bool isPlaying() const noexcept;
    // Seconds played from the start of the file.
    double currentTime() const noexcept;
    const std::string& lastError() const noexcept { return lastError_; }

private:
    static void fill(void* self, std::uint8_t* stream, int bytes);
    void close() noexcept;

    double rate_ = 0;
    std::uint32_t channels_ = 0;
    std::int64_t frames_ = 0;
    std::vector<float> samples_; // interleaved
    std::atomic<std::int64_t> position_{0}; // frames handed to the device
    std::uint32_t device_ = 0;
    bool audioInitialised_ = false;
    bool started_ = false;
    std::string lastError_;
};

} // namespace platform::audio
