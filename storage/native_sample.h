// Owner of one engine sample asset, with the waveform peaks of its audio.
#pragma once

#include <memory>
#include <vector>

#include "orvek.h"
#include "storage/sample_pcm.h"

// Held by std::shared_ptr; the last release destroys the engine asset. Every sample bank built
// from it holds its own reference to the audio inside the engine.
class OrvekNativeSample {
public:
    struct Peak {
        float low = 0;
        float high = 0;
        bool operator==(const Peak&) const = default;
    };

    static constexpr std::size_t maximumPeaks = 144;

    // Creates the engine asset and the peaks. Throws FileError fileReadCorruptFile when the
    // engine refuses the audio, or when the channels do not match the reference's format.
    explicit OrvekNativeSample(const OrvekSamplePCM& pcm);
    ~OrvekNativeSample();
    OrvekNativeSample(const OrvekNativeSample&) = delete;
    OrvekNativeSample& operator=(const OrvekNativeSample&) = delete;

    // Built before the asset, so that nothing can throw once the asset exists.
    const std::vector<Peak> peaks;
    OrvekSampleAsset* const pointer;

    // min(frames, 144) columns over equal parts of the audio; a mono column spans the centre line.
    static std::vector<Peak> computePeaks(const OrvekSamplePCM& pcm);
};
