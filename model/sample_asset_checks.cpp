/*
 * Judges sample references by their stated digest and format, without touching the audio. A list
 * is walked once, with a map from digest to format that recognises repeats and a running byte
 * total for the distinct digests. The first failure ends the walk and reports 0 bytes.
 */
#include "model/sample_asset_checks.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <unordered_map>

bool OrvekSampleAssetChecks::isValidReference(const OrvekSampleAssetRef& reference) {
    const bool digestValid =
        reference.digest.size() == 64 && std::all_of(reference.digest.begin(), reference.digest.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        });
    // A NaN rate fails these comparisons. The last one limits the length to 30 seconds, so 44100
    // Hz allows up to 1,323,000 frames.
    return digestValid && reference.sampleRate >= 8000 && reference.sampleRate <= 192000 &&
           (reference.channelCount == 1 || reference.channelCount == 2) && reference.frameCount >= 1 &&
           reference.sampleRate * 30 >= static_cast<double>(reference.frameCount);
}

OrvekSampleAssetChecks::Result OrvekSampleAssetChecks::checkReferences(std::span<const OrvekSampleAssetRef> references,
                                                                      std::size_t maximum) {
    if (references.size() > std::min(maximum, maximumReferences)) {
        return {Fault::tooManyPads, 0};
    }
    using Format = std::tuple<double, std::uint32_t, std::uint32_t>;
    std::unordered_map<std::string, Format> formats;
    std::uint64_t total = 0;
    for (const OrvekSampleAssetRef& reference : references) {
        if (!isValidReference(reference)) {
            return {Fault::invalidReference, 0};
        }
        const Format format{reference.sampleRate, reference.frameCount, reference.channelCount};
        const auto known = formats.find(reference.digest);
        // A repeat adds no bytes, but it still counted towards the entry limit above.
        if (known != formats.end()) {
            if (known->second != format) {
                return {Fault::invalidReference, 0};
            }
            continue;
        }
        // Four bytes per frame and channel: 30 seconds of stereo at 192000 Hz come to 46,080,000
        // bytes, which fit the budget once but not twice.
        const std::uint64_t bytes = std::uint64_t{4} * reference.frameCount * reference.channelCount;
        if (total + bytes > maximumBytes) {
            return {Fault::projectBudgetExceeded, 0};
        }
        formats.emplace(reference.digest, format);
        total += bytes;
    }
    return {std::nullopt, total};
}
