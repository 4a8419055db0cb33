#include "host/signal_level.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orvek::host {

namespace {

#if defined(__x86_64__)
// Where the processor has AVX2: sixteen frames a step on independent chains, squares summed in
// floats over runs of up to 64 frames (four terms a lane) and the runs' sums in doubles. Returns
// how many frames it took. A peak is always the second operand of max: a NaN sample leaves it as
// it was.

__attribute__((target("avx2,fma"))) std::uint32_t addAvx2(const float* left, const float* right, std::uint32_t frames,
                                                           float& peak, double& squares) {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    __m256 peaks[4] = {_mm256_set1_ps(peak), _mm256_set1_ps(peak), _mm256_set1_ps(peak), _mm256_set1_ps(peak)};
    __m256d total = _mm256_setzero_pd();
    std::uint32_t i = 0;
    while (i + 16 <= frames) {
        const std::uint32_t end = i + std::min<std::uint32_t>(64, (frames - i) & ~15u);
        __m256 sums[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
        for (; i < end; i += 16) {
            const __m256 x[4] = {_mm256_loadu_ps(left + i), _mm256_loadu_ps(left + i + 8), _mm256_loadu_ps(right + i),
                                 _mm256_loadu_ps(right + i + 8)};
            for (int k = 0; k < 4; ++k) {
                peaks[k] = _mm256_max_ps(_mm256_and_ps(x[k], magnitude), peaks[k]);
                sums[k] = _mm256_fmadd_ps(x[k], x[k], sums[k]);
            }
        }
        const __m256 run = _mm256_add_ps(_mm256_add_ps(sums[0], sums[1]), _mm256_add_ps(sums[2], sums[3]));
        total = _mm256_add_pd(total, _mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(run)),
                                                   _mm256_cvtps_pd(_mm256_extractf128_ps(run, 1))));
    }
    float lanes[8];
    _mm256_storeu_ps(lanes, _mm256_max_ps(_mm256_max_ps(peaks[0], peaks[1]), _mm256_max_ps(peaks[2], peaks[3])));
    for (float lane : lanes) peak = std::max(peak, lane);
    double quarters[4];
    _mm256_storeu_pd(quarters, total);
    squares += (quarters[0] + quarters[1]) + (quarters[2] + quarters[3]);
    return i;
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
}
#endif

} // namespace

void SignalLevel::add(const float* left, const float* right, std::uint32_t frames) {
    std::uint32_t i = 0;
#if defined(__x86_64__)
    if (hasAvx2()) i = addAvx2(left, right, frames, peak_, squares_);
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
