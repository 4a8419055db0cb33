// Audio file reading on FFmpeg: the first audio stream of a file, decoded to 32-bit float,
// non-interleaved, at the file's own rate and channel count, read in chunks from a frame position.
//
//   platform::audio::AudioFile file(path);              // throws AudioFileError
//   std::vector<std::vector<float>> chunk;
//   file.setFramePosition(4800);
//   const std::size_t frames = file.read(chunk, 8192);   // 0 at the end of the file
//
// The reported length comes from the container's header and may be wrong; reading goes on for as
// long as the file delivers audio. Not thread-safe; one reader per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/foundation/error.h"

namespace platform::audio {

class AudioFileError : public platform::Error {
public:
    enum class Kind {
        open,  // not a readable audio file
        read,  // decoding failed after the file was opened
    };

    AudioFileError(Kind kind, std::string description) : Error(std::move(description)), kind_(kind) {}

    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

class AudioFile {
public:
    // Opens the file and its first audio stream. Throws AudioFileError (open) when the path is
    // not a regular file (nothing opens a FIFO or a device), the file cannot be read, declares a
    // sample size its file type does not allow, holds no audio stream or no decoder for it.
    explicit AudioFile(const std::filesystem::path& path);
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    // The rate the file states, with its fraction (CAF and AIFF headers may hold one).
    double sampleRate() const noexcept;
    std::uint32_t channelCount() const noexcept;

    // Frames per channel as the header states them; 0 when the header does not say.
    std::int64_t length() const noexcept;

    // The frame the next read starts at.
    std::int64_t framePosition() const noexcept;

    // Moves the read position to `frame` (0 or more), exactly: the next read starts with the
    // frame that a read of the whole file from its start finds there.
    void setFramePosition(std::int64_t frame);

    // Reads up to `maximum` frames into `channels` (resized to the channel count, each channel
    // resized to the frames read) and returns the count; 0 at the end of the file, also when it
    // ends inside a frame. Throws AudioFileError (read) when decoding fails.
    std::size_t read(std::vector<std::vector<float>>& channels, std::size_t maximum);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform::audio
