#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "host/signal_level.h"

namespace orvek::host {
namespace {

// The vector steps and the frames after them agree with a plain pass over every sample: the peak
// exactly, wherever it lies (either channel, inside a step or in the tail, a negative sample), NaNs
// passed over, and the power within float rounding, over calls of any length.
TEST(SignalLevel, AgreesWithAPlainPassWhereverThePeakLies) {
    struct Case {
        const char* what;
        std::uint32_t frames, peakAt;
        bool right;
        float peak;
    };
    const Case cases[] = {
        {"left, inside a step", 64, 9, false, 0.9f},
        {"right, past a run of 64", 203, 130, true, 0.95f},
        {"right, in the tail", 67, 66, true, -0.8f},
        {"right, first frame", 5, 0, true, 0.7f},
        {"fewer frames than a step", 3, 2, false, -1.5f},
    };
    for (const Case& c : cases) {
        std::vector<float> left(c.frames), right(c.frames);
        for (std::uint32_t i = 0; i < c.frames; ++i) {
            left[i] = 0.1f * std::sin(0.3f * static_cast<float>(i));
            right[i] = -0.2f * std::cos(0.7f * static_cast<float>(i));
        }
        (c.right ? right : left)[c.peakAt] = c.peak;
        (c.right ? left : right)[c.frames - 1] = std::numeric_limits<float>::quiet_NaN();
        SignalLevel level;
        const std::uint32_t first = c.frames / 2;
        level.add(left.data(), right.data(), first);
        level.add(left.data() + first, right.data() + first, c.frames - first);
        EXPECT_EQ(level.peak(), std::fabs(c.peak)) << c.what;

        SignalLevel finite; // the same frames without the last, whose NaN would carry into the power
        finite.add(left.data(), right.data(), c.frames - 1);
        double squares = 0;
        for (std::uint32_t i = 0; i + 1 < c.frames; ++i) squares += double{left[i]} * left[i] + double{right[i]} * right[i];
        const double rms = std::sqrt(squares / (2.0 * (c.frames - 1)));
        EXPECT_NEAR(finite.rms(), rms, 1e-6 * rms) << c.what;
    }
    EXPECT_EQ(SignalLevel().rms(), 0.0);
}

} // namespace
} // namespace orvek::host
