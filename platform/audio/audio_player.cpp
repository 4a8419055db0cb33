/*
 * Decodes a whole WAV file to interleaved floats on construction, then plays them through an SDL2
 * callback. The constructor checks the format before it sizes or converts anything, so playback
 * itself has no format errors to handle. Playing opens the device on demand and unpauses it; from
 * then on SDL's thread calls fill, which copies samples and advances the atomic position that the
 * main thread reads for the time and the end. Closing the device ends the callbacks, and the
 * position outlives it, so playing can resume.
 */
#include "platform/audio/audio_player.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace platform::audio {

namespace {

constexpr std::uint16_t integerPCM = 1;
constexpr std::uint16_t floatPCM = 3;
constexpr std::uint16_t extensible = 0xFFFE;
constexpr Uint16 deviceBufferFrames = 1024;

// Little-endian, with no bounds check: callers make sure that the bytes exist.
std::uint32_t read16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8;
}

std::uint32_t read32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return read16(bytes, at) | read16(bytes, at + 2) << 16;
}

[[noreturn]] void refuse(const std::string& why) {
    throw AudioPlayerError("The audio cannot be played: " + why);
}

struct Format {
    std::uint32_t tag = 0;
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t blockAlign = 0;
    std::uint32_t bits = 0;
};

Format readFormat(std::span<const std::uint8_t> chunk) {
    if (chunk.size() < 16) refuse("its format chunk is too short.");
    // Bytes 8 to 11, the byte rate, are skipped.
    Format format{read16(chunk, 0), read16(chunk, 2), read32(chunk, 4), read16(chunk, 12), read16(chunk, 14)};
    if (format.tag == extensible) {
        if (chunk.size() < 40) refuse("its extensible format chunk is too short.");
        format.tag = read16(chunk, 24); // the sub-format's first two bytes
    }
    if (format.tag != integerPCM && format.tag != floatPCM) refuse("it is neither integer nor float PCM.");
    if (format.channels < 1 || format.channels > 8) refuse("it has " + std::to_string(format.channels) + " channels.");
    if (format.rate < 1000 || format.rate > 768000) refuse("its sample rate is " + std::to_string(format.rate) + " Hz.");
    const bool integerBits = format.bits == 8 || format.bits == 16 || format.bits == 24 || format.bits == 32;
    if ((format.tag == integerPCM && !integerBits) || (format.tag == floatPCM && format.bits != 32)) {
        refuse("its samples have " + std::to_string(format.bits) + " bits.");
    }
    // The constructor relies on this equality: it counts frames by blockAlign but steps through
    // samples by their byte size. Stereo at 24 bits must give 6. It also rules out a division by
    // zero there.
    if (format.blockAlign != format.channels * format.bits / 8) refuse("its frame size does not match its format.");
    return format;
}

float sampleAt(const std::uint8_t* at, const Format& format) {
    if (format.tag == floatPCM) {
        float value = 0;
        std::memcpy(&value, at, sizeof value);
        // A NaN or an infinity becomes silence.
        return std::isfinite(value) ? value : 0.0f;
    }
    switch (format.bits) {
    // 8-bit WAV samples are unsigned with silence at 128; the wider sizes are signed.
    case 8: return (float(at[0]) - 128.0f) / 128.0f;
    case 16: return float(std::int16_t(std::uint16_t(at[0] | at[1] << 8))) / 32768.0f;
    case 24: {
        // The three bytes go to the top of the word so that their sign bit becomes the word's.
        // Dividing by 256 is exact, as the low byte is 0: FF FF FF becomes -256, then -1.
        const std::int32_t value = std::int32_t(std::uint32_t(at[0]) << 8 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 24);
        return float(value / 256) / 8388608.0f;
    }
    default: {
        const std::int32_t value = std::int32_t(std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 |
                                                std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24);
        return float(double(value) / 2147483648.0);
    }
    }
}

} // namespace

AudioPlayer::AudioPlayer(std::span<const std::uint8_t> wav) {
    if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0 || std::memcmp(wav.data() + 8, "WAVE", 4) != 0) {
        throw AudioPlayerError("The audio cannot be played: it is not a WAV file.");
    }
    std::optional<Format> format;
    std::optional<std::span<const std::uint8_t>> data;
    // The walk ends at the first data chunk, so a format chunk counts only when it comes earlier.
    // Fewer than 8 bytes left over at the end are ignored.
    for (std::size_t at = 12; at + 8 <= wav.size() && !data;) {
        const std::uint32_t size = read32(wav, at + 4);
        const std::size_t body = at + 8;
        // The loop condition keeps body within the file, so this subtraction cannot wrap.
        if (size > wav.size() - body) refuse("a chunk runs past the end of the file.");
        const auto chunk = wav.subspan(body, size);
        if (std::memcmp(wav.data() + at, "fmt ", 4) == 0) format = readFormat(chunk);
        else if (std::memcmp(wav.data() + at, "data", 4) == 0) data = chunk;
        at = body + size + (size & 1);
    }
    if (!format) refuse("it has no format chunk before its audio.");
    if (!data) refuse("it holds no audio data.");
    // An incomplete last frame is dropped: 10 bytes with a blockAlign of 4 make 2 frames.
    const std::size_t frames = data->size() / format->blockAlign;
    if (frames == 0) refuse("it holds no audio data.");

    rate_ = format->rate;
    channels_ = format->channels;
    frames_ = static_cast<std::int64_t>(frames);
    samples_.resize(frames * channels_);
    const std::uint32_t sampleBytes = format->bits / 8;
    for (std::size_t i = 0; i < samples_.size(); ++i) samples_[i] = sampleAt(data->data() + i * sampleBytes, *format);
}

AudioPlayer::~AudioPlayer() { close(); }

bool AudioPlayer::prepareToPlay() {
    if (device_ != 0) return true;
    if (!audioInitialised_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            lastError_ = SDL_GetError();
            return false;
        }
        // Remembered apart from the device: when opening fails, a later try skips the
        // initialisation, and close() still quits the subsystem exactly once.
        audioInitialised_ = true;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(rate_);
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(channels_);
    wanted.samples = deviceBufferFrames;
    wanted.callback = &AudioPlayer::fill;
    // The device keeps this raw pointer, so the player must stay at its address until close() has
    // run.
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL2 converts to whatever the hardware takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
        lastError_ = SDL_GetError();
        return false;
    }
    return true;
}

bool AudioPlayer::play() {
    // Rewinding comes before the device is unpaused, so that a newly opened device starts at frame
    // 0.
    if (position_.load() >= frames_) position_.store(0);
    if (!prepareToPlay()) return false;
    started_ = true;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioPlayer::stop() {
    started_ = false;
    close();
}

// At the end the position equals frames_ and this turns false, though the device stays open,
// delivering silence, until stop() or the destructor.
bool AudioPlayer::isPlaying() const noexcept { return started_ && device_ != 0 && position_.load() < frames_; }

double AudioPlayer::currentTime() const noexcept { return static_cast<double>(position_.load()) / rate_; }

void AudioPlayer::close() noexcept {
    if (device_ != 0) {
        // Must come before the subsystem quits and before samples_ is destroyed, since the
        // callback reads them.
        SDL_CloseAudioDevice(device_); // waits for the callback to return
        device_ = 0;
    }
    if (audioInitialised_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audioInitialised_ = false;
    }
}

// Runs on SDL's audio thread. For stereo, 8192 bytes are 1024 frames; with 300 frames left it
// copies 300 and fills the other 724 with zeros.
void AudioPlayer::fill(void* self, std::uint8_t* stream, int bytes) {
    auto& player = *static_cast<AudioPlayer*>(self);
    float* out = reinterpret_cast<float*>(stream);
    const std::int64_t wanted = bytes / static_cast<int>(sizeof(float) * player.channels_);
    const std::int64_t from = player.position_.load();
    const std::int64_t count = std::clamp<std::int64_t>(player.frames_ - from, 0, wanted);
    const float* source = player.samples_.data() + from * player.channels_;
    std::copy(source, source + count * player.channels_, out);
    // SDL2 does not clear the buffer beforehand, so whatever the samples do not cover has to be
    // silenced here.
    std::fill(out + count * player.channels_, reinterpret_cast<float*>(stream + bytes), 0.0f);
    player.position_.store(from + count);
}

} // namespace platform::audio
