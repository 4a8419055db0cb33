/*
 * Draws a small drum kit with cairo and shows it as the kit card's picture. The drawing is
 * registered once under a fixed name, and each card then uses that same bitmap with its hue turned
 * by kit number, so no kit needs a picture of its own. The scene is painted back to front:
 * backdrop, light, cymbals, two small drums, then the large drum that overlaps them. Changing that
 * order changes what hides what.
 */
#include "editor/widgets/kit_artwork.h"

#include <cairo.h>

#include <cmath>
#include <numbers>

#include "editor/widgets/palette.h"
#include "platform/ui/image.h"
#include "platform/ui/state.h"

using namespace orvek::ui;

namespace {

void source(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

void drum(cairo_t* cr, double x, double y, double r, const Color& ring) {
  cairo_new_path(cr);
  cairo_arc(cr, x, y, r, 0, 2 * std::numbers::pi);
  // The gradient starts from a small circle up and to the left of the centre, which makes the head
  // look lit from that side, like the stage light.
  cairo_pattern_t* head = cairo_pattern_create_radial(x - r * 0.3, y - r * 0.3, r * 0.1, x, y, r);
  cairo_pattern_add_color_stop_rgba(head, 0, 0.32, 0.31, 0.36, 1);
  cairo_pattern_add_color_stop_rgba(head, 1, 0.10, 0.10, 0.13, 1);
  cairo_set_source(cr, head);
  // Keeps the path after filling, because the ring below strokes the same circle.
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(head);
  source(cr, ring);
  cairo_set_line_width(cr, r * 0.14);
  cairo_stroke(cr);
}

void cymbal(cairo_t* cr, double x, double y, double w, double h) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  // A unit circle is scaled into an ellipse. The matrix is restored before painting, so the scale
  // does not distort the stand's line; cairo keeps the path across the restore.
  cairo_scale(cr, w, h);
  cairo_new_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
  cairo_restore(cr);
  cairo_set_source_rgba(cr, 0.93, 0.74, 0.38, 0.9);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 0.3, 0.3, 0.34, 1);
  cairo_set_line_width(cr, 3);
  cairo_move_to(cr, x, y);
  // The stand leans slightly right and runs to the bottom edge of the 132-pixel picture: the
  // cymbal at x 30 with width 26 ends at x 32.6.
  cairo_line_to(cr, x + w * 0.1, 132);
  cairo_stroke(cr);
}

// 168 by 132 pixels: 84 by 66 points at twice the resolution.
void drawKit(cairo_t* cr) {
  cairo_pattern_t* bg = cairo_pattern_create_linear(0, 0, 0, 132);
  cairo_pattern_add_color_stop_rgba(bg, 0, 0.20, 0.09, 0.22, 1);
  cairo_pattern_add_color_stop_rgba(bg, 1, 0.05, 0.04, 0.08, 1);
  cairo_set_source(cr, bg);
  cairo_paint(cr);
  cairo_pattern_destroy(bg);
  // A warm stage light from the upper left.
  cairo_pattern_t* light = cairo_pattern_create_radial(40, 10, 5, 40, 10, 120);
  cairo_pattern_add_color_stop_rgba(light, 0, 1.0, 0.55, 0.3, 0.55);
  cairo_pattern_add_color_stop_rgba(light, 1, 1.0, 0.55, 0.3, 0);
  cairo_set_source(cr, light);
  cairo_paint(cr);
  cairo_pattern_destroy(light);
  cymbal(cr, 30, 38, 26, 6);
  cymbal(cr, 140, 30, 24, 5);
  drum(cr, 56, 62, 16, OrvekPalette::accentPink);
  drum(cr, 112, 60, 15, OrvekPalette::accentPurple);
  drum(cr, 84, 92, 32, OrvekPalette::accentOrange);
  // The bass drum's badge.
  cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
  cairo_new_path(cr);
  cairo_arc(cr, 84, 92, 9, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
}

}  // namespace

void OrvekKitArtwork::install() {
  // The static's initialiser runs once per process, even with several threads calling, so repeated
  // calls from body cost almost nothing.
  static const bool installed = [] {
    registerImage(imageName, Bitmap::drawn(168, 132, 2, drawKit));
    return true;
  }();
  (void)installed;
}

double OrvekKitArtwork::hueRotation(int kit) {
  switch (kit) {
    case 1: return 12;
    case 2: return -27;
    default: return 0;
  }
}

Node OrvekKitArtwork::body(BuildContext&) const {
  // Registration comes before the image is named below. The bitmap is 84 by 66 points, the same as
  // the frame, so filling it crops nothing.
  install();
  return Image(imageName)
      .resizable()
      .scaledToFill()
      .frame(84, 66)
      .clipped()
      .clipShape(Shape::roundedRectangle(5, CornerStyle::continuous))
      .hueRotation(hueRotation(kit))
      .accessibilityHidden();
}
