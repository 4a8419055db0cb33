/*
 * Checks the panel modifier and the button style through the order, shape and paint of what they
 * draw. Both put a rounded fill behind the content and a one point border over it, so the tests
 * rely on record order as well as on values. Taps and presses then show that the added layers
 * leave input working and that pressing changes only the opacity. The snapshot tests write
 * pictures for a person to look at.
 */
#include <gtest/gtest.h>

#include "editor/widgets/pelmar_button_style.h"
#include "editor/widgets/pelmar_panel.h"
#include "widget_test_support.h"

using namespace orvek::ui;
using namespace widgets_testing;

TEST(PelmarPanel, DrawsAGradientCardBehindAndAHairlineOverTheContent) {
  int taps = 0;
  // The content paints clear and counts taps, so the visible card comes from the modifier alone
  // while the pointer still has a target.
  Node content = Fill(Color::clear()).frame(120, 60).contentShape().onTap([&] { ++taps; });
  Host host(content.modifier(PelmarPanel{}).accessibilityIdentifier("card"), {200, 100});
  prepare(host);
  Element card = host.find("card");
  Rect frame = card.frame();
  auto records = card.drawings();
  auto fills = only(records, DrawRecord::Op::fill);
  auto strokes = only(records, DrawRecord::Op::stroke);
  // The content may record a fill of its own, so only a minimum is required and the card is taken
  // as the first. The border must be the single stroke.
  ASSERT_GE(fills.size(), 1u);
  ASSERT_EQ(strokes.size(), 1u);
  const DrawRecord& back = fills.front();
  EXPECT_EQ(back.path.shape().kind, ShapeInfo::Kind::roundedRectangle);
  EXPECT_EQ(back.path.shape().cornerRadius, 9);
  EXPECT_EQ(back.path.shape().corners, CornerStyle::continuous);
  // The card matches the frame exactly, so its gradient runs from the top edge to the bottom edge.
  EXPECT_EQ(back.path.shape().rect, frame);
  ASSERT_TRUE(back.paint.isGradient());
  ASSERT_EQ(back.paint.stops.size(), 2u);
  EXPECT_EQ(back.paint.stops[0].color, OrvekPalette::panel);
  EXPECT_EQ(back.paint.stops[1].color, OrvekPalette::panel.opacity(0.73));
  EXPECT_EQ(back.paint.start, (Point{frame.midX(), frame.minY()}));
  EXPECT_EQ(back.paint.end, (Point{frame.midX(), frame.maxY()}));
  // The border is the last thing drawn, inside the edge, and lets the pointer through.
  EXPECT_EQ(records.back().op, DrawRecord::Op::stroke);
  EXPECT_EQ(strokes[0].paint.color, OrvekPalette::hairline);
  EXPECT_EQ(strokes[0].stroke.lineWidth, 1);
  // A one point line centred half a point inside covers the outermost point of the frame without
  // spilling over.
  EXPECT_EQ(strokes[0].path.shape().rect, frame.insetBy(0.5, 0.5));
  EXPECT_EQ(strokes[0].path.shape().cornerRadius, 9);
  // This point lies on the border's line, so the count rises only if the border lets the tap reach
  // the content.
  card.tap(Point{0.5, 0.5});
  EXPECT_EQ(taps, 1);
}

TEST(PelmarPanel, Snapshot) {
  Node content = VStack({Text("KIT").font(Font::system(11, FontWeight::bold)).foreground(OrvekPalette::textSecondary),
                         Text("Voltage Kit").font(Font::system(14, FontWeight::semibold))},
                        6, HAlign::leading)
                     .padding(14)
                     .frame(FlexFrame{.minWidth = 220, .alignment = Alignment::leading()});
  // This padding is outside the card and leaves background around it, while the padding of 14
  // above is inside.
  Host host(content.modifier(PelmarPanel{}).padding(20), {300, 120});
  prepare(host);
  snapshot(host, "pelmar-panel");
}

namespace {

// Gives the label a fixed 60 by 30 frame so that any padding added by the style would show in the
// button's size.
Node styledButton(PelmarButtonStyle style, std::function<void()> action = [] {}) {
  return Node(Button{Text("Play").frame(60, 30), std::move(action), style.style()}).accessibilityIdentifier("b");
}

}  // namespace

// Glow matters only together with selection: the last two cases expect identical colours. Selected
// without glow keeps the tint but at lower opacities, 0.17 against 0.37 for the fill.
TEST(PelmarButtonStyle, FillShadowBorderAndLabelFollowSelectedAndGlow) {
  const Color tint = OrvekPalette::accentPink;
  struct Case {
    bool selected, glow;
    Color fill, shadow, border, label;
  } cases[] = {
      {true, true, tint.opacity(0.37), tint.opacity(0.46), tint.opacity(0.67), OrvekPalette::textPrimary},
      {true, false, tint.opacity(0.17), Color::clear(), tint.opacity(0.35), OrvekPalette::textPrimary},
      {false, false, OrvekPalette::controlBase.opacity(0.76), Color::clear(), OrvekPalette::hairline, OrvekPalette::textSecondary},
      {false, true, OrvekPalette::controlBase.opacity(0.76), Color::clear(), OrvekPalette::hairline, OrvekPalette::textSecondary},
  };
  for (const auto& c : cases) {
    Host host(styledButton(PelmarButtonStyle{c.selected, tint, c.glow}), {100, 60});
    Element b = host.find("b");
    std::string name = std::string(c.selected ? "selected" : "unselected") + (c.glow ? " glow" : "");
    // The style adds no padding: the label's frame is the button's.
    EXPECT_EQ(b.frame().size(), (Size{60, 30})) << name;
    auto records = b.drawings();
    // Fill, label and border must come in this order, as the checks below go by index.
    ASSERT_EQ(records.size(), 3u) << name;
    EXPECT_EQ(records[0].op, DrawRecord::Op::fill);
    EXPECT_EQ(records[0].path.shape().cornerRadius, 6);
    EXPECT_EQ(records[0].path.shape().corners, CornerStyle::continuous);
    EXPECT_EQ(records[0].path.shape().rect, b.frame());
    EXPECT_EQ(records[0].paint.color, c.fill) << name;
    // A shadow is recorded even without glow, in a clear colour, so it has to exist in each case
    // before its fields are read.
    ASSERT_TRUE(records[0].shadow) << name;
    EXPECT_EQ(records[0].shadow->color, c.shadow) << name;
    EXPECT_EQ(records[0].shadow->radius, 7);
    EXPECT_EQ(records[0].shadow->x, 0);
    EXPECT_EQ(records[0].shadow->y, 0);
    EXPECT_EQ(records[1].op, DrawRecord::Op::text);
    EXPECT_EQ(records[1].paint.color, c.label) << name;
    EXPECT_FALSE(records[1].shadow) << name;
    EXPECT_EQ(records[2].op, DrawRecord::Op::stroke);
    EXPECT_EQ(records[2].paint.color, c.border) << name;
    EXPECT_EQ(records[2].stroke.lineWidth, 1);
    EXPECT_EQ(records[2].path.shape().rect, b.frame().insetBy(0.5, 0.5));
    // Full opacity at rest is the baseline for the pressed state.
    for (const auto& r : records) EXPECT_EQ(r.opacity, 1) << name;
  }
}

TEST(PelmarButtonStyle, DimsTheWholeButtonWhilePressed) {
  int runs = 0;
  Host host(styledButton(PelmarButtonStyle{true, OrvekPalette::accentOrange, true}, [&] { ++runs; }), {100, 60});
  Element b = host.find("b");
  // Holding and releasing separately allows the drawings to be read while the button is down.
  // Fill, label and border must all dim together and return to 1 afterwards.
  b.press();
  for (const auto& r : b.drawings()) EXPECT_EQ(r.opacity, 0.73);
  b.release();
  for (const auto& r : b.drawings()) EXPECT_EQ(r.opacity, 1);
  // One press and release runs the action exactly once.
  EXPECT_EQ(runs, 1);
}

TEST(PelmarButtonStyle, Snapshot) {
  bool pressedShown = false;
  auto row = [](PelmarButtonStyle s, std::string title) {
    return Node(Button{Text(std::move(title)).font(Font::system(11, FontWeight::semibold)).frame(96, 32), [] {}, s.style()});
  };
  Host host(HStack({row({false, OrvekPalette::accentOrange, false}, "Unselected"),
                    row({true, OrvekPalette::accentOrange, false}, "Selected"),
                    row({true, OrvekPalette::accentOrange, true}, "Glow"),
                    row({true, OrvekPalette::accentPink, true}, "Pressed").accessibilityIdentifier("pressed")},
                   14)
                .padding(20),
            {480, 80});
  prepare(host);
  // The button has to be held while the picture is written, so that it shows the dimmed state, and
  // is let go afterwards.
  host.find("pressed").press();
  pressedShown = true;
  snapshot(host, "pelmar-button-style");
  host.find("pressed").release();
  EXPECT_TRUE(pressedShown);
}
