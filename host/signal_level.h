// The peak and the power of rendered audio, for the render's summary.
#pragma once

#include <cstdint>

namespace orvek::host {

class SignalLevel {
public:
    // Takes both channels of `frames` frames into the peak and the sum of squares.
    void add(const float* left, const float* right, std::uint32_t frames);

    // The largest magnitude of any sample; NaNs are passed over.
    float peak() const { return peak_; }
    // The root mean square over both channels of every frame added.
    double rms() const;

private:
    float peak_ = 0;
    double squares_ = 0;
    std::uint64_t frames_ = 0;
};

} // namespace orvek::host
