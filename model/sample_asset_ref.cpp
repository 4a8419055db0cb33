/*
 * Converts a sample reference to and from JSON and hashes it for unordered containers. Reading
 * does not judge the values; OrvekSampleAssetChecks does that.
 */
#include "model/sample_asset_ref.h"

#include <functional>

namespace json = platform::json;

json::Value OrvekSampleAssetRef::toJSON() const {
    json::Value value = json::Value::object();
    value["digest"] = digest;
    value["sampleRate"] = json::number(sampleRate, "sampleRate");
    value["frameCount"] = frameCount;
    value["channelCount"] = channelCount;
    return value;
}

OrvekSampleAssetRef OrvekSampleAssetRef::fromJSON(const json::Value& value) {
    OrvekSampleAssetRef reference;
    reference.digest = json::decodeMember<std::string>(value, "digest");
    reference.sampleRate = json::decodeMember<double>(value, "sampleRate");
    reference.frameCount = json::decodeMember<std::uint32_t>(value, "frameCount");
    reference.channelCount = json::decodeMember<std::uint32_t>(value, "channelCount");
    return reference;
}

// Covers the same four fields as the defaulted equality, so equal references hash alike. A field
// added later would join the comparison by itself but not the hash, which would stay correct and
// merely collide more.
std::size_t std::hash<OrvekSampleAssetRef>::operator()(const OrvekSampleAssetRef& reference) const noexcept {
    // 0.0 and -0.0 are equal and must hash alike.
    const double rate = reference.sampleRate == 0 ? 0.0 : reference.sampleRate;
    std::size_t seed = std::hash<std::string>{}(reference.digest);
    const auto mix = [&seed](std::size_t part) {
        // The shifted seed makes the result depend on the order of the parts, not just on their
        // values.
        seed ^= part + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    mix(std::hash<double>{}(rate));
    mix(std::hash<std::uint32_t>{}(reference.frameCount));
    mix(std::hash<std::uint32_t>{}(reference.channelCount));
    return seed;
}
