// Audio decoded from a user's file for a sample pad, the frame range of a slice of it, and the
// rules of what a pad accepts (file types, rates, channels, the frame limit).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "storage/sample_asset_error.h"

// Frames [first, end) of a file.
struct OrvekAudioSlice {
    std::int64_t first = 0;
    std::int64_t end = 0;
    bool operator==(const OrvekAudioSlice&) const = default;
};

// 32-bit float audio at the file's own rate; `right` is empty for mono. Every sample is finite
// and lies in -4 to 4.
struct OrvekDecodedAudio {
    double sampleRate = 0;
    std::uint32_t frameCount = 0;
    std::uint32_t channelCount = 0;
    std::vector<float> left;
    std::vector<float> right;
};

// The longest audio a pad takes from a file of the given format.
struct OrvekFrameLimit {
    static constexpr std::uint64_t maximumBytes = 50'331'648;

    std::int64_t frames = 0;
    // sampleTooLong, or projectBudgetExceeded when the byte bound is the smaller one.
    OrvekSampleAssetError::Case exceeded = OrvekSampleAssetError::Case::sampleTooLong;

    // min(floor(48 MiB / (4 x channels)), floor(30 x rate)).
    static OrvekFrameLimit of(double rate, std::uint32_t channels);
};

namespace orvek::audio_import {

constexpr double minimumRate = 8000;
constexpr double maximumRate = 192000;
// The file name extensions a pad takes, in lower case.
constexpr std::array<std::string_view, 7> acceptedExtensions{"wav", "wave", "aif", "aiff", "aifc", "caf", "m4a"};

// A path whose extension, lower-cased, is wav, wave, aif, aiff, aifc, caf or m4a; it must be
// absolute. Throws unsupportedAudio otherwise, before the file is opened.
void requireAcceptedFile(const std::filesystem::path& file);

// Throws unsupportedAudio unless the rate is 8000 to 192000 and the channel count 1 or 2.
void requireAcceptedFormat(double rate, std::uint32_t channels);

// A finite sample clamped to -4 to 4; a non-finite one becomes 0.
float cleanSample(float sample) noexcept;

} // namespace orvek::audio_import
