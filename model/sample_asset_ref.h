// The identity of stored sample audio: its file's digest and its format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/foundation/json_coding.h"

struct OrvekSampleAssetRef {
    std::string digest; // lowercase hexadecimal SHA-256 of the whole sample PCM file
    double sampleRate = 0;
    std::uint32_t frameCount = 0;
    std::uint32_t channelCount = 0;

    bool operator==(const OrvekSampleAssetRef&) const = default;

    // Keys "digest", "sampleRate", "frameCount", "channelCount" in that order, all required.
    platform::json::Value toJSON() const;
    static OrvekSampleAssetRef fromJSON(const platform::json::Value& value);
};

template <>
struct std::hash<OrvekSampleAssetRef> {
    std::size_t operator()(const OrvekSampleAssetRef& reference) const noexcept;
};
