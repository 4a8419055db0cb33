/*
 * Holds a table of named vector drawings and paints them with cairo at the size and stroke weight
 * asked for. A caller gets a box from symbolSize and passes one to paintSymbol, which wraps it in
 * a Pen and runs the table entry's function. Drawings use unit coordinates, with v growing
 * downwards, and the Pen maps them onto the box. Path calls collect in the cairo context until a
 * fill or stroke consumes them, so each drawing must end its path before starting a separately
 * painted part.
 */
#include "platform/ui/symbols.h"

#include <cairo.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>

namespace orvek::ui {

namespace {

// Draws in a box whose unit square maps onto the symbol's frame.
struct Pen {
  cairo_t* cr;
  Rect b;
  // Stroke width in the box's own units, already scaled for the font weight; stroke() multiplies
  // it by a factor per drawing.
  double lw;

  double X(double u) const { return b.x + u * b.width; }
  double Y(double v) const { return b.y + v * b.height; }
  Pen& move(double u, double v) { cairo_move_to(cr, X(u), Y(v)); return *this; }
  Pen& line(double u, double v) { cairo_line_to(cr, X(u), Y(v)); return *this; }
  Pen& curve(double u1, double v1, double u2, double v2, double u, double v) {
    cairo_curve_to(cr, X(u1), Y(v1), X(u2), Y(v2), X(u), Y(v));
    return *this;
  }
  Pen& close() { cairo_close_path(cr); return *this; }
  // A circle around (u, v) with radius r in units of the box height.
  Pen& circle(double u, double v, double r) {
    // Without a new sub-path cairo would join the current point to the start of the arc with a
    // line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, X(u), Y(v), r * b.height, 0, 2 * std::numbers::pi);
    return *this;
  }
  Pen& arc(double u, double v, double r, double a0deg, double a1deg) {
    cairo_new_sub_path(cr);
    // Angles grow clockwise from the right, as y points down: 90 degrees is the bottom.
    cairo_arc(cr, X(u), Y(v), r * b.height, a0deg * std::numbers::pi / 180, a1deg * std::numbers::pi / 180);
    return *this;
  }
  Pen& rect(double u, double v, double w, double h, double radius = 0) {
    // The radius is in units of the box height and capped at half the shorter side, beyond which
    // the corner arcs would overlap.
    double x = X(u), y = Y(v), ww = w * b.width, hh = h * b.height, r = std::min(radius * b.height, std::min(ww, hh) / 2);
    cairo_new_sub_path(cr);
    if (r <= 0) {
      cairo_rectangle(cr, x, y, ww, hh);
      return *this;
    }
    const double pi = std::numbers::pi;
    // The corners run clockwise from the top right; cairo_arc adds the straight edge from the end
    // of the previous arc.
    cairo_arc(cr, x + ww - r, y + r, r, -pi / 2, 0);
    cairo_arc(cr, x + ww - r, y + hh - r, r, 0, pi / 2);
    cairo_arc(cr, x + r, y + hh - r, r, pi / 2, pi);
    cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
    return *this;
  }
  // Consumes the path, so the next move starts a new one.
  void fill() { cairo_fill(cr); }
  void stroke(double factor = 1) {
    cairo_set_line_width(cr, lw * factor);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
  }
  // Draws `shape` and then clears `cut` out of it.
  void knockout(const std::function<void()>& shape, const std::function<void()>& cut) {
    cairo_pattern_t* source = cairo_get_source(cr);
    // This reference keeps the caller's paint alive while the finished group takes its place as
    // the source.
    cairo_pattern_reference(source);
    // The group covers the symbol's box, not the whole surface.
    cairo_save(cr);
    // cairo_save does not set the path aside, so leftovers would otherwise become part of the
    // clip.
    cairo_new_path(cr);
    cairo_rectangle(cr, b.x - 1, b.y - 1, b.width + 2, b.height + 2);
    cairo_clip(cr);
    // Drawing into a group lets the cut erase the shape alone; done straight on the surface, it
    // would also erase the background.
    cairo_push_group(cr);
    cairo_set_source(cr, source);
    shape();
    // Clearing ignores the source colour: what `cut` fills or strokes becomes transparent.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cut();
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_set_source(cr, source);
    cairo_pattern_destroy(source);
  }
};

// The aspect is used for sizing, not for drawing: the function fills whatever box it is given, so
// a box of another shape stretches the lines, while circles stay round because their radius
// follows the height.
struct SymbolDef {
  double aspect;  // width / height
  std::function<void(Pen&)> draw;
};

// Leaves the closed path pending, so that one outline serves both the filled and the stroked bolt.
void boltPath(Pen& p) {
  p.move(0.62, 0.02).line(0.16, 0.58).line(0.47, 0.58).line(0.36, 0.98).line(0.84, 0.40).line(0.53, 0.40).line(0.62, 0.02).close();
}

void waveformBars(Pen& p) {
  const double heights[] = {0.3, 0.6, 0.9, 0.55, 0.75, 0.4, 0.2};
  for (int i = 0; i < 7; ++i) {
    // Bars are 0.14 apart and centred on v = 0.5. The third one (i = 2) stands at u = 0.36 and
    // runs from 0.05 to 0.95; the last stands at 0.92.
    double u = 0.08 + i * 0.14;
    p.move(u, 0.5 - heights[i] / 2).line(u, 0.5 + heights[i] / 2);
  }
  p.stroke(0.9);
}

const std::map<std::string, SymbolDef>& symbols() {
  // Built on the first call and kept for the life of the program. A new symbol needs an entry here
  // and nothing else.
  static const std::map<std::string, SymbolDef> table = {
      {"bolt.fill", {0.75, [](Pen& p) { boltPath(p); p.fill(); }}},
      {"bolt", {0.75, [](Pen& p) { boltPath(p); p.stroke(0.8); }}},
      {"chevron.left", {0.6, [](Pen& p) { p.move(0.72, 0.1).line(0.28, 0.5).line(0.72, 0.9); p.stroke(1.1); }}},
      {"chevron.right", {0.6, [](Pen& p) { p.move(0.28, 0.1).line(0.72, 0.5).line(0.28, 0.9); p.stroke(1.1); }}},
      {"chevron.down", {1.5, [](Pen& p) { p.move(0.12, 0.3).line(0.5, 0.72).line(0.88, 0.3); p.stroke(1.1); }}},
      {"chevron.up", {1.5, [](Pen& p) { p.move(0.12, 0.7).line(0.5, 0.28).line(0.88, 0.7); p.stroke(1.1); }}},
      {"play.fill", {0.85, [](Pen& p) {
         p.move(0.16, 0.1).line(0.92, 0.5).line(0.16, 0.9).close();
         cairo_set_line_join(p.cr, CAIRO_LINE_JOIN_ROUND);
         cairo_set_line_width(p.cr, p.lw * 0.8);
         // Stroking the outline first rounds the triangle's corners; the preserving call keeps the
         // path for the fill that follows.
         cairo_stroke_preserve(p.cr);
         p.fill();
       }}},
      {"stop.fill", {1, [](Pen& p) { p.rect(0.12, 0.12, 0.76, 0.76, 0.14); p.fill(); }}},
      {"playpause.fill", {1.5, [](Pen& p) {
         // Each part is filled on its own, which empties the path before the next one begins.
         p.move(0.06, 0.16).line(0.52, 0.5).line(0.06, 0.84).close().fill();
         p.rect(0.62, 0.18, 0.1, 0.64, 0.03).fill();
         p.rect(0.8, 0.18, 0.1, 0.64, 0.03).fill();
       }}},
      {"record.circle.fill", {1, [](Pen& p) {
         p.knockout([&] { p.circle(0.5, 0.5, 0.46).fill(); }, [&] {
           p.circle(0.5, 0.5, 0.33);
           // The ring is cleared from radius 0.29 to 0.37 inside a disc of 0.46. Its width comes
           // from the box height instead of lw, so it is the same in each font weight.
           cairo_set_line_width(p.cr, p.b.height * 0.08);
           cairo_stroke(p.cr);
         });
       }}},
      {"square.and.arrow.down", {0.9, [](Pen& p) {
         // The outline stays open between u = 0.32 and 0.68 to let the arrow through.
         p.move(0.32, 0.38).line(0.12, 0.38).line(0.12, 0.95).line(0.88, 0.95).line(0.88, 0.38).line(0.68, 0.38);
         p.stroke();
         p.move(0.5, 0.04).line(0.5, 0.68).stroke();
         p.move(0.3, 0.48).line(0.5, 0.68).line(0.7, 0.48).stroke();
       }}},
      {"folder", {1.25, [](Pen& p) {
         p.move(0.06, 0.2).line(0.38, 0.2).line(0.46, 0.3).line(0.94, 0.3).line(0.94, 0.86).line(0.06, 0.86).close();
         p.stroke();
         p.move(0.06, 0.42).line(0.94, 0.42).stroke(0.8);
       }}},
      {"doc", {0.8, [](Pen& p) {
         p.move(0.12, 0.06).line(0.62, 0.06).line(0.88, 0.3).line(0.88, 0.94).line(0.12, 0.94).close();
         p.stroke();
         // The fold joins the two ends of the cut corner, so its points must match the outline's.
         p.move(0.62, 0.06).line(0.62, 0.3).line(0.88, 0.3).stroke(0.8);
       }}},
      {"music.note.list", {1.1, [](Pen& p) {
         p.move(0.06, 0.22).line(0.5, 0.22).stroke(0.9);
         p.move(0.06, 0.46).line(0.5, 0.46).stroke(0.9);
         p.move(0.06, 0.7).line(0.38, 0.7).stroke(0.9);
         p.move(0.78, 0.76).line(0.78, 0.1).line(0.96, 0.16).stroke(0.9);
         // The note head's right edge meets the stem at u = 0.78, given the aspect of 1.1.
         p.circle(0.68, 0.78, 0.12).fill();
       }}},
      {"square.and.pencil", {1, [](Pen& p) {
         p.move(0.5, 0.16).line(0.12, 0.16).line(0.12, 0.88).line(0.84, 0.88).line(0.84, 0.5);
         p.stroke();
         p.move(0.4, 0.6).line(0.46, 0.44).line(0.84, 0.06).line(0.94, 0.16).line(0.56, 0.54).close();
         p.stroke(0.8);
       }}},
      {"link", {1, [](Pen& p) {
         cairo_save(p.cr);
         cairo_translate(p.cr, p.X(0.5), p.Y(0.5));
         cairo_rotate(p.cr, -std::numbers::pi / 4);
         double h = p.b.height;
         auto loop = [&](double cx) {
           // Each loop is 0.42 h long and centred 0.17 h from the middle, so the two reach past it
           // by 0.04 h and interlock.
           double w = 0.42 * h, r = 0.16 * h;
           cairo_new_sub_path(p.cr);
           cairo_arc(p.cr, cx + w / 2 - r, 0, r, -std::numbers::pi / 2, std::numbers::pi / 2);
           cairo_arc(p.cr, cx - w / 2 + r, 0, r, std::numbers::pi / 2, 3 * std::numbers::pi / 2);
           cairo_close_path(p.cr);
         };
         loop(-0.17 * h);
         loop(0.17 * h);
         // Restoring before the stroke is fine: cairo transforms points as they are added, so the
         // path stays rotated.
         cairo_restore(p.cr);
         p.stroke();
       }}},
      {"arrow.uturn.backward", {1, [](Pen& p) {
         p.move(0.18, 0.36).line(0.62, 0.36).curve(0.98, 0.36, 0.98, 0.84, 0.62, 0.84).line(0.42, 0.84).stroke();
         p.move(0.36, 0.14).line(0.14, 0.36).line(0.36, 0.58).stroke();
       }}},
      {"arrow.uturn.forward", {1, [](Pen& p) {
         // The backward arrow mirrored, each u replaced by 1 - u; change both together.
         p.move(0.82, 0.36).line(0.38, 0.36).curve(0.02, 0.36, 0.02, 0.84, 0.38, 0.84).line(0.58, 0.84).stroke();
         p.move(0.64, 0.14).line(0.86, 0.36).line(0.64, 0.58).stroke();
       }}},
      {"checkmark", {1, [](Pen& p) { p.move(0.14, 0.54).line(0.4, 0.8).line(0.88, 0.2); p.stroke(1.1); }}},
      {"checkmark.circle.fill", {1, [](Pen& p) {
         p.knockout([&] { p.circle(0.5, 0.5, 0.47).fill(); }, [&] {
           p.move(0.28, 0.52).line(0.44, 0.68).line(0.72, 0.34);
           p.stroke(1.1);
         });
       }}},
      {"circle", {1, [](Pen& p) { p.circle(0.5, 0.5, 0.44).stroke(0.9); }}},
      {"xmark", {1, [](Pen& p) { p.move(0.18, 0.18).line(0.82, 0.82).move(0.82, 0.18).line(0.18, 0.82).stroke(); }}},
      {"xmark.circle.fill", {1, [](Pen& p) {
         p.knockout([&] { p.circle(0.5, 0.5, 0.47).fill(); }, [&] {
           p.move(0.34, 0.34).line(0.66, 0.66).move(0.66, 0.34).line(0.34, 0.66);
           p.stroke();
         });
       }}},
      {"square.grid.3x3.fill", {1, [](Pen& p) {
         for (int r = 0; r < 3; ++r)
           for (int c = 0; c < 3; ++c) p.rect(0.08 + c * 0.3, 0.08 + r * 0.3, 0.24, 0.24, 0.04);
         p.fill();
       }}},
      {"waveform", {1.1, [](Pen& p) { waveformBars(p); }}},
      {"waveform.path", {1.2, [](Pen& p) {
         p.move(0.04, 0.5);
         for (int i = 0; i <= 40; ++i) {
           double u = 0.04 + 0.92 * i / 40.0;
           // The envelope rises from 0 to 1 and falls back, so the wave starts and ends on the
           // middle line. At i = 20, u is 0.5 and the envelope 1. The amplitude of 0.42 keeps v
           // between 0.08 and 0.92.
           double env = std::sin(std::numbers::pi * i / 40.0);
           p.line(u, 0.5 - 0.42 * env * std::sin(i * 0.95));
         }
         p.stroke(0.8);
       }}},
      {"waveform.path.ecg", {1.2, [](Pen& p) {
         p.move(0.02, 0.55).line(0.28, 0.55).line(0.38, 0.3).line(0.5, 0.9).line(0.6, 0.1).line(0.7, 0.62)
             .line(0.76, 0.55).line(0.98, 0.55);
         p.stroke(0.85);
       }}},
      {"power", {1, [](Pen& p) {
         // Sweeps 300 degrees clockwise, leaving a gap of 60 around the top for the vertical bar.
         p.arc(0.5, 0.54, 0.38, -60, 240).stroke();
         p.move(0.5, 0.06).line(0.5, 0.48).stroke();
       }}},
      {"ellipsis", {1.4, [](Pen& p) {
         p.circle(0.16, 0.5, 0.1).circle(0.5, 0.5, 0.1).circle(0.84, 0.5, 0.1).fill();
       }}},
      {"magnifyingglass", {1, [](Pen& p) {
         p.circle(0.42, 0.42, 0.3).stroke();
         // The handle starts just outside the lens, whose edge on the diagonal lies near 0.42 +
         // 0.3 * 0.707 = 0.63.
         p.move(0.64, 0.64).line(0.92, 0.92).stroke(1.2);
       }}},
      {"die.face.5", {1, [](Pen& p) {
         // The pips are holes through the face, so the background shows in them.
         p.knockout([&] { p.rect(0.06, 0.06, 0.88, 0.88, 0.2).fill(); }, [&] {
           for (auto [u, v] : {std::pair{0.3, 0.3}, {0.7, 0.3}, {0.5, 0.5}, {0.3, 0.7}, {0.7, 0.7}})
             p.circle(u, v, 0.08);
           p.fill();
         });
       }}},
      {"plus", {1, [](Pen& p) { p.move(0.5, 0.14).line(0.5, 0.86).move(0.14, 0.5).line(0.86, 0.5).stroke(); }}},
      {"minus", {1, [](Pen& p) { p.move(0.14, 0.5).line(0.86, 0.5).stroke(); }}},
      {"chevron.up.chevron.down", {0.7, [](Pen& p) {
         p.move(0.2, 0.38).line(0.5, 0.12).line(0.8, 0.38).stroke();
         p.move(0.2, 0.62).line(0.5, 0.88).line(0.8, 0.62).stroke();
       }}},
  };
  return table;
}

// Stroke width as a fraction of the box height, before paintSymbol's own factor of 1.4.
double weightFactor(FontWeight w) {
  switch (w) {
    case FontWeight::ultraLight: return 0.045;
    case FontWeight::thin: return 0.055;
    case FontWeight::light: return 0.07;
    case FontWeight::regular: return 0.085;
    case FontWeight::medium: return 0.095;
    case FontWeight::semibold: return 0.11;
    case FontWeight::bold: return 0.125;
    case FontWeight::heavy: return 0.14;
    case FontWeight::black: return 0.155;
  }
  // Reached for a value outside the enumerators, which is treated as regular.
  return 0.085;
}

}  // namespace

bool hasSymbol(const std::string& name) { return symbols().count(name) > 0; }

// Names come out sorted, the order of the map.
std::vector<std::string> symbolNames() {
  std::vector<std::string> names;
  for (const auto& [name, def] : symbols()) names.push_back(name);
  return names;
}

Size symbolSize(const std::string& name, const Font& font) {
  auto it = symbols().find(name);
  double aspect = it == symbols().end() ? 1 : it->second.aspect;
  // For a font of size 20 the height is 22, and "bolt" with aspect 0.75 gets a width of 16.5. Both
  // are rounded to hundredths. An unknown name gets a square.
  double h = std::round(font.size * 1.1 * 100) / 100;
  return {std::round(h * aspect * 100) / 100, h};
}

void paintSymbol(cairo_t* cr, const std::string& name, const Rect& box, FontWeight weight) {
  // A box 20 high in regular weight gives 20 * 0.085 * 1.4 = 2.38. The context should have no path
  // pending, since the drawing's first move would add to it.
  Pen pen{cr, box, box.height * weightFactor(weight) * 1.4};
  auto it = symbols().find(name);
  if (it == symbols().end()) {
    // Dashes grow with the box, 5 long at a height of 40, and never fall below 1.
    double dash = std::max(1.0, box.height / 8);
    cairo_set_dash(cr, &dash, 1, 0);
    pen.rect(0.1, 0.1, 0.8, 0.8).stroke(0.6);
    // The dash pattern lives in the context, so it is switched off again or later strokes would be
    // dashed too.
    cairo_set_dash(cr, nullptr, 0, 0);
    return;
  }
  // The line width, caps and joins set by the drawing remain on the context afterwards.
  it->second.draw(pen);
}

}  // namespace orvek::ui
