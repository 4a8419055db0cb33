// Helpers shared by the storage tests: sample audio, its file and its reference.
#pragma once

#include <span>
#include <vector>

#include "../platform/foundation/temp_folder.h"
#include "storage/sample_asset_store.h"
#include "storage/sample_pcm.h"

// A reference with a valid digest that names no particular file.
inline OrvekSampleAssetRef reference(double rate, std::uint32_t frames, std::uint32_t channels, char digit = 'a') {
    return {std::string(64, digit), rate, frames, channels};
}

// A stored sample: its file bytes and the reference that names them.
struct SampleFile {
    platform::Bytes bytes;
    OrvekSampleAssetRef reference;
};

inline SampleFile sampleFile(double rate, const std::vector<float>& left, const std::vector<float>& right = {}) {
    SampleFile file;
    file.bytes = OrvekSamplePCM::fileBytes(rate, left, right);
    file.reference = {OrvekSampleAssetStore::digest(file.bytes), rate, static_cast<std::uint32_t>(left.size()),
                      right.empty() ? 1u : 2u};
    return file;
}

inline std::vector<float> ramp(std::size_t frames, float scale = 1.0f) {
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        samples[i] = scale * static_cast<float>(i % 200) / 100.0f - scale;
    }
    return samples;
}

// Runs the call and returns the case of the OrvekSampleAssetError it throws; fails otherwise.
template <class Call>
std::optional<OrvekSampleAssetError::Case> sampleErrorOf(Call&& call) {
    try {
        call();
    } catch (const OrvekSampleAssetError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}
