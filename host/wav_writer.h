// Streams 32-bit float stereo audio into a WAV file that appears only once complete.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/foundation/atomic_file.h"

namespace orvek::host {

class WavWriter {
public:
    // The most frames a file can hold: the RIFF sizes are 32-bit.
    static constexpr std::uint64_t maximumFrames = (0xFFFFFFFFull - 50) / 8;

    // Opens the new file in the folder of `path`; a destination that cannot be replaced by a
    // regular file is refused here, before any audio is rendered. Throws HostError.
    WavWriter(std::filesystem::path path, std::uint32_t sampleRate);
    // Discards the new file unless committed.
    ~WavWriter() = default;

    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Frames collected before one write to the file: 256 KiB.
    static constexpr std::uint32_t blockFrames = 32768;

    // Appends frames, interleaving the channels; they reach the file a block at a time.
    // Throws HostError.
    void write(const float* left, const float* right, std::uint32_t frames);

    // Completes the header, flushes the file to disk and puts it in place of `path`. Throws HostError.
    void commit();

    std::uint64_t frames() const { return frames_; }

private:
    void writeHeader();
    void flush();
    [[noreturn]] void fail(const char* what, const platform::Error& error) const;

    std::filesystem::path path_;
    std::optional<platform::AtomicFileWriter> file_;
    std::uint32_t sampleRate_;
    std::uint64_t frames_ = 0;
    std::unique_ptr<float[]> block_; // interleaved samples, little-endian
    std::uint32_t blockFill_ = 0;    // frames in the block
};

} // namespace orvek::host
