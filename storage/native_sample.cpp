/*
 * Turns decoded PCM into an engine asset and a small table of waveform peaks. Construction checks
 * the channel layout, computes the peaks and only then creates the asset, which the destructor
 * gives back to the engine.
 */
#include "storage/native_sample.h"

#include <algorithm>
#include <cstdint>

#include "platform/foundation/file_error.h"

namespace {

const OrvekSamplePCM& checkedFormat(const OrvekSamplePCM& pcm) {
    // The engine reads frameCount floats from each channel it is given.
    const bool stereo = pcm.reference.channelCount == 2;
    // A right channel must be present exactly when the reference says stereo, and each channel
    // must hold frameCount floats.
    if (pcm.left.size() != pcm.reference.frameCount || pcm.right.has_value() != stereo ||
        (stereo && pcm.right->size() != pcm.reference.frameCount)) {
        throw platform::FileError::fileReadCorruptFile();
    }
    return pcm;
}

OrvekSampleAsset* createAsset(const OrvekSamplePCM& pcm) {
    OrvekSampleAsset* asset =
        orvek_sample_asset_create(pcm.left.data(), pcm.right ? pcm.right->data() : nullptr,
                                  pcm.reference.frameCount, pcm.reference.sampleRate);
    if (asset == nullptr) {
        throw platform::FileError::fileReadCorruptFile();
    }
    return asset;
}

} // namespace

OrvekNativeSample::OrvekNativeSample(const OrvekSamplePCM& pcm)
    : peaks(computePeaks(checkedFormat(pcm))), pointer(createAsset(pcm)) {}

OrvekNativeSample::~OrvekNativeSample() { orvek_sample_asset_destroy(pointer); }

std::vector<OrvekNativeSample::Peak> OrvekNativeSample::computePeaks(const OrvekSamplePCM& pcm) {
    const std::uint64_t count = pcm.left.size();
    const std::uint64_t columns = std::min<std::uint64_t>(count, maximumPeaks);
    // A right channel shorter than the left is ignored and the audio drawn as mono, since this
    // function can be called without the constructor's check.
    const float* right = pcm.right && pcm.right->size() >= count ? pcm.right->data() : nullptr;
    std::vector<Peak> result;
    result.reserve(columns);
    for (std::uint64_t i = 0; i < columns; ++i) {
        // With 300 frames and 144 columns, column 0 covers frames 0 to 1 and column 143 covers 297
        // to 299. As columns never exceed frames, each range holds at least one frame and the
        // dereferences below are valid. Empty audio skips the loop and its division.
        const std::uint64_t first = i * count / columns;
        const std::uint64_t end = (i + 1) * count / columns;
        const auto [low, high] = std::minmax_element(pcm.left.begin() + first, pcm.left.begin() + end);
        Peak peak{*low, *high};
        if (right != nullptr) {
            const auto [rightLow, rightHigh] = std::minmax_element(right + first, right + end);
            peak.low = std::min(peak.low, *rightLow);
            peak.high = std::max(peak.high, *rightHigh);
        } else {
            peak.low = std::min(peak.low, 0.0f);
            peak.high = std::max(peak.high, 0.0f);
        }
        result.push_back(peak);
    }
    return result;
}
