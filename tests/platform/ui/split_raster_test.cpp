#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/graphics.h"
#include "ui_test_support.h"

using namespace orvek::ui;
using orvek::ui::testing::Surface;

// Cached shapes paint their even inside as one value (or not at all, a ring's empty middle),
// or a gradient down them from a strip of its rows, and copy only the rest: over any pixels, within any clip, what drawing the outline itself
// gives, to the rounding of the cached pixels.

namespace {

// Squares of translucent and opaque colours, so that a wrong blend shows.
void paintBackdrop(Surface& image) {
  const int w = cairo_image_surface_get_width(image.s), h = cairo_image_surface_get_height(image.s);
  for (int y = 0; y < h; y += 7)
    for (int x = 0; x < w; x += 7) {
      const int i = x / 7 + y / 7;
      cairo_set_source_rgba(image.cr, (i % 3) / 2.0, (i % 5) / 4.0, (i % 7) / 6.0, i % 4 == 0 ? 0.5 : 1.0);
      cairo_rectangle(image.cr, x, y, 7, 7);
      cairo_fill(image.cr);
    }
}

std::uint32_t pixelAt(Surface& image, int x, int y) {
  cairo_surface_flush(image.s);
  const unsigned char* row = cairo_image_surface_get_data(image.s) + y * cairo_image_surface_get_stride(image.s);
  return reinterpret_cast<const std::uint32_t*>(row)[x];
}

// The same outline as a path of its own, which is drawn as it is rather than from the cache.
Path drawnDirectly(const Path& shape) {
  Path p;
  for (const auto& e : shape.elements()) {
    switch (e.kind) {
      case Path::Element::Kind::move: p.moveTo(e.p); break;
      case Path::Element::Kind::line: p.lineTo(e.p); break;
      case Path::Element::Kind::curve: p.curveTo(e.c1, e.c2, e.p); break;
      case Path::Element::Kind::arc: p.addArc(e.center, e.radius, e.startAngle, e.endAngle, e.clockwise); break;
      case Path::Element::Kind::close: p.close(); break;
    }
  }
  return p;
}

// On eighths of a pixel at 1x and 2x, where the cache places shapes exactly.
const Rect kBox{10.25, 12.5, 180, 130};

struct Case {
  const char* what;
  std::function<void(GraphicsContext&, bool cached)> draw;
};

void fill(GraphicsContext& g, bool cached, const Path& path, const Paint& paint) {
  g.fill(cached ? path : drawnDirectly(path), paint);
}

const Case cases[] = {
    {"opaque rounded panel", [](GraphicsContext& g, bool cached) {
       fill(g, cached, Path::roundedRectangle(kBox, 9), Color::rgb(0.2, 0.4, 0.8));
     }},
    {"translucent rounded panel", [](GraphicsContext& g, bool cached) {
       fill(g, cached, Path::roundedRectangle(kBox, 6, CornerStyle::circular), Color::rgb(0.9, 0.3, 0.1, 0.67));
     }},
    {"circle", [](GraphicsContext& g, bool cached) { fill(g, cached, Path::circle(kBox), Color::white(0.8)); }},
    {"capsule", [](GraphicsContext& g, bool cached) { fill(g, cached, Path::capsule(kBox), Color::rgb(0.1, 0.7, 0.3)); }},
    {"gradient panel", [](GraphicsContext& g, bool cached) {
       fill(g, cached, Path::roundedRectangle(kBox, 9),
            Paint::linear({Color::white(0.3), Color::black(0.9)}, UnitPoint::top(), UnitPoint::bottom()));
     }},
    {"gradient across a panel", [](GraphicsContext& g, bool cached) {
       fill(g, cached, Path::roundedRectangle(kBox, 9),
            Paint::linear({Color::rgb(1, 0, 0, 0.4), Color::rgb(0, 0, 1)}, UnitPoint::leading(), UnitPoint::trailing()));
     }},
    {"large ring", [](GraphicsContext& g, bool cached) {
       if (cached) g.strokeBorder(Shape::rectangle(), kBox, Color::white(0.6), 1.5);
       else g.stroke(drawnDirectly(Path::rectangle(kBox.insetBy(0.75, 0.75))), Color::white(0.6), StrokeStyle{1.5});
     }},
    {"small rounded cell", [](GraphicsContext& g, bool cached) {
       fill(g, cached, Path::roundedRectangle({40.5, 50.25, 36, 25.75}, 4), Color::rgb(0.9, 0.5, 0.2));
     }},
};

}  // namespace

TEST(SplitRaster, PaintsWhatDrawingTheOutlineGivesAndOnlyWithinTheClip) {
  for (double scale : {1.0, 2.0})
    for (const Case& c : cases) {
      const int w = int(200 * scale), h = int(160 * scale);
      Surface expected(w, h), painted(w, h), clipped(w, h), clippedExpected(w, h);
      for (Surface* image : {&expected, &painted, &clipped, &clippedExpected}) paintBackdrop(*image);
      // A clip across the shape's corners and edges, in device pixels, as a frame of changes sets.
      for (Surface* image : {&clipped, &clippedExpected}) {
        cairo_rectangle(image->cr, 5 * scale, 5 * scale, 60 * scale, 150 * scale);
        cairo_rectangle(image->cr, 100 * scale, 40 * scale, 90 * scale, 30 * scale);
        cairo_clip(image->cr);
      }
      for (Surface* image : {&expected, &painted, &clipped}) {
        cairo_scale(image->cr, scale, scale);
        GraphicsContext g(image->cr, scale, nullptr);
        c.draw(g, image != &expected);
      }
      EXPECT_LE(painted.largestDifference(expected), 2) << c.what << " at " << scale;
      // Clipped, the very pixels of the whole painting within the clip, and the backdrop outside.
      cairo_set_source_surface(clippedExpected.cr, painted.s, 0, 0);
      cairo_set_operator(clippedExpected.cr, CAIRO_OPERATOR_SOURCE);
      cairo_paint(clippedExpected.cr);
      EXPECT_EQ(clipped.largestDifference(clippedExpected), 0) << c.what << " at " << scale << ", clipped";
    }
}

TEST(SplitRaster, AShapesInsideShowsItsColourAndARingsMiddleWhatLiesBeneath) {
  Surface image(200, 160);
  cairo_set_source_rgb(image.cr, 0, 0, 1);
  cairo_paint(image.cr);
  GraphicsContext g(image.cr, 1, nullptr);
  g.fill(Path::roundedRectangle({10, 10, 180, 140}, 9), Color::rgb(1, 0, 0));
  g.strokeBorder(Shape::roundedRectangle(9), Rect{10, 10, 180, 140}, Color::rgb(0, 1, 0), 4);
  g.strokeBorder(Shape::roundedRectangle(4), Rect{40, 40, 120, 80}, Color::white(), 2);
  EXPECT_EQ(pixelAt(image, 100, 80), 0xffff0000u);  // the fill's inside, inside both rings
  EXPECT_EQ(pixelAt(image, 100, 12), 0xff00ff00u);  // on the outer ring
  EXPECT_EQ(pixelAt(image, 100, 41), 0xffffffffu);  // on the inner ring
  EXPECT_EQ(pixelAt(image, 5, 5), 0xff0000ffu);     // outside everything
}
