/*
 * Decides which audio a pad accepts. The path and format checks throw unsupportedAudio and return
 * nothing on success, the frame limit pairs a bound with the error for exceeding it, and sample
 * cleaning repairs a value instead of refusing it.
 */
#include "storage/decoded_audio.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>

OrvekFrameLimit OrvekFrameLimit::of(double rate, std::uint32_t channels) {
    const auto byteTerm = static_cast<std::int64_t>(maximumBytes / (4 * static_cast<std::uint64_t>(std::max(channels, 1u))));
    const auto timeTerm = static_cast<std::int64_t>(30 * rate);
    // At 48000 Hz stereo the byte bound is 50331648 / 8 = 6291456 frames and the time bound 30 x
    // 48000 = 1440000, so the time bound applies. Equal bounds count as sampleTooLong.
    if (byteTerm < timeTerm) {
        return {byteTerm, OrvekSampleAssetError::Case::projectBudgetExceeded};
    }
    return {timeTerm, OrvekSampleAssetError::Case::sampleTooLong};
}

namespace orvek::audio_import {

void requireAcceptedFile(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    // The extension includes its dot, so a size of 1 is a name ending in a bare dot.
    if (!file.is_absolute() || extension.size() < 2) {
        throw OrvekSampleAssetError::unsupportedAudio();
    }
    extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (std::find(acceptedExtensions.begin(), acceptedExtensions.end(), extension) == acceptedExtensions.end()) {
        throw OrvekSampleAssetError::unsupportedAudio();
    }
}

void requireAcceptedFormat(double rate, std::uint32_t channels) {
    // Negating the range test also refuses a NaN rate.
    if (!(rate >= minimumRate && rate <= maximumRate) || channels < 1 || channels > 2) {
        throw OrvekSampleAssetError::unsupportedAudio();
    }
}

float cleanSample(float sample) noexcept {
    if (!std::isfinite(sample)) {
        return 0;
    }
    return std::clamp(sample, -4.0f, 4.0f);
}

} // namespace orvek::audio_import
