/*
 * Checks the level meter's spoken value and its row of 18 segments, reading colour, shape and
 * position from the recorded fills.
 */
#include <gtest/gtest.h>

#include "editor/widgets/orvek_meter.h"
#include "widget_test_support.h"

using namespace orvek::ui;
using namespace widgets_testing;

// The first 13 segments light brightly and the last five dimly, so level 14 means 13 bright and 1
// dim. Level 0 is spoken as a word instead of a count.
TEST(OrvekMeter, LightsLevelSegmentsFromTheLeft) {
  struct Case {
    int level;
    int bright, dim;
    const char* value;
  } cases[] = {{0, 0, 0, "Silent"}, {5, 5, 0, "5 of 18"}, {13, 13, 0, "13 of 18"}, {14, 13, 1, "14 of 18"}, {18, 13, 5, "18 of 18"}};
  for (const auto& c : cases) {
    Host host(Node(OrvekMeter{c.level}).accessibilityIdentifier("meter"), {200, 40});
    Element meter = host.find("meter");
    EXPECT_EQ(meter.label(), "Output level");
    EXPECT_EQ(meter.value(), c.value);
    EXPECT_TRUE(meter.children().empty());
    EXPECT_EQ(meter.frame().height, 20);
    auto segments = meter.drawings(DrawRecord::Op::fill);
    ASSERT_EQ(segments.size(), 18u);
    // A colour outside the three expected ones raises no counter, so the totals checked after the
    // loop would miss it and fail.
    int bright = 0, dim = 0, unlit = 0;
    for (int i = 0; i < 18; ++i) {
      const DrawRecord& s = segments[size_t(i)];
      Color color = s.paint.color;
      if (color == OrvekPalette::accentOrange.opacity(0.93)) ++bright;
      else if (color == OrvekPalette::accentOrange.opacity(0.75)) ++dim;
      else if (color == OrvekPalette::controlBase) ++unlit;
      // Compares two conditions, so a lit segment at or past the level fails just as an unlit one
      // below it does.
      EXPECT_EQ(color == OrvekPalette::controlBase, i >= c.level) << "level " << c.level << " segment " << i;
      EXPECT_EQ(s.path.shape().kind, ShapeInfo::Kind::roundedRectangle);
      EXPECT_EQ(s.path.shape().cornerRadius, 0.5);
      EXPECT_EQ(s.path.shape().corners, CornerStyle::continuous);
      EXPECT_EQ(s.bounds.width, 3);
      // Heights grow from 6 at the left to 6 + 0.6 * 17 = 16.2 at the right.
      EXPECT_NEAR(s.bounds.height, 6 + 0.6 * i, 1e-9);
      // A row aligned at the bottom, 2 apart.
      EXPECT_NEAR(s.bounds.maxY(), segments[0].bounds.maxY(), 1e-9);
      if (i > 0) {
        EXPECT_NEAR(s.bounds.x - segments[size_t(i) - 1].bounds.maxX(), 2, 1e-9);
      }
    }
    EXPECT_EQ(bright, c.bright) << c.level;
    EXPECT_EQ(dim, c.dim) << c.level;
    EXPECT_EQ(unlit, 18 - c.level);
    EXPECT_NEAR(segments[17].bounds.height, 16.2, 1e-9);
  }
}

TEST(OrvekMeter, Snapshot) {
  Host host(VStack({OrvekMeter{0}, OrvekMeter{9}, OrvekMeter{14}, OrvekMeter{18}}, 8).padding(16), {140, 130});
  prepare(host);
  snapshot(host, "orvek-meter");
}
