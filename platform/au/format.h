// Stream formats of audio unit busses.
#pragma once

#include <cmath>
#include <cstdint>

namespace platform::au {

// The sample type of a format.
enum class CommonFormat { other, float32, float64, int16, int32 };

struct AudioFormat {
    double sampleRate = 44100;
    std::uint32_t channelCount = 2;
    CommonFormat commonFormat = CommonFormat::float32;
    bool interleaved = false;

    // 32-bit float, one buffer per channel.
    static AudioFormat standard(double sampleRate, std::uint32_t channelCount) {
        return AudioFormat{sampleRate, channelCount, CommonFormat::float32, false};
    }

    // A finite, positive rate and at least one channel.
    bool isValid() const { return std::isfinite(sampleRate) && sampleRate > 0 && channelCount > 0; }

    bool operator==(const AudioFormat&) const = default;
};

} // namespace platform::au
