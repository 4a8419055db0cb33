/*
 * Pins the palette's colour components and the accent that laneColor returns for a lane number.
 */
#include <gtest/gtest.h>

#include "editor/widgets/palette.h"

using orvek::ui::Color;

// The comparison is exact, so even a small change to a colour must be made here too. The hairline
// is the only entry that is not opaque.
TEST(Palette, HoldsTheElevenEditorColours) {
  struct Case {
    const char* name;
    Color color;
    Color expected;
  } cases[] = {
      {"background", OrvekPalette::background, {0.041, 0.043, 0.057, 1}},
      {"panel", OrvekPalette::panel, {0.077, 0.080, 0.102, 1}},
      {"well", OrvekPalette::well, {0.051, 0.051, 0.067, 1}},
      {"controlBase", OrvekPalette::controlBase, {0.12, 0.12, 0.15, 1}},
      {"textPrimary", OrvekPalette::textPrimary, {0.924, 0.915, 0.945, 1}},
      {"textSecondary", OrvekPalette::textSecondary, {0.645, 0.631, 0.685, 1}},
      {"textTertiary", OrvekPalette::textTertiary, {0.453, 0.440, 0.505, 1}},
      {"accentOrange", OrvekPalette::accentOrange, {1.0, 0.543, 0.302, 1}},
      {"accentPink", OrvekPalette::accentPink, {0.930, 0.341, 0.546, 1}},
      {"accentPurple", OrvekPalette::accentPurple, {0.674, 0.417, 0.941, 1}},
      {"hairline", OrvekPalette::hairline, {1, 1, 1, 0.075}},
  };
  // The name is printed on failure, as the components alone would not tell which entry differs.
  for (const auto& c : cases) EXPECT_EQ(c.color, c.expected) << c.name;
}

TEST(Palette, LaneColourPicksTheLanesAccent) {
  for (int lane : {1, 2, 6}) EXPECT_EQ(laneColor(lane), OrvekPalette::accentPink) << lane;
  for (int lane : {0, 5, 15}) EXPECT_EQ(laneColor(lane), OrvekPalette::accentOrange) << lane;
  // Every other value, the acid lane 16, the sample lanes and negative numbers included.
  for (std::int64_t lane : {3LL, 4LL, 7LL, 8LL, 9LL, 10LL, 11LL, 12LL, 13LL, 14LL, 16LL, 17LL, 20LL, 24LL, 25LL,
                            1000LL, -1LL, -6LL, (1LL << 32) + 1, (1LL << 32) + 5})
    EXPECT_EQ(laneColor(lane), OrvekPalette::accentPurple) << lane;
}
