// Streams 32-bit float stereo audio into a WAV file that appears only once complete.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace orvek::host {

class WavWriter {
public:
    // The most frames a file can hold: the RIFF sizes are 32-bit.
    static constexpr std::uint64_t maximumFrames = (0xFFFFFFFFull - 50) / 8;

    // Opens a temporary file beside `path`. Throws HostError.
    WavWriter(std::filesystem::path path, std::uint32_t sampleRate);
    // Removes the temporary file unless committed.
    ~WavWriter();

    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Appends frames, interleaving the channels. Throws HostError.
    void write(const float* left, const float* right, std::uint32_t frames);

    // Completes the header, flushes the file to disk and renames it over `path`. Throws HostError.
    void commit();

    std::uint64_t frames() const { return frames_; }

private:
    void writeHeader();
    [[noreturn]] void fail(const char* what);

    std::filesystem::path path_;
    std::filesystem::path temporary_;
    std::FILE* file_ = nullptr;
    std::uint32_t sampleRate_;
    std::uint64_t frames_ = 0;
    bool committed_ = false;
};

} // namespace orvek::host
