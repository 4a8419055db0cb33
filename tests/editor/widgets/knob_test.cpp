/*
 * Tests the knob from its pure drag arithmetic up to its drawn dial. Tests that need the value to
 * change wrap the knob in KnobOwner, which stores each reported value and feeds it back, so a
 * later gesture starts from the result of the one before. Layout and drawing tests host the knob
 * directly and read its records. Expected angles and radii are worked out from the dial's size,
 * separately from the knob's own code.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "editor/widgets/pelmar_knob.h"
#include "platform/ui/text.h"
#include "widget_test_support.h"

using namespace orvek::ui;
using namespace widgets_testing;

namespace {

// Owns the knob's value the way an editor view does: writes each report and builds the knob
// again with it.
struct KnobOwner {
  PelmarKnob knob;
  std::vector<double>* reports;
  Node body(BuildContext& c) const {
    // The knob's value seeds the state; later builds show what onChange stored. Without this
    // write-back a second drag would start again from the original value.
    auto value = c.state<double>("value", knob.value);
    PelmarKnob k = knob;
    k.value = value.get();
    auto out = reports;
    k.onChange = [value, out](double v) {
      // Each call is logged, repeats included, so tests can count reports as well as read values.
      out->push_back(v);
      value.set(v);
    };
    return Node(k).accessibilityIdentifier("knob");
  }
};

// The callback is left empty here. KnobOwner puts its own in place, and tests that only look at
// the drawing need none.
PelmarKnob knob(double value, std::string valueText = {}, ClosedRange range = {0, 1}, double reset = 0.5) {
  return PelmarKnob{"Punch", std::move(valueText), value, range, reset, OrvekPalette::accentOrange, 40, false, {}};
}

// The dial's centre, relative to the knob's frame (the dial sits at the top of the column).
Point dialCentre(Element e, double size = 40) { return {e.frame().width / 2, size / 2}; }

}  // namespace

// The new value is start + (x - y) / 150 * span, clamped to the range. Up is negative y, so {0,
// -75} over -24 to 24 adds 0.5 * 48 = 24, and {30, 0} over 50 to 75 adds 0.2 * 25 = 5, giving 55.
// Equal movement right and down cancels out, as {75, 75} shows.
TEST(PelmarKnob, DragSpansTheRangeOver150PointsRightOrUp) {
  struct Case {
    double start;
    ClosedRange range;
    Point translation;
    double expected;
  } cases[] = {
      {0, {0, 1}, {75, 0}, 0.5},     {0, {0, 1}, {75, 75}, 0},     {0, {0, 1}, {0, -300}, 1},
      {0.5, {0, 1}, {-300, 0}, 0},   {0, {-24, 24}, {0, -75}, 24}, {50, {50, 75}, {30, 0}, 55},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(PelmarKnob::dragValue(c.start, c.range, c.translation), c.expected)
        << c.translation.x << "," << c.translation.y;
}

// Values are computed from the start of the drag plus the total translation, not added up move by
// move. That keeps a drag that returns to its origin from drifting.
TEST(PelmarKnob, ADragReportsEveryChangeFromTheValueAtItsStart) {
  std::vector<double> reports;
  Host host(KnobOwner{knob(0), &reports}, {200, 200});
  Element e = host.find("knob");
  // Three steps of 25 points each: the press reports 0, the first move 25 / 150 and the last 75 /
  // 150 = 0.5.
  e.drag({75, 0}, 3, dialCentre(e));
  // The press itself, three moves and the release position, each from the value at the start.
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_DOUBLE_EQ(reports[0], 0);
  EXPECT_DOUBLE_EQ(reports[1], 25.0 / 150);
  EXPECT_DOUBLE_EQ(reports.back(), 0.5);
  // The next drag starts from the value the knob shows now.
  reports.clear();
  // Starting from the stored 0.5, 30 points add 30 / 150 = 0.2.
  e.drag({30, 0}, 2, dialCentre(e));
  EXPECT_DOUBLE_EQ(reports.front(), 0.5);
  EXPECT_DOUBLE_EQ(reports.back(), 0.7);
  // Moving back to where it was reports the same value again.
  reports.clear();
  // Driven by hand to control the path: the press reports 0.7, 15 points right make it 0.8, and
  // the return gives 0.7 again. Releasing at the same place adds no fourth report.
  host.pointerDown(e.frame().origin() + dialCentre(e));
  host.pointerMove(e.frame().origin() + dialCentre(e) + Point{15, 0});
  host.pointerMove(e.frame().origin() + dialCentre(e));
  host.pointerUp(e.frame().origin() + dialCentre(e));
  EXPECT_EQ(reports.size(), 3u);
  EXPECT_DOUBLE_EQ(reports[0], 0.7);
  EXPECT_DOUBLE_EQ(reports[2], 0.7);
}

TEST(PelmarKnob, DoubleTapResetsToTheResetValueClampedToTheRange) {
  struct Case {
    // Reset values outside 0 to 1 are pulled to the nearer bound, so 2 becomes 1 and -5 becomes 0.
    double reset;
    double expected;
  } cases[] = {{0.25, 0.25}, {2, 1}, {-5, 0}};
  for (const auto& c : cases) {
    std::vector<double> reports;
    Host host(KnobOwner{knob(0.8, {}, {0, 1}, c.reset), &reports}, {200, 200});
    Element e = host.find("knob");
    e.doubleTap(dialCentre(e));
    ASSERT_FALSE(reports.empty());
    // Only the last report counts, since a press can itself report the current value before the
    // reset happens.
    EXPECT_DOUBLE_EQ(reports.back(), c.expected) << c.reset;
  }
}

TEST(PelmarKnob, IsOneAdjustableAccessibilityElement) {
  struct Case {
    double value;
    std::string valueText;
    std::string expected;
  } cases[] = {{0.5, "", "50%"}, {-0.25, "", "-25%"}, {0.999, "", "99%"}, {0.5, "+1.5 st", "+1.5 st"}};
  for (const auto& c : cases) {
    std::vector<double> reports;
    Host host(KnobOwner{knob(c.value, c.valueText, {-1, 1}), &reports}, {200, 200});
    Element e = host.find("knob");
    EXPECT_EQ(e.label(), "Punch");
    EXPECT_EQ(e.value(), c.expected);
    EXPECT_EQ(e.help(), "Punch. Drag to adjust. Double-click to reset.");
    EXPECT_TRUE(e.isAdjustable());
    EXPECT_TRUE(e.children().empty());
  }
  // Adjustments step by a twentieth of the range and stop at its bounds.
  std::vector<double> reports;
  Host host(KnobOwner{knob(0.98, {}, {0, 1}), &reports}, {200, 200});
  Element e = host.find("knob");
  // One step is 1 / 20 = 0.05. From 0.98 the first increment is clamped to 1, the second reports 1
  // again although nothing moved, and the decrement gives 0.95.
  e.increment();
  e.increment();
  e.decrement();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_DOUBLE_EQ(reports[0], 1);
  EXPECT_DOUBLE_EQ(reports[1], 1);
  EXPECT_DOUBLE_EQ(reports[2], 0.95);
}

TEST(PelmarKnob, ColumnShowsTheValueLineOnlyWithAValueText) {
  Host host(Node(knob(0.5)).accessibilityIdentifier("knob"), {200, 200});
  Element e = host.find("knob");
  auto texts = e.drawings(DrawRecord::Op::text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "Punch");
  EXPECT_EQ(texts[0].font, Font::system(10, FontWeight::semibold));

  // The same host gets a new root, so the records have to be fetched again to include the value
  // line.
  host.setRoot(Node(knob(0.5, "50%")).accessibilityIdentifier("knob"));
  texts = host.find("knob").drawings(DrawRecord::Op::text);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1].font, Font::system(9, FontWeight::medium, FontDesign::monospaced));
  EXPECT_EQ(texts[1].paint.color, OrvekPalette::textSecondary);
  // A column centred with spacing 4 under the dial.
  Rect frame = host.find("knob").frame();
  // The title starts 44 points below the top: the 40 point dial and then the gap.
  EXPECT_NEAR(texts[0].bounds.y, frame.y + 40 + 4, 1e-9);
  EXPECT_NEAR(texts[1].bounds.y, texts[0].bounds.maxY() + 4, 1e-9);
  EXPECT_NEAR(texts[0].bounds.midX(), frame.midX(), 1e-9);
}

TEST(PelmarKnob, InlineLayoutIsARowOfTitleDialAndValue) {
  PelmarKnob k{"Swing", "58%", 58, {50, 75}, 50, OrvekPalette::accentOrange, 25, true, {}};
  Host host(Node(k).accessibilityIdentifier("knob"), {300, 100});
  Element e = host.find("knob");
  auto texts = e.drawings(DrawRecord::Op::text);
  auto strokes = e.drawings(DrawRecord::Op::stroke);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].font, Font::system(10, FontWeight::medium));
  EXPECT_EQ(texts[0].paint.color, OrvekPalette::textPrimary);
  EXPECT_EQ(texts[1].font, Font::system(10, FontWeight::medium).monospacedDigit());
  EXPECT_EQ(texts[1].paint.color, OrvekPalette::textSecondary);
  // The dial has no element of its own to ask for a frame, so its left edge is derived from the
  // track arc's centre less half of the 25 point size.
  double dialX = strokes.front().path.elements()[0].center.x - 12.5;
  EXPECT_NEAR(dialX, texts[0].bounds.maxX() + 6, 1e-9);
  // Both gaps in the row are 6 points, one on each side of the dial.
  EXPECT_NEAR(texts[1].bounds.x, dialX + 25 + 6, 1e-9);
  EXPECT_EQ(e.frame().height, 25);
}

// The sweep is 260 degrees from 140 to 400, so 0.5 gives 140 + 130 = 270, straight up in
// coordinates where y grows downwards. Values beyond the range stop at its ends. At 0.0009 the
// value arc is left out, yet the pointer has already turned by 0.234 degrees.
TEST(PelmarKnob, DialDrawsTrackValueArcBodyAndPointer) {
  struct Case {
    double value;
    bool arc;
    double endAngle;
  } cases[] = {{0, false, 140}, {0.0009, false, 140.234}, {0.5, true, 270}, {1, true, 400}, {2, true, 400}, {-1, false, 140}};
  for (const auto& c : cases) {
    Host host(Node(knob(c.value)).accessibilityIdentifier("knob"), {200, 200});
    Element e = host.find("knob");
    Rect frame = e.frame();
    Point centre{frame.midX(), frame.y + 20};
    // For a 40 point dial this makes the radius 16.8 and the line width 3.16.
    double r = 0.42 * 40, lw = 0.079 * 40;
    auto records = e.drawings();
    auto strokes = only(records, DrawRecord::Op::stroke);
    auto fills = only(records, DrawRecord::Op::fill);
    std::string name = "value " + std::to_string(c.value);

    const auto& track = strokes.at(0);
    const auto& trackArc = track.path.elements().at(0);
    EXPECT_EQ(trackArc.kind, Path::Element::Kind::arc);
    EXPECT_EQ(trackArc.center, centre) << name;
    EXPECT_DOUBLE_EQ(trackArc.radius, r);
    EXPECT_EQ(trackArc.startAngle, 140);
    EXPECT_EQ(trackArc.endAngle, 400);
    EXPECT_EQ(track.paint.color, Color::white(0.13));
    EXPECT_EQ(track.stroke, (StrokeStyle{lw, LineCap::round, LineJoin::miter, 10}));

    // Index of the next expected stroke. It moves on only when the value arc is present, so rim
    // and pointer are found at the right place in both layouts.
    size_t next = 1;
    if (c.arc) {
      const auto& arc = strokes.at(next++);
      EXPECT_EQ(arc.path.elements().at(0).startAngle, 140) << name;
      EXPECT_NEAR(arc.path.elements().at(0).endAngle, c.endAngle, 1e-9) << name;
      EXPECT_EQ(arc.paint.color, OrvekPalette::accentOrange);
      EXPECT_EQ(arc.stroke, track.stroke);
    }
    // Three strokes without the value arc and four with it.
    ASSERT_EQ(strokes.size(), next + 2) << name;  // the body's rim and the pointer follow

    ASSERT_EQ(fills.size(), 1u);
    const auto& body = fills[0];
    double half = 0.77 * r;
    EXPECT_EQ(body.path.shape().kind, ShapeInfo::Kind::circle);
    EXPECT_NEAR(body.path.shape().rect.x, centre.x - half, 1e-9);
    EXPECT_NEAR(body.path.shape().rect.width, 2 * half, 1e-9);
    ASSERT_TRUE(body.paint.isGradient());
    EXPECT_EQ(body.paint.stops[0].color, OrvekPalette::controlBase.opacity(0.95));
    EXPECT_EQ(body.paint.stops[1].color, Color::black(0.76));
    EXPECT_NEAR(body.paint.start.y, centre.y - half, 1e-9);
    EXPECT_NEAR(body.paint.end.y, centre.y + half, 1e-9);
    const auto& rim = strokes.at(next);
    EXPECT_EQ(rim.paint.color, Color::white(0.11));
    EXPECT_EQ(rim.stroke.lineWidth, 0.8);

    const auto& pointer = strokes.at(next + 1);
    // The pointer follows the same end angle as the arc, running outwards from 0.46 to 0.7 of the
    // radius.
    double theta = c.endAngle * std::numbers::pi / 180;
    const auto& from = pointer.path.elements().at(0).p;
    const auto& to = pointer.path.elements().at(1).p;
    EXPECT_NEAR(from.x, centre.x + 0.46 * r * std::cos(theta), 1e-3) << name;
    EXPECT_NEAR(from.y, centre.y + 0.46 * r * std::sin(theta), 1e-3) << name;
    EXPECT_NEAR(to.x, centre.x + 0.7 * r * std::cos(theta), 1e-3) << name;
    EXPECT_NEAR(to.y, centre.y + 0.7 * r * std::sin(theta), 1e-3) << name;
    EXPECT_EQ(pointer.paint.color, OrvekPalette::accentOrange.opacity(0.86));
    EXPECT_EQ(pointer.stroke.lineWidth, 1.2);
    EXPECT_EQ(pointer.stroke.cap, LineCap::round);
  }
  // A small dial keeps a stroke of at least 1.5.
  EXPECT_EQ(PelmarKnob::dial(0.5, {0, 1}, 10, 10).lineWidth, 1.5);
}

TEST(PelmarKnob, Snapshot) {
  // Leaves the reset value at 0 and the action empty, as the picture involves no input.
  auto k = [](std::string title, double v, std::string text, ClosedRange range, Color tint, double size) {
    return PelmarKnob{std::move(title), std::move(text), v, range, 0, tint, size, false, {}};
  };
  Host host(VStack({HStack({k("Punch", 0, "", {0, 1}, OrvekPalette::accentOrange, 49), k("Tone", 0.25, "", {0, 1}, OrvekPalette::accentOrange, 49),
                            k("Glue", 0.5, "", {0, 1}, OrvekPalette::accentOrange, 49), k("Width", 1, "", {0, 1}, OrvekPalette::accentOrange, 49),
                            k("Tune", 3.5, "+3.5 st", {-24, 24}, OrvekPalette::accentPurple, 39),
                            k("Gain", -3, "-3.0 dB", {-24, 6}, OrvekPalette::accentPurple, 44)},
                           14, VAlign::top),
                    HStack({PelmarKnob{"Swing", "58%", 58, {50, 75}, 50, OrvekPalette::accentOrange, 25, true, {}},
                            PelmarKnob{"Humanize", "0%", 0, {0, 100}, 0, OrvekPalette::accentOrange, 25, true, {}}},
                           11)},
                   18)
                .padding(20),
            {460, 170});
  prepare(host);
  snapshot(host, "pelmar-knob");
}
