// Decoded sample audio in memory, and the sample PCM file that stores it.
//
// File layout, little-endian, no padding: "ORVKPCM1", the sample rate (64-bit float), the frame
// count and the channel count (unsigned 32-bit), then every frame of the first channel and, for
// stereo, every frame of the second (32-bit floats). Size: 24 + 4 x frames x channels bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/foundation/bytes.h"
#include "model/sample_asset_ref.h"

struct OrvekSamplePCM {
    static constexpr std::string_view magic = "ORVKPCM1";
    static constexpr std::size_t headerSize = 24;

    OrvekSampleAssetRef reference;
    std::vector<float> left;                 // frameCount values
    std::optional<std::vector<float>> right; // stereo only

    // Copies `frameCount` floats of channel `index` (0 left, 1 right) out of verified file bytes.
    // Bytes too short for that channel throw corruptAsset.
    static std::vector<float> channel(std::span<const std::uint8_t> bytes, std::uint32_t frameCount,
                                      std::uint32_t index);

    // The file of the given audio: mono when `right` is empty, else stereo with `right` as long
    // as `left`. Throws std::invalid_argument for channels of unequal length or over 2^32 - 1 frames.
    static platform::Bytes fileBytes(double sampleRate, std::span<const float> left,
                                     std::span<const float> right = {});

    // 24 + 4 x frames x channels, or none when that does not fit in 64 bits.
    static std::optional<std::uint64_t> fileSize(std::uint32_t frameCount, std::uint32_t channelCount);
};
