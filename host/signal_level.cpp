#include "host/signal_level.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvek::host {

void SignalLevel::add(const float* left, const float* right, std::uint32_t frames) {
    std::uint32_t i = 0;
#if defined(__SSE2__)
    // Eight frames a step on independent chains. Squares are summed in floats over runs of up to
    // 64 frames (eight terms a lane) and the runs' sums in doubles.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 peaks[4] = {_mm_set1_ps(peak_), _mm_set1_ps(peak_), _mm_set1_ps(peak_), _mm_set1_ps(peak_)};
    __m128d total = _mm_setzero_pd();
    while (i + 8 <= frames) {
        const std::uint32_t end = i + std::min<std::uint32_t>(64, (frames - i) & ~7u);
        __m128 sums[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        for (; i < end; i += 8) {
            const __m128 x[4] = {_mm_loadu_ps(left + i), _mm_loadu_ps(left + i + 4), _mm_loadu_ps(right + i),
                                 _mm_loadu_ps(right + i + 4)};
            for (int k = 0; k < 4; ++k) {
                // The peak is the second operand: a NaN sample leaves it as it was.
                peaks[k] = _mm_max_ps(_mm_and_ps(x[k], magnitude), peaks[k]);
                sums[k] = _mm_add_ps(sums[k], _mm_mul_ps(x[k], x[k]));
            }
        }
        const __m128 run = _mm_add_ps(_mm_add_ps(sums[0], sums[1]), _mm_add_ps(sums[2], sums[3]));
        total = _mm_add_pd(total, _mm_add_pd(_mm_cvtps_pd(run), _mm_cvtps_pd(_mm_movehl_ps(run, run))));
    }
    float lanes[4];
    _mm_storeu_ps(lanes, _mm_max_ps(_mm_max_ps(peaks[0], peaks[1]), _mm_max_ps(peaks[2], peaks[3])));
    peak_ = std::max({lanes[0], lanes[1], lanes[2], lanes[3]});
    double halves[2];
    _mm_storeu_pd(halves, total);
    squares_ += halves[0] + halves[1];
#endif
    for (; i < frames; ++i) {
        peak_ = std::max({peak_, std::fabs(left[i]), std::fabs(right[i])});
        squares_ += static_cast<double>(left[i]) * left[i] + static_cast<double>(right[i]) * right[i];
    }
    frames_ += frames;
}

double SignalLevel::rms() const {
    return frames_ == 0 ? 0 : std::sqrt(squares_ / (2.0 * static_cast<double>(frames_)));
}

} // namespace orvek::host
