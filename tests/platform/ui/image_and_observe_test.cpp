/*
 * Checks named bitmaps laid out as images, the hue rotation of their raw pixels, and views that
 * rebuild when an object they observe publishes. Sizes are read from layout frames and drawing
 * records, colours from the memory of the cairo surface, and rebuilds from whether the host says
 * it needs an update.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include "platform/runtime/observable.h"
#include "platform/ui/host.h"
#include "platform/ui/image.h"
#include "platform/ui/observe.h"

using namespace orvek::ui;

namespace {

// Two pixels: red, then blue.
Bitmap redBlue() {
  return Bitmap::drawn(2, 1, 1, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 1, 1);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 1, 0, 1, 1);
    cairo_fill(cr);
  });
}

std::uint32_t pixel(const Bitmap& b, int x) {
  // Cairo may hold drawing back, so the surface is flushed before its memory is read. The index
  // counts 32-bit pixels from the start of the data and so stays in the first row, the only one
  // redBlue has.
  cairo_surface_flush(b.surface());
  return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(b.surface()))[x];
}

struct Controls : platform::runtime::ObservableObject {
  // The field is handed its owner, so an assignment to it is announced to those observing the
  // whole object.
  platform::runtime::Published<int> level{*this, 0};
};

struct LevelView {
  const Controls* controls;
  Node body(BuildContext& c) const {
    observe(c, *controls);
    return Text(std::to_string(controls->level.get())).accessibilityIdentifier("level");
  }
};

}  // namespace

TEST(Image, ShowsARegisteredBitmapAtItsSizeOrFillingAFrameClippedWithItsHueTurned) {
  registerImage("test-red-blue", redBlue());
  Host host(VStack({Image("test-red-blue").accessibilityIdentifier("natural"),
                    Image("test-red-blue").resizable().scaledToFill().frame(40, 10).clipped().hueRotation(12).hueRotation(-27)
                        .accessibilityIdentifier("filled"),
                    Image("test-red-blue").resizable().scaledToFit().frame(40, 40).accessibilityIdentifier("fitted"),
                    Image("test-red-blue").resizable().frame(30, 30).accessibilityIdentifier("stretched")},
                   0),
            {100, 100});
  EXPECT_EQ(host.find("natural").frame().size(), (Size{2, 1}));
  auto filled = host.find("filled").drawings(DrawRecord::Op::image);
  ASSERT_EQ(filled.size(), 1u);
  EXPECT_EQ(filled[0].text, "test-red-blue");
  // Filling takes the larger scale: max(40 / 2, 10 / 1) = 20 turns the 2 by 1 bitmap into 40 by
  // 20.
  EXPECT_EQ(filled[0].bounds.size(), (Size{40, 20}));  // overflows the 40 x 10 frame, which clips it
  // Nested rotations add up: 12 - 27 = -15.
  EXPECT_DOUBLE_EQ(filled[0].hueRotation, -15);
  // Fitting takes the smaller scale: min(40 / 2, 40 / 1) = 20.
  EXPECT_EQ(host.find("fitted").drawings(DrawRecord::Op::image).at(0).bounds.size(), (Size{40, 20}));
  EXPECT_EQ(host.find("stretched").drawings(DrawRecord::Op::image).at(0).bounds.size(), (Size{30, 30}));
  EXPECT_TRUE(host.writePNG(::testing::TempDir() + "image.png"));
}

TEST(Image, HueRotationKeepsAlphaAndTurnsRedTowardGreen) {
  Bitmap b = redBlue();
  EXPECT_EQ(pixel(b.hueRotated(0), 0), pixel(b, 0));
  EXPECT_EQ(pixel(b.hueRotated(360), 1), pixel(b, 1));
  std::uint32_t turned = pixel(b.hueRotated(120), 0);
  // The top byte of a pixel is alpha, followed by red, green and blue.
  EXPECT_EQ(turned >> 24, 255u);
  EXPECT_GT((turned >> 8) & 255, (turned >> 16) & 255);  // green above red
  EXPECT_FALSE(Bitmap::fromPNG("/nonexistent/file.png"));
}

TEST(Observe, AViewRebuildsWhenTheObjectItReadsPublishesAndStopsOnceItIsGone) {
  Controls controls;
  bool shown = true;
  Host host(SizeReader([&](Size) { return shown ? Node(LevelView{&controls}) : Text("none"); }), {100, 100});
  EXPECT_EQ(host.find("level").label(), "0");
  controls.level = 7;
  EXPECT_TRUE(host.needsUpdate());
  EXPECT_EQ(host.find("level").label(), "7");
  shown = false;
  host.invalidate();
  // The update must run before the next assignment, because it is the rebuild that drops the view
  // and ends its observation.
  host.update();
  controls.level = 8;
  EXPECT_FALSE(host.needsUpdate());
}
