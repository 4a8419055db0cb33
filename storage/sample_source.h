// The summary of an audio file too long for a pad, from which the slice picker chooses a slice.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

struct OrvekSampleSource {
    static constexpr std::size_t overviewCount = 160;
    static constexpr std::int64_t windowFrames = 1024;

    double rate = 0;
    std::int64_t frames = 0; // the file's length
    std::int64_t limit = 0;  // the longest slice, in frames
    // min(frames, 160) peaks from 0 to 1, one per equal part of the file, each read from a
    // window of at most 1024 frames in the middle of its part.
    std::vector<float> overview;

    bool operator==(const OrvekSampleSource&) const = default;

    // Throws OrvekSampleAssetError (unsupportedAudio for a file type, rate or channel count a pad
    // does not take, emptyAudio for no frames) or the platform's error from opening the file. A
    // window that cannot be read keeps its peak at 0.
    static OrvekSampleSource fromFile(const std::filesystem::path& file);
};
