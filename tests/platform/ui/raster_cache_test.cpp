/*
 * Renders small view trees into in-memory cairo surfaces and compares pixels after the values
 * behind the tree change. The build closures read those values by reference, so a test changes a
 * field, calls invalidate() and renders again. The host stays alive across these renders, which is
 * what would let pixels kept from an earlier one show up as a failure. The shared scenes are all
 * placed by one helper, so the same probe points fit each of them.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/graphics.h"
#include "platform/ui/host.h"
#include "platform/ui/image.h"

using namespace orvek::ui;

// Shadows, canvases, symbols and shapes are painted from caches of what they drew before; a
// change of what they draw, where or how large must paint the new pixels.

namespace {

// With these defaults the square covers 20 to 60 both ways, so (40, 40) is its centre. Scenes read
// the model when they are built, so a change shows only after invalidate().
struct Model {
  Color color = Color::rgb(1, 0, 0);
  double x = 20;
  double width = 40;
};

// Owns both cairo objects. The context is created from the surface, so the surface must stay
// declared before it: members are initialised in declaration order.
struct Frame {
  cairo_surface_t* surface;
  cairo_t* cr;
  double scale;
  // The size is in points and the surface in pixels: 400 by 100 at scale 2 gives 800 by 200.
  Frame(Size size, double s)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(size.width * s), int(size.height * s))),
        cr(cairo_create(surface)),
        scale(s) {}
  ~Frame() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // The pixel at a point, as 0xAARRGGBB.
  std::uint32_t at(Point p) {
    // Cairo may hold back drawing; the flush completes it before the memory is read directly.
    cairo_surface_flush(surface);
    // The stride is in bytes and may exceed four times the width, so the row is found in bytes and
    // only then the column in whole pixels. At scale 2 the point (240, 40) is row 80, column 480.
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + int(p.y * scale) * stride;
    return reinterpret_cast<const std::uint32_t*>(row)[int(p.x * scale)];
  }
};

// All three are opaque, so cairo's premultiplied alpha leaves their channels unchanged and they
// can be compared exactly.
constexpr std::uint32_t kRed = 0xffff0000, kBlue = 0xff0000ff, kBackground = 0xff000000;

// Each scene draws one opaque square of the model's colour, 40 points high, at (x, 20).
struct Scene {
  const char* what;
  std::function<Node(const Model&)> build;
  bool stretches = true;  // fills the width it is given
};

// The outer frame is as large as the host and aligned to its top left, so the offset counts from
// the host's corner.
Node placed(const Model& m, Node content) {
  return content.frame(m.width, 40).offset(m.x, 20).frame(400, 100, Alignment::topLeading());
}

const Scene scenes[] = {
    {"canvas", [](const Model& m) {
       // The colour is copied into the closure, so a drawing keeps the colour of its own build
       // even if the model changes before it runs.
       return placed(m, Canvas([c = m.color](GraphicsContext& g, Size s) {
                          g.fill(Path::rectangle({0, 0, s.width, s.height}), c);
                        }));
     }},
    {"shadowed fill", [](const Model& m) { return placed(m, Fill(m.color).shadow(Color::black(0.5), 4)); }},
    {"symbol", [](const Model& m) { return placed(m, Symbol("stop.fill").font(Font::system(40)).foreground(m.color)); },
     false},
    {"large rounded panel", [](const Model& m) {
       return placed(m, Fill(m.color, Shape::roundedRectangle(2)));
     }},
    {"drawing group", [](const Model& m) {
       // The white lies wholly beneath the colour, so a white pixel would mean that the layers
       // above it were lost.
       return placed(m, Fill(Color::white()).overlay(Fill(m.color)).overlay(Fill(m.color, Shape::circle())).drawingGroup());
     }},
};

}  // namespace

// The steps build on each other: each render starts with what the previous one may have kept for
// the same host.
TEST(RasterCache, ANewColourPositionOrSizePaintsTheNewPixels) {
  for (double scale : {1.0, 2.0})
    for (const Scene& scene : scenes) {
      Model m;
      Host host(SizeReader([&](Size) { return scene.build(m); }), {400, 100});
      // Without an opaque background the place the square has left would have no known colour to
      // compare with.
      host.setBackground(Color::black());
      Frame frame(host.size(), scale);
      const Point centre{40, 40};
      host.render(frame.cr, scale);
      EXPECT_EQ(frame.at(centre), kRed) << scene.what << " at " << scale;

      m.color = Color::rgb(0, 0, 1);
      host.invalidate();
      host.render(frame.cr, scale);
      EXPECT_EQ(frame.at(centre), kBlue) << scene.what << " recoloured at " << scale;

      // The same drawing elsewhere: painted there, and gone from where it was.
      m.x = 220;
      host.invalidate();
      host.render(frame.cr, scale);
      // At x 220 the square covers 220 to 260, so 240 is its middle and the old centre lies well
      // outside it.
      EXPECT_EQ(frame.at({240, 40}), kBlue) << scene.what << " moved at " << scale;
      EXPECT_EQ(frame.at(centre), kBackground) << scene.what << " moved at " << scale;

      // The symbol takes its size from its font, so a wider frame would not widen it.
      if (!scene.stretches) continue;
      // Wider: the new width is painted, also where the old drawing ended.
      m.width = 120;
      host.invalidate();
      host.render(frame.cr, scale);
      // The square now covers 220 to 340; 330 is past the old end at 260, where a reused narrower
      // picture would leave the background.
      EXPECT_EQ(frame.at({330, 40}), kBlue) << scene.what << " widened at " << scale;
    }
}

TEST(RasterCache, CachedDrawingIsStillRecordedForQueries) {
  Model m;
  Host host(SizeReader([&](Size) { return scenes[0].build(m); }), {400, 100});
  Frame frame(host.size(), 2);
  // The second pass renders an unchanged tree, where a kept picture could replace the drawing and
  // leave the record empty.
  for (int i = 0; i < 2; ++i) {
    host.render(frame.cr, 2);
    auto fills = host.drawings();
    ASSERT_EQ(fills.size(), 1u) << "render " << i;
    // The canvas fills from its own origin, but the record holds host points: moved by (20, 20)
    // and not multiplied by the scale of 2.
    EXPECT_EQ(fills[0].bounds, (Rect{20, 20, 40, 40}));
    EXPECT_EQ(fills[0].paint.color, Color::rgb(1, 0, 0));
  }
}

TEST(RasterCache, AGroupChangedInAFrameOfChangesPaintsItsNewPixels) {
  Model m;
  // Index 4 is the drawing group, so this depends on the order of the scenes.
  Host host(SizeReader([&](Size) { return scenes[4].build(m); }), {400, 100});
  host.setBackground(Color::black());
  for (double scale : {1.0, 2.0}) {
    Frame frame(host.size(), scale);
    m.color = Color::rgb(1, 0, 0);
    host.invalidate();
    host.renderChanges(frame.cr, scale);
    EXPECT_EQ(frame.at({40, 40}), kRed);
    m.color = Color::rgb(0, 0, 1);
    host.invalidate();
    EXPECT_FALSE(host.renderChanges(frame.cr, scale).empty());
    EXPECT_EQ(frame.at({40, 40}), kBlue) << scale;
    // The circle has radius 20 around (40, 40) and this point is about 25 away, so only the square
    // fill beneath the circle reaches it.
    EXPECT_EQ(frame.at({22, 22}), kBlue) << "outside the circle too, at " << scale;
  }
}

// A group over opaque pixels is drawn onto a copy of them: the frame is the one drawing it
// directly gives, also after what lies beneath changed.
TEST(RasterCache, AGroupOverOpaquePixelsDrawsWhatDrawingItDirectlyWould) {
  Color beneath = Color::rgb(0, 0.6, 0);
  bool grouped = true;
  auto scene = [&](Size) {
    Node group = Fill(Color::rgb(0.8, 0.1, 0.1, 0.7), Shape::roundedRectangle(9))
                     .overlay(Fill(Color::white(0.5), Shape::circle()).padding(6))
                     .frame(90, 50);
    // The tree is otherwise the same, so any difference in pixels comes from the grouping.
    if (grouped) group = group.drawingGroup();
    // Centred in 200 by 100, the group spans x 55 to 145 and the strip x 45 to 75, so the group's
    // left part lies over the strip and the rest over the dark fill.
    return ZStack({Fill(Color::rgb(0.1, 0.1, 0.2)),
                   Fill(beneath).frame(30, 70).offset(-40, 0),
                   group},
                  Alignment::center());
  };
  Host host(SizeReader(scene), {200, 100});
  for (double scale : {1.0, 2.0})
    for (Color under : {Color::rgb(0, 0.6, 0), Color::rgb(0.9, 0.8, 0)}) {
      beneath = under;
      auto pixels = [&](bool group) {
        grouped = group;
        host.invalidate();
        // Each call starts from a new, cleared surface, so nothing from an earlier render can make
        // the buffers agree.
        Frame frame(host.size(), scale);
        host.render(frame.cr, scale);
        cairo_surface_flush(frame.surface);
        const unsigned char* data = cairo_image_surface_get_data(frame.surface);
        // The bytes are copied out because the surface is destroyed with the frame when the lambda
        // returns.
        return std::vector<unsigned char>(data, data + cairo_image_surface_get_stride(frame.surface) *
                                                           cairo_image_surface_get_height(frame.surface));
      };
      const auto direct = pixels(false);
      pixels(true);  // kept as a picture
      // The second grouped render is the one compared, byte for byte, as it can use what the first
      // one kept.
      EXPECT_EQ(pixels(true), direct) << "at " << scale;
    }
}

TEST(RasterCache, AGroupShowingAnImageRegisteredAgainShowsItsNewPixels) {
  auto solid = [](double r, double g, double b) {
    return Bitmap::drawn(40, 40, 1, [=](cairo_t* cr) {
      cairo_set_source_rgb(cr, r, g, b);
      cairo_paint(cr);
    });
  };
  registerImage("test-swapped", solid(1, 0, 0));
  Host host(SizeReader([](Size) { return placed(Model{}, Image("test-swapped").resizable().drawingGroup()); }), {400, 100});
  host.setBackground(Color::black());
  Frame frame(host.size(), 1);
  host.render(frame.cr, 1);
  EXPECT_EQ(frame.at({40, 40}), kRed);
  // The name and the tree stay the same; only the bitmap behind the name differs, so a picture
  // kept by name alone would still be red.
  registerImage("test-swapped", solid(0, 0, 1));
  host.invalidate();
  host.render(frame.cr, 1);
  EXPECT_EQ(frame.at({40, 40}), kBlue);
}
