#pragma once

#include <cstdint>

#include "platform/ui/color.h"

// The editor's fixed colours, in sRGB.
namespace OrvekPalette {
inline constexpr orvek::ui::Color background{0.041, 0.043, 0.057, 1};
inline constexpr orvek::ui::Color panel{0.077, 0.080, 0.102, 1};
inline constexpr orvek::ui::Color well{0.051, 0.051, 0.067, 1};
inline constexpr orvek::ui::Color controlBase{0.12, 0.12, 0.15, 1};
inline constexpr orvek::ui::Color textPrimary{0.924, 0.915, 0.945, 1};
inline constexpr orvek::ui::Color textSecondary{0.645, 0.631, 0.685, 1};
inline constexpr orvek::ui::Color textTertiary{0.453, 0.440, 0.505, 1};
inline constexpr orvek::ui::Color accentOrange{1.0, 0.543, 0.302, 1};
inline constexpr orvek::ui::Color accentPink{0.930, 0.341, 0.546, 1};
inline constexpr orvek::ui::Color accentPurple{0.674, 0.417, 0.941, 1};
inline constexpr orvek::ui::Color hairline{1, 1, 1, 0.075};
}  // namespace OrvekPalette

// The accent of a lane: lanes 1, 2 and 6 pink, lanes 0, 5 and 15 orange, every other value purple.
orvek::ui::Color laneColor(std::int64_t lane);
