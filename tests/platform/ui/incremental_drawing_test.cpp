/*
 * Compares frames drawn change by change with frames drawn whole, and checks how much gets
 * redrawn. The comparing tests build their tree in a closure over local state, change that state,
 * invalidate the host and call renderChanges, which returns the rectangles it redrew. They pass
 * the same surface each time, because only changed parts are painted over what it already holds. A
 * second, fresh surface rendered in full is the reference.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>

#include "platform/ui/controls.h"
#include "platform/ui/host.h"
#include "ui_test_support.h"

using namespace orvek::ui;
using orvek::ui::testing::Surface;

namespace {

// The state the scene is built from: level is how many of the 18 meter bars are lit, head the
// index of the one bright cell among 16, and dim the opacity of the Play button.
struct Model {
  int level = 3;
  int head = 0;
  double dim = 0.5;
};

// Rows of cards with text, gradients, glows and translucent groups; a meter and a playhead.
Node scene(const Model& m) {
  std::vector<Node> cells;
  // Moving head from 0 to 7 changes the look of two cells, the one left and the one entered.
  for (int i = 0; i < 16; ++i)
    cells.push_back(Fill(i == m.head ? Color::rgb(1, 0.5, 0.3) : Color::white(0.1), Shape::roundedRectangle(3)).frame(18, 18));
  std::vector<Node> meter;
  // Bars grow from 6 to 16.2 in height, which fits the row's 20. A level of 3 lights bars 0, 1 and
  // 2.
  for (int i = 0; i < 18; ++i) meter.push_back(Fill(i < m.level ? Color::rgb(1, 0.5, 0.3) : Color::white(0.12)).frame(3, 6 + i * 0.6));
  return VStack({HStack({Text("ORVEK").font(Font::system(16, FontWeight::heavy)),
                         Symbol("bolt.fill").shadow(Color::rgb(1, 0.5, 0.3, 0.7), 8), Spacer(0),
                         Node(Button::titled("Play", [] {}, borderedButtonStyle(true))).opacity(m.dim)}),
                 HStack(std::move(cells), 3).padding(6).background(Fill(Paint::linear({Color::white(0.2), Color::white(0.05)},
                                                                                    UnitPoint::top(), UnitPoint::bottom()),
                                                                        Shape::roundedRectangle(9))),
                 HStack(std::move(meter), 2, VAlign::bottom).frame(std::nullopt, 20)},
                10)
      .padding(12);
}

// Overlapping rectangles are counted more than once, so the sum is never less than the area they
// really cover.
double areaOf(const std::vector<Rect>& rects) {
  double a = 0;
  for (const auto& r : rects) a += r.width * r.height;
  return a;
}

}  // namespace

TEST(IncrementalDrawing, RedrawsOnlyWhatChangedAndEndsWithTheFullFramesPixels) {
  for (double scale : {1.0, 2.0}) {
    Model m;
    Host host(SizeReader([&](Size) { return scene(m); }), {400, 200});
    // The surface is sized in pixels and the host in its own units: at scale 2 the 400 by 200 host
    // needs 800 by 400 pixels.
    Surface frame(int(400 * scale), int(200 * scale));
    auto first = host.renderChanges(frame.cr, scale);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], (Rect{0, 0, 400, 200}));

    // Nothing changed: nothing is drawn.
    host.invalidate();
    // Invalidating builds the tree again, but an equal tree leaves nothing to redraw.
    EXPECT_TRUE(host.renderChanges(frame.cr, scale).empty());

    // The changes build on one another, each starting from the model and pixels the last one left:
    // the third takes level from 9 to 2 and head from 7 to 15.
    struct Change {
      const char* what;
      std::function<void()> apply;
    } changes[] = {
        {"meter", [&] { m.level = 9; }},
        {"playhead", [&] { m.head = 7; }},
        {"meter and playhead", [&] { m.level = 2; m.head = 15; }},
        {"a translucent group", [&] { m.dim = 0.8; }},
    };
    for (auto& c : changes) {
      c.apply();
      host.invalidate();
      auto dirty = host.renderChanges(frame.cr, scale);
      EXPECT_FALSE(dirty.empty()) << c.what;
      // The limit is 15 percent of the window, 12000 of its 80000 square units.
      EXPECT_LT(areaOf(dirty), 0.15 * 400 * 200) << c.what;
      Surface full(int(400 * scale), int(200 * scale));
      host.render(full.cr, scale);
      EXPECT_LE(frame.largestDifference(full), 2) << c.what << " at " << scale;
    }
  }
}

TEST(IncrementalDrawing, ASizeOrScaleChangeRedrawsEverything) {
  Model m;
  Host host(SizeReader([&](Size) { return scene(m); }), {400, 200});
  Surface a(400, 200), b(800, 400);
  host.renderChanges(a.cr, 1);
  // The rectangle is in the host's units, so it stays 400 by 200 although the surface has twice as
  // many pixels each way.
  EXPECT_EQ(host.renderChanges(b.cr, 2), (std::vector<Rect>{{0, 0, 400, 200}}));
  host.setSize({300, 200});
  EXPECT_EQ(host.renderChanges(a.cr, 1), (std::vector<Rect>{{0, 0, 300, 200}}));
}

TEST(IncrementalDrawing, AnOpaqueGroupIsNoGroup) {
  // Of the two nested opacities only 0.5 shows up in the records, carried by the single fill.
  Host host(Fill(Color::white()).frame(10, 10).opacity(1).opacity(0.5), {20, 20});
  auto fills = host.drawings();
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_DOUBLE_EQ(fills[0].opacity, 0.5);
}

namespace {

struct Pixel {
  int red, green, blue;
};

Pixel pixelAt(Surface& surface, int x, int y) {
  // Cairo may still hold back drawing, so it must be flushed before the pixel memory is read
  // directly.
  cairo_surface_flush(surface.s);
  // Rows are a stride apart, which can be more than four bytes times the width.
  const unsigned char* p = cairo_image_surface_get_data(surface.s) + y * cairo_image_surface_get_stride(surface.s) + x * 4;
  // Cairo's 32-bit formats keep blue in the lowest byte of a native word, so on a little-endian
  // machine the bytes run blue, green, red.
  return {p[2], p[1], p[0]};
}

}  // namespace

// The host's background is left out only where the tree's first drawing covers it opaquely:
// whatever is translucent or leaves room shows it, in whole frames and in frames of changes.
TEST(IncrementalDrawing, TheBackgroundShowsWhereTheTreeDoesNotCoverItOpaquely) {
  struct Case {
    const char* what;
    std::function<Node(bool)> root;  // the flag changes a small mark in the middle
    bool cornerShowsBackground;
  } cases[] = {
      {"opaque fill", [](bool) { return Fill(Color::rgb(0, 0, 1)); }, false},
      {"translucent fill", [](bool) { return Fill(Color::rgb(0, 0, 1, 0.5)); }, true},
      {"opaque fill of part of the window", [](bool) { return Fill(Color::rgb(0, 0, 1)).frame(20, 20); }, true},
      {"opaque rounded panel", [](bool) { return Fill(Color::rgb(0, 0, 1), Shape::roundedRectangle(12)); }, true},
  };
  for (auto& c : cases) {
    bool marked = false;
    Host host(SizeReader([&](Size) {
                return ZStack({c.root(marked), Fill(marked ? Color::white() : Color::black()).frame(4, 4)});
              }),
              {40, 40});
    host.setBackground(Color::rgb(1, 0, 0));
    Surface frame(40, 40);
    host.renderChanges(frame.cr, 1);
    marked = true;
    host.invalidate();
    ASSERT_FALSE(host.renderChanges(frame.cr, 1).empty()) << c.what;
    Surface full(40, 40);
    host.render(full.cr, 1);
    EXPECT_LE(frame.largestDifference(full), 2) << c.what;
    // The background is pure red and the fills have no red, so this channel tells them apart.
    // Half-transparent blue over red leaves about 128, still above 100. The last two cases leave
    // this corner pixel uncovered, by size or by rounding.
    EXPECT_EQ(pixelAt(full, 39, 39).red > 100, c.cornerShowsBackground) << c.what;
    EXPECT_EQ(pixelAt(full, 20, 20).red, 255) << c.what;
  }
}

// A change under another subtree's shadow is painted with that shadow over it, although the
// shadow's node lies elsewhere.
TEST(IncrementalDrawing, AChangeUnderAShadowCastFromElsewhereKeepsTheShadow) {
  bool lit = false;
  // With no spacing the two squares touch, so the right one's shadow falls across the left one,
  // the only one that changes.
  Host host(SizeReader([&](Size) {
              return HStack({Fill(lit ? Color::rgb(1, 0.5, 0.3) : Color::white(0.3)).frame(30, 30),
                                  Fill(Color::white()).frame(30, 30).shadow(Color::black(0.9), 20)},
                                 0)
                  .padding(20);
            }),
            {110, 70});
  host.setBackground(Color::rgb(0.2, 0.2, 0.25));
  Surface frame(110, 70);
  host.renderChanges(frame.cr, 1);
  lit = true;
  host.invalidate();
  // Asserted so that the comparison below is not made on a frame in which nothing was redrawn.
  ASSERT_FALSE(host.renderChanges(frame.cr, 1).empty());
  Surface full(110, 70);
  host.render(full.cr, 1);
  EXPECT_LE(frame.largestDifference(full), 2);
}
