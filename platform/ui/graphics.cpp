/*
 * Paints shapes, text, symbols and images on a cairo context and, where records are wanted,
 * describes each drawing as a DrawRecord in host coordinates. A drawing call first paints if there
 * is a context and the drawing is visible, then hands its record to record(), which adds the
 * current opacity, clip, owner and group shadow. A null cr_ therefore means recording without
 * painting, which drawPicture uses to learn what some content draws before it rasterises it or
 * copies an equal picture. Two process-wide caches hold finished pixels: one for single shapes,
 * one for whole pictures. Methods that swap cr_, recording_ or shadow_ put them back after the
 * content has run, and save and restore must be balanced within that content.
 */
#include "platform/ui/graphics.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <numbers>

#include "platform/ui/image.h"
#include "platform/ui/split_raster.h"
#include "platform/ui/symbols.h"
#include "platform/ui/text.h"

namespace orvek::ui {

namespace {

void setColor(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

// Three box blurs over the alpha of an ARGB surface, close to a gaussian of `sigma` pixels.
void blurAlpha(cairo_surface_t* surface, double sigma) {
  // Below half a pixel the surface stays as drawn. That is enough for castShadow, which uses only
  // its alpha as a mask.
  if (sigma < 0.5) return;
  // Drawing still pending must reach the pixels before they are read directly; the mark_dirty at
  // the end tells cairo that they were changed behind its back.
  cairo_surface_flush(surface);
  int w = cairo_image_surface_get_width(surface);
  int h = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<float> a(size_t(w) * size_t(h)), tmp(a.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) a[size_t(y) * size_t(w) + size_t(x)] = float(data[y * stride + x * 4 + 3]) / 255.f;
  // Three passes of a box of radius r have a variance of r (r + 1).
  int radius = std::max(1, int(std::lround(std::sqrt(sigma * sigma + 0.25) - 0.5)));
  // One box blur along rows or columns. With sigma 3 the radius is round(sqrt(9.25) - 0.5) = 3, a
  // box of 7 pixels. The source and destination must be different buffers, because the running sum
  // still reads source pixels behind the one being written.
  auto pass = [&](std::vector<float>& src, std::vector<float>& dst, bool horizontal) {
    int n = horizontal ? w : h, lines = horizontal ? h : w;
    float norm = 1.f / float(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
      auto at = [&](int i) -> float& {
        i = std::clamp(i, 0, n - 1);
        return horizontal ? src[size_t(l) * size_t(w) + size_t(i)] : src[size_t(i) * size_t(w) + size_t(l)];
      };
      float sum = 0;
      // The window around pixel 0. Pixels outside the surface count as transparent, so the alpha
      // fades at the edges instead of being smeared outwards.
      for (int i = -radius; i <= radius; ++i) {
        int j = i;
        sum += (j < 0 || j >= n) ? 0.f : at(j);
      }
      for (int i = 0; i < n; ++i) {
        float& out = horizontal ? dst[size_t(l) * size_t(w) + size_t(i)] : dst[size_t(i) * size_t(w) + size_t(l)];
        // Write first, then slide the window. With radius 2, pixel 5 takes the sum of 3 to 7;
        // adding 8 and dropping 3 gives the window of pixel 6. The cost per pixel does not grow
        // with the radius.
        out = sum * norm;
        int add = i + radius + 1, drop = i - radius;
        sum += (add < n) ? at(add) : 0.f;
        sum -= (drop >= 0) ? at(drop) : 0.f;
      }
    }
  };
  // Each round goes from a to tmp by rows and back by columns, so the result is in a again.
  for (int k = 0; k < 3; ++k) {
    pass(a, tmp, true);
    pass(tmp, a, false);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Adding and subtracting floats can leave the sum slightly outside 0 to 1, and converting
      // such a value to a byte could wrap round.
      unsigned char v = (unsigned char)std::lround(std::clamp(a[size_t(y) * size_t(w) + size_t(x)], 0.f, 1.f) * 255.f);
      unsigned char* px = data + y * stride + x * 4;
      // Colour equal to alpha is white in cairo's premultiplied format, so the surface stays valid
      // ARGB.
      px[0] = px[1] = px[2] = v;
      px[3] = v;
    }
  cairo_surface_mark_dirty(surface);
}

}  // namespace

// One distance for all four sides, so it is generous on the side the shadow leans away from. A
// radius of 4 with an offset of (0, 3) gives 8 + 3 + 2 = 13; no shadow or a fully transparent one
// gives 0.
double shadowReach(const std::optional<Shadow>& s) {
  if (!s || s->color.alpha <= 0) return 0;
  return s->radius * 2 + std::max(std::abs(s->x), std::abs(s->y)) + 2;
}

// The comparisons are strict: rectangles that merely share an edge do not intersect.
bool intersects(const Rect& a, const Rect& b) {
  return a.x < b.maxX() && b.x < a.maxX() && a.y < b.maxY() && b.y < a.maxY();
}

// The host area the drawing may touch, meant to err on the large side. A mitred stroke 2 wide
// grows by 1.5 + 1 + 4 = 6.5, since a miter's tip sticks out further than half the line. The clip
// is widened by 1 for its softened edge before it cuts the result.
Rect DrawRecord::reach() const {
  double grow = 1.5 + shadowReach(shadow);
  if (op == Op::stroke) grow += stroke.lineWidth / 2 + (stroke.join == LineJoin::miter ? stroke.lineWidth * 2 : 0);
  if (op == Op::text) grow += 2;
  Rect r = bounds.insetBy(-grow, -grow);
  if (shadow) r = r.unionWith(r.offsetBy(shadow->x, shadow->y));
  return clip ? r.intersection(clip->insetBy(-1, -1)) : r;
}

// The owner is not compared, so equal drawings of different owners can share one picture.
bool DrawRecord::drawsLike(const DrawRecord& o) const {
  return op == o.op && bounds == o.bounds && opacity == o.opacity && paint == o.paint && text == o.text &&
         font == o.font && clip == o.clip && shadow == o.shadow && hueRotation == o.hueRotation && stroke == o.stroke &&
         path == o.path;
}

// Covers only part of what drawsLike compares: font, clip, shadow, path and gradient points are
// left out. Drawings that differ only there collide and are told apart by drawsLike; equal
// drawings must always hash alike.
size_t DrawRecord::hash() const {
  auto mix = [](size_t h, double v) { return h * 1000003u ^ std::hash<double>{}(v); };
  size_t h = std::hash<std::string>{}(text) ^ size_t(op);
  for (double v : {bounds.x, bounds.y, bounds.width, bounds.height, opacity, paint.color.red, paint.color.green,
                   paint.color.blue, paint.color.alpha})
    h = mix(h, v);
  return h;
}

// Everything held in absolute coordinates moves together. A unit-space gradient follows the bounds
// by itself and a shadow's offset is relative, so both stay as they are.
DrawRecord DrawRecord::offsetBy(double dx, double dy) const {
  DrawRecord r = *this;
  r.path = path.translated({dx, dy});
  if (r.paint.isGradient() && !r.paint.unitSpace) {
    r.paint.start = r.paint.start + Point{dx, dy};
    r.paint.end = r.paint.end + Point{dx, dy};
  }
  r.bounds = bounds.offsetBy(dx, dy);
  if (clip) r.clip = clip->offsetBy(dx, dy);
  return r;
}

namespace {

// Shapes painted once per size, paint, scale and sub-pixel position, then copied: a
// copy costs a fraction of filling a curved outline.
struct ShapeKey {
  int kind = 0, corners = 0;
  // Width, height, radius and ring are in user units, with scale giving pixels per unit; a ring of
  // 0 means a filled shape. fx and fy are the position within a pixel, in eighths.
  double radius = 0, ring = 0, width = 0, height = 0, scale = 1, fx = 0, fy = 0;
  Paint paint;
  bool operator==(const ShapeKey&) const = default;
};

struct ShapeKeyHash {
  size_t operator()(const ShapeKey& k) const {
    size_t h = std::hash<int>{}(k.kind * 7 + k.corners);
    for (double v : {k.radius, k.ring, k.width, k.height, k.scale, k.fx, k.fy, k.paint.color.red, k.paint.color.green,
                     k.paint.color.blue, k.paint.color.alpha})
      h = h * 1000003u ^ std::hash<double>{}(v);
    // The gradient's end points are not hashed; the key's equality tells such paints apart.
    for (const auto& stop : k.paint.stops) h = h * 31 ^ std::hash<double>{}(stop.color.alpha + stop.location + stop.color.red);
    return h;
  }
};

Shape shapeOf(const ShapeInfo& info) { return Shape{info.kind, info.cornerRadius, info.corners}; }

struct ShapeCache {
  // Keyed by everything that affects the pixels, so an entry never goes stale and is dropped only
  // to make room.
  std::unordered_map<ShapeKey, SplitRaster, ShapeKeyHash> surfaces;
  size_t bytes = 0;
};

ShapeCache& shapeCache() {
  static ShapeCache cache;
  return cache;
}

// Panels as large as the window are cached too: copying one costs far less than filling its
// outline with a gradient again, and a solid one's inside (or a ring's empty middle) is not
// copied at all.
constexpr double kMaxCachedShapePixels = 1400.0 * 1400.0;
// 96 MiB. At 4 bytes a pixel the largest shape allowed, 1400 by 1400, takes about 7.8 million
// bytes, so some twelve of those fit.
constexpr size_t kShapeCacheBudget = size_t(96) << 20;

}  // namespace

// Returns false, with nothing painted, when the caller has to draw the shape itself. A custom
// outline has no few numbers to serve as a key, and a gradient with absolute points looks
// different at each position, so neither is cached. A ring above 0 paints only a border of that
// width inside rect.
bool GraphicsContext::paintCachedShape(const Shape& shape, const Rect& rect, const Paint& paint, double ring) {
  if (shadow_ || shape.kind == ShapeInfo::Kind::custom || (paint.isGradient() && !paint.unitSpace)) return false;
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  // The bitmap is copied pixel for pixel, which is right only under a uniform positive scale
  // without rotation or skew.
  if (m.xy != 0 || m.yx != 0 || m.xx != m.yy || m.xx <= 0) return false;
  double k = m.xx;
  double w = rect.width * k, h = rect.height * k;
  if (w <= 0 || h <= 0 || w * h > kMaxCachedShapePixels) return false;
  // The device position splits into a whole pixel, where the copy goes, and a fraction rounded to
  // eighths, which is part of the key. At 10.3 these are 10 and 0.25; at 10.97 the fraction rounds
  // up to 1, which the surface size below allows for.
  double x0 = m.x0 + rect.x * k, y0 = m.y0 + rect.y * k;
  double ix = std::floor(x0), iy = std::floor(y0);
  ShapeKey key{int(shape.kind), int(shape.corners), shape.cornerRadius, ring, rect.width, rect.height, k,
               std::round((x0 - ix) * 8) / 8, std::round((y0 - iy) * 8) / 8, paint};
  ShapeCache& cache = shapeCache();
  auto it = cache.surfaces.find(key);
  if (it == cache.surfaces.end()) {
    // One spare pixel on each side holds the softened edge: a width of 20 at fraction 0.25 needs
    // ceil(20.25) + 2 = 23 pixels.
    int pw = int(std::ceil(w + key.fx)) + 2, ph = int(std::ceil(h + key.fy)) + 2;
    size_t bytes = size_t(pw) * size_t(ph) * 4;
    // The shape cache is emptied as a whole rather than entry by entry; shapes still in use are
    // painted again when next drawn.
    if (cache.surfaces.size() >= 4096 || cache.bytes + bytes > kShapeCacheBudget) {
      cache.surfaces.clear();
      cache.bytes = 0;
    }
    cache.bytes += bytes;
    std::shared_ptr<cairo_surface_t> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph), cairo_surface_destroy);
    // traceOnCairo and applyPaint work on cr_, so it points at the new surface for a while. It
    // must be back before the copy at the end, which goes to the real target.
    cairo_t* saved = cr_;
    cr_ = cairo_create(surface.get());
    // The shift comes before the scale so that it counts in device pixels: the spare pixel plus
    // the fraction.
    cairo_translate(cr_, 1 + key.fx, 1 + key.fy);
    cairo_scale(cr_, k, k);
    Rect local{0, 0, rect.width, rect.height};
    // Two outlines filled even-odd leave the middle empty. The inner corners are rounder by less:
    // a radius of 8 with a ring of 1 gives 7, never below 0.
    if (ring > 0) {
      Shape inner = shape;
      inner.cornerRadius = std::max(0.0, shape.cornerRadius - ring);
      traceOnCairo(shape.path(local));
      traceOnCairo(inner.path(local.insetBy(ring, ring)), true);
      cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    } else {
      traceOnCairo(shape.path(local));
    }
    // A ring's gradient spans the outline along the middle of the line, the same bounds
    // strokeBorder uses when it draws without the cache.
    applyPaint(paint, ring > 0 ? local.insetBy(ring / 2, ring / 2) : local);
    cairo_fill(cr_);
    cairo_destroy(cr_);
    cr_ = saved;
    it = cache.surfaces.emplace(key, SplitRaster(std::move(surface))).first;
  }
  // One pixel back, to make up for the spare pixel at the surface's left and top.
  it->second.paint(cr_, int(ix) - 1, int(iy) - 1);
  return true;
}

GraphicsContext::GraphicsContext(cairo_t* cr, double scale, std::vector<DrawRecord>* records)
    : cr_(cr), scale_(scale), records_(records) {}

// Clip and shadow must be set before reach() is asked, since both change its answer. A shadow of
// the drawing's own wins over the group's. A drawing whose reach is empty is still recorded but
// does not widen the open reach.
void GraphicsContext::record(DrawRecord r) {
  if (!recordsWanted()) return;
  r.opacity = opacity_;
  if (!r.shadow) r.shadow = groupShadow_;
  r.clip = clip_;
  r.owner = owner_;
  if (!reaches_.empty()) {
    Rect a = r.reach();
    auto& reach = reaches_.back();
    if (a.width > 0 && a.height > 0) reach = reach ? reach->unionWith(a) : a;
  }
  records_->push_back(std::move(r));
}

// Moves finished records in without stamping them again, as they already carry their opacity, clip
// and owner. The moved range of `from` is left with unspecified contents, and `from` must not be
// the vector that records_ points to.
void GraphicsContext::takeRecords(std::vector<DrawRecord>& from, size_t begin, size_t count,
                                  const std::optional<Rect>& reach) {
  if (!recordsWanted()) return;
  records_->insert(records_->end(), std::make_move_iterator(from.begin() + long(begin)),
                   std::make_move_iterator(from.begin() + long(begin + count)));
  if (reach && !reaches_.empty()) {
    auto& outer = reaches_.back();
    outer = outer ? outer->unionWith(*reach) : *reach;
  }
}

// Closes the innermost reach, which must be open, and joins it to the one around it, so an outer
// reach covers nested ones. Empty if nothing recorded in between had an area.
std::optional<Rect> GraphicsContext::endReach() {
  std::optional<Rect> reach = reaches_.back();
  reaches_.pop_back();
  if (reach && !reaches_.empty()) {
    auto& outer = reaches_.back();
    outer = outer ? outer->unionWith(*reach) : *reach;
  }
  return reach;
}

// With append, the outline joins the current path as a separate part, which is how a ring gets its
// inner edge for an even-odd fill.
void GraphicsContext::traceOnCairo(const Path& path, bool append) {
  if (!append) cairo_new_path(cr_);
  else cairo_new_sub_path(cr_);
  // A shape's outline is traced from scratch storage rather than kept by the path.
  Recycled<Path::Element> outline;
  if (path.shape().kind != ShapeInfo::Kind::custom) path.elementsInto(outline);
  for (const auto& e : path.shape().kind != ShapeInfo::Kind::custom ? outline : path.elements()) {
    switch (e.kind) {
      case Path::Element::Kind::move: cairo_move_to(cr_, e.p.x, e.p.y); break;
      case Path::Element::Kind::line: cairo_line_to(cr_, e.p.x, e.p.y); break;
      case Path::Element::Kind::curve: cairo_curve_to(cr_, e.c1.x, e.c1.y, e.c2.x, e.c2.y, e.p.x, e.p.y); break;
      case Path::Element::Kind::arc: {
        double a0 = e.startAngle * std::numbers::pi / 180, a1 = e.endAngle * std::numbers::pi / 180;
        if (e.clockwise) cairo_arc(cr_, e.center.x, e.center.y, e.radius, std::min(a0, a1), std::max(a0, a1));
        else cairo_arc_negative(cr_, e.center.x, e.center.y, e.radius, a0, a1);
        break;
      }
      case Path::Element::Kind::close: cairo_close_path(cr_); break;
    }
  }
}

void GraphicsContext::applyPaint(const Paint& paint, const Rect& bounds) {
  if (!paint.isGradient()) {
    setColor(cr_, paint.color);
    return;
  }
  Point a = paint.start, b = paint.end;
  // Unit-space points are fractions of the bounds: 0.5 across bounds that start at 10 and are 100
  // wide is 60.
  if (paint.unitSpace) {
    a = {bounds.x + bounds.width * a.x, bounds.y + bounds.height * a.y};
    b = {bounds.x + bounds.width * b.x, bounds.y + bounds.height * b.y};
  }
  cairo_pattern_t* pattern = cairo_pattern_create_linear(a.x, a.y, b.x, b.y);
  for (const auto& s : paint.stops)
    cairo_pattern_add_color_stop_rgba(pattern, s.location, s.color.red, s.color.green, s.color.blue, s.color.alpha);
  cairo_set_source(cr_, pattern);
  // The context holds its own reference to the pattern, so this one can go.
  cairo_pattern_destroy(pattern);
}

namespace {

// The gradient a record keeps: its points in host coordinates, no longer tied to the bounds.
// Clearing unitSpace makes DrawRecord::offsetBy move the points later.
Paint resolvedPaint(const Paint& paint, const Rect& bounds, Point translation) {
  Paint p = paint;
  if (!p.isGradient()) return p;
  if (p.unitSpace) {
    p.start = {bounds.x + bounds.width * p.start.x, bounds.y + bounds.height * p.start.y};
    p.end = {bounds.x + bounds.width * p.end.x, bounds.y + bounds.height * p.end.y};
  }
  p.start = p.start + translation;
  p.end = p.end + translation;
  p.unitSpace = false;
  return p;
}

}  // namespace

void GraphicsContext::fill(const Path& path, const Paint& paint) {
  Rect bounds = path.shape().kind != ShapeInfo::Kind::custom ? path.shape().rect : path.bounds();
  // Culling only skips the painting. The record below is made in any case, so the list of drawings
  // does not depend on what is being repainted.
  if (cr_ && visible(bounds.insetBy(-shadowReach(shadow_), -shadowReach(shadow_)))) {
    if (shadow_) {
      Shadow sh = *shadow_;
      // The shadow goes first so that the shape lies on top of it. The block draws only the
      // silhouette; castShadow blurs and colours it.
      castShadow(sh, bounds, [&] {
        traceOnCairo(path);
        applyPaint(paint, bounds);
        cairo_fill(cr_);
      });
    }
    if (path.shape().kind == ShapeInfo::Kind::custom || !paintCachedShape(shapeOf(path.shape()), bounds, paint, 0)) {
      traceOnCairo(path);
      applyPaint(paint, bounds);
      cairo_fill(cr_);
    }
  }
  if (!recordsWanted()) return;
  DrawRecord r;
  r.op = DrawRecord::Op::fill;
  r.path = path.translated(translation_);
  r.paint = resolvedPaint(paint, bounds, translation_);
  r.bounds = bounds.offsetBy(translation_.x, translation_.y);
  if (shadow_) r.shadow = shadow_;
  record(std::move(r));
}

// The bounds are those of the outline without the line's width. DrawRecord::reach() adds the width
// from the stroke style, so it must not be added to the record's bounds as well.
void GraphicsContext::stroke(const Path& path, const Paint& paint, const StrokeStyle& style) {
  Rect bounds = path.shape().kind != ShapeInfo::Kind::custom ? path.shape().rect : path.bounds();
  // Run once for the shadow's silhouette and once for the line itself, on whichever context cr_
  // then is.
  auto draw = [&] {
    traceOnCairo(path);
    applyPaint(paint, bounds);
    cairo_set_line_width(cr_, style.lineWidth);
    cairo_set_line_cap(cr_, style.cap == LineCap::round ? CAIRO_LINE_CAP_ROUND
                            : style.cap == LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                           : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, style.join == LineJoin::round ? CAIRO_LINE_JOIN_ROUND
                             : style.join == LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                             : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr_, style.miterLimit);
    cairo_stroke(cr_);
  };
  double grow = style.lineWidth + shadowReach(shadow_);
  if (cr_ && visible(bounds.insetBy(-grow, -grow))) {
    if (shadow_) castShadow(*shadow_, bounds.insetBy(-style.lineWidth, -style.lineWidth), draw);
    draw();
  }
  if (!recordsWanted()) return;
  DrawRecord r;
  r.op = DrawRecord::Op::stroke;
  r.path = path.translated(translation_);
  r.paint = resolvedPaint(paint, bounds, translation_);
  r.stroke = style;
  r.bounds = bounds.offsetBy(translation_.x, translation_.y);
  if (shadow_) r.shadow = shadow_;
  record(std::move(r));
}

// Keeps the whole line inside rect. For 100 by 40 and a line of 2, the middle outline is 98 by 38
// and the hole 96 by 36.
void GraphicsContext::strokeBorder(const Shape& shape, const Rect& rect, const Paint& paint, double lineWidth) {
  double lw = lineWidth;
  Rect inner = rect.insetBy(lw, lw);
  Path path = shape.path(rect.insetBy(lw / 2, lw / 2));
  // A ring needs a hole: a rect 3 wide with a line of 2 has none left, so it is stroked. A shadow
  // also takes this way, because stroke() casts it.
  if (shadow_ || inner.width <= 0 || inner.height <= 0) {
    stroke(path, paint, StrokeStyle{lw});
    return;
  }
  Rect bounds = path.shape().rect;
  if (cr_ && visible(rect.insetBy(-1, -1))) {
    // The outer outline and the inner one (a corner's radius shrinks with the inset), filled
    // even-odd: the ring a stroke of width lw along the middle outline covers.
    if (!paintCachedShape(shape, rect, paint, lw)) {
      Shape innerShape = shape;
      innerShape.cornerRadius = std::max(0.0, shape.cornerRadius - lw);
      // The even-odd rule would otherwise stay set on the context and affect later fills.
      cairo_save(cr_);
      traceOnCairo(shape.path(rect));
      traceOnCairo(innerShape.path(inner), true);
      cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
      applyPaint(paint, bounds);
      cairo_fill(cr_);
      cairo_restore(cr_);
    }
  }
  if (!recordsWanted()) return;
  // Recorded as the stroke along the middle outline, just as stroke() would have done, so records
  // look the same whichever way the border was painted.
  DrawRecord r;
  r.op = DrawRecord::Op::stroke;
  r.path = path.translated(translation_);
  r.paint = resolvedPaint(paint, bounds, translation_);
  r.stroke = StrokeStyle{lw};
  r.bounds = bounds.offsetBy(translation_.x, translation_.y);
  record(std::move(r));
}

void GraphicsContext::drawText(const std::string& text, const Font& font, const Paint& paint, Point origin) {
  drawText(TextLayout{text, font, std::nullopt, 0, HAlign::leading}, paint, origin);
}

void GraphicsContext::drawText(const TextLayout& t, const Paint& paint, Point origin) {
  Size size = measureText(TextLayout{t.text, t.font, std::nullopt, t.lineLimit, t.alignment});
  // A given width replaces the measured one, so a unit-space gradient and the record's bounds span
  // the whole box rather than just the letters.
  if (t.width) size.width = *t.width;
  Rect bounds = Rect::of(origin, size);
  // Glyphs can stick out of their measured box, hence the margin.
  if (cr_ && visible(bounds.insetBy(-3, -3))) {
    applyPaint(paint, bounds);
    showText(cr_, t, origin);
  }
  if (!recordsWanted()) return;
  DrawRecord r;
  r.op = DrawRecord::Op::text;
  r.text = t.text;
  r.font = t.font;
  r.paint = resolvedPaint(paint, bounds, translation_);
  r.bounds = bounds.offsetBy(translation_.x, translation_.y);
  record(std::move(r));
}

void GraphicsContext::drawSymbol(const std::string& name, const Font& font, const Paint& paint, const Rect& box) {
  auto draw = [&] {
    cairo_save(cr_);
    applyPaint(paint, box);
    paintSymbol(cr_, name, box, font.weight);
    cairo_restore(cr_);
  };
  if (cr_ && visible(box.insetBy(-2 - shadowReach(shadow_), -2 - shadowReach(shadow_)))) {
    if (shadow_) castShadow(*shadow_, box, draw);
    draw();
  }
  if (!recordsWanted()) return;
  DrawRecord r;
  r.op = DrawRecord::Op::symbol;
  r.text = name;
  r.font = font;
  r.paint = resolvedPaint(paint, box, translation_);
  r.bounds = box.offsetBy(translation_.x, translation_.y);
  if (shadow_) r.shadow = shadow_;
  record(std::move(r));
}

// With no bitmap under the name nothing is painted, but the drawing is still recorded.
void GraphicsContext::drawImage(const std::string& name, const Rect& box, double hueDegrees) {
  auto bitmap = imageNamed(name);
  if (cr_ && bitmap && box.width > 0 && box.height > 0 && visible(box.insetBy(-1, -1))) {
    Bitmap shown = bitmap->hueRotated(hueDegrees);
    cairo_save(cr_);
    cairo_translate(cr_, box.x, box.y);
    // Scales bitmap pixels to the box, each axis by itself: 64 pixels across a box 32 wide give
    // 0.5. The proportions are kept only if the box has those of the image.
    cairo_scale(cr_, box.width / shown.pixelWidth(), box.height / shown.pixelHeight());
    cairo_set_source_surface(cr_, shown.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_paint(cr_);
    cairo_restore(cr_);
  }
  if (!recordsWanted()) return;
  DrawRecord r;
  r.op = DrawRecord::Op::image;
  r.text = name;
  r.hueRotation = hueDegrees;
  r.bounds = box.offsetBy(translation_.x, translation_.y);
  record(std::move(r));
}

// translation_ turns local coordinates into host ones for records and culling. It is tracked apart
// from cairo's matrix because it must also work while cr_ is null.
void GraphicsContext::translate(double dx, double dy) {
  if (cr_) cairo_translate(cr_, dx, dy);
  translation_ = translation_ + Point{dx, dy};
}

// Each save needs its restore on the same cr_; otherwise cairo's own stack and these two no longer
// match.
void GraphicsContext::save() {
  if (cr_) cairo_save(cr_);
  savedTranslations_.push_back(translation_);
  savedClips_.push_back(clip_);
}

void GraphicsContext::restore() {
  if (cr_) cairo_restore(cr_);
  if (!savedTranslations_.empty()) {
    translation_ = savedTranslations_.back();
    savedTranslations_.pop_back();
  }
  if (!savedClips_.empty()) {
    clip_ = savedClips_.back();
    savedClips_.pop_back();
  }
}

// clip_ is only the bounding box, in host coordinates, for culling and records; cairo clips to the
// exact outline. It is narrowed without a context too, so recorded drawings carry it.
void GraphicsContext::clip(const Path& path) {
  Rect r = path.bounds().offsetBy(translation_.x, translation_.y);
  clip_ = clip_ ? clip_->intersection(r) : r;
  if (!cr_) return;
  traceOnCairo(path);
  cairo_clip(cr_);
}

// Takes a local rectangle. An empty cull list means that everything is being painted, not that
// nothing is.
bool GraphicsContext::visible(const Rect& r) const {
  Rect host = r.offsetBy(translation_.x, translation_.y);
  if (clip_ && !intersects(*clip_, host)) return false;
  if (cull_.empty()) return true;
  for (const auto& c : cull_)
    if (intersects(c, host)) return true;
  return false;
}

// Takes a host rectangle, unlike visible(), and does not look at the clip.
bool GraphicsContext::culledAway(const Rect& hostRect) const {
  if (cull_.empty()) return false;
  for (const auto& c : cull_)
    if (intersects(c, hostRect)) return false;
  return true;
}

// opacity_ is the product of all enclosing groups and goes into the records: 0.5 inside 0.5 gives
// 0.25. cairo is given only this group's own opacity, as the outer group applies its own when it
// is painted.
void GraphicsContext::withOpacity(double opacity, const Rect& bounds, const std::function<void()>& content) {
  double saved = opacity_;
  opacity_ *= opacity;
  // An opaque group is no group; an invisible or culled one paints nothing.
  if (!cr_ || opacity >= 1) {
    content();
  } else if (opacity <= 0 || !visible(bounds)) {
    // The content still has to run for its records, so only the painting is switched off.
    cairo_t* keep = cr_;
    cr_ = nullptr;
    content();
    cr_ = keep;
  } else {
    // The clip keeps the group's temporary surface down to the bounds; content that draws outside
    // them is cut off.
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, bounds.x, bounds.y, bounds.width, bounds.height);
    cairo_clip(cr_);
    cairo_push_group(cr_);
    content();
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, opacity);
    cairo_restore(cr_);
  }
  opacity_ = saved;
}

void GraphicsContext::withOpacity(double opacity, const std::function<void()>& content) {
  double saved = opacity_;
  opacity_ *= opacity;
  if (!cr_ || opacity >= 1) {
    content();
  } else {
    // Without bounds the temporary surface covers the whole current clip, which costs more than
    // the other overload when the content is small.
    cairo_push_group(cr_);
    content();
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, opacity);
  }
  opacity_ = saved;
}

// Draws the content on its own surface, blurs its alpha and paints the shadow colour through it.
// Needs a context. The bounds must contain what the content draws, since anything beyond them and
// the margin is cut off.
void GraphicsContext::castShadow(const Shadow& shadow, const Rect& bounds, const std::function<void()>& content) {
  if (shadow.color.alpha <= 0) return;
  double margin = shadow.radius * 2 + 2;
  Rect area = bounds.insetBy(-margin, -margin);
  double x0 = area.x, y0 = area.y, x1 = area.maxX(), y1 = area.maxY();
  cairo_user_to_device(cr_, &x0, &y0);
  cairo_user_to_device(cr_, &x1, &y1);
  // A mirrored axis swaps the corners, so the smaller one is the origin. Rounding outwards keeps
  // whole pixels.
  int dx = int(std::floor(std::min(x0, x1))), dy = int(std::floor(std::min(y0, y1)));
  int w = int(std::ceil(std::max(x0, x1))) - dx, h = int(std::ceil(std::max(y0, y1))) - dy;
  if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* off = cairo_create(surface);
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  // The context's matrix is applied first and the shift after it, in device pixels, so the content
  // lands on the same sub-pixel positions as on the real target.
  cairo_translate(off, -dx, -dy);
  cairo_transform(off, &m);
  cairo_t* saved = cr_;
  // This run is only for the silhouette: recording it would list each drawing twice, and leaving
  // shadow_ set would make the content cast its shadow again in here.
  bool wasRecording = recording_;
  auto savedShadow = shadow_;
  cr_ = off;
  recording_ = false;
  shadow_.reset();
  content();
  shadow_ = savedShadow;
  recording_ = wasRecording;
  cr_ = saved;
  cairo_destroy(off);
  // The blur's sigma is half the radius in device pixels: a radius of 6 at scale 2 gives 6.
  blurAlpha(surface, shadow.radius * scale_ / 2);
  cairo_save(cr_);
  // The mask is already in device pixels, so the matrix is reset and the shadow's offset is scaled
  // by hand.
  cairo_identity_matrix(cr_);
  setColor(cr_, shadow.color);
  cairo_mask_surface(cr_, surface, dx + shadow.x * scale_, dy + shadow.y * scale_);
  cairo_restore(cr_);
  cairo_surface_destroy(surface);
}

namespace {

// Rasterised drawings, relative to the device pixel their surface starts at.
struct Picture {
  double scale = 1;
  bool opaque = false;  // drawn onto a copy of the pixels beneath
  std::uint64_t images = 0;  // the image registrations it was drawn with, if it shows images
  std::vector<DrawRecord> drawings;
  std::vector<DrawRecord> beneath;  // what made those pixels
  std::shared_ptr<cairo_surface_t> surface;
  size_t bytes = 0;
  // findPicture hands out const pictures but still has to note their use.
  mutable std::uint64_t lastUse = 0;
};

struct PictureCache {
  // Several pictures may have the same key; findPicture compares the drawings themselves.
  std::unordered_multimap<size_t, Picture> entries;
  size_t bytes = 0;
  // Counts uses rather than time, so no two pictures have the same lastUse and their order is
  // exact.
  std::uint64_t clock = 0;

  // Drops the pictures used longest ago until `needed` more bytes fit well within `budget`:
  // what the current frames show stays.
  void makeRoom(size_t needed, size_t budget) {
    if (bytes + needed <= budget) return;
    std::vector<std::pair<std::uint64_t, size_t>> byUse;
    byUse.reserve(entries.size());
    for (const auto& entry : entries) byUse.emplace_back(entry.second.lastUse, entry.second.bytes);
    std::sort(byUse.begin(), byUse.end());
    // Frees down to three quarters of the budget so that the next few pictures need no clearing.
    // With a budget of 64 MiB, 60 in use and 8 needed, 68 - 48 = 20 MiB must go.
    const size_t target = bytes + needed - std::min(bytes + needed, budget * 3 / 4);
    size_t freed = 0;
    std::uint64_t cutoff = 0;
    for (const auto& [use, size] : byUse) {
      if (freed >= target) break;
      freed += size;
      cutoff = use;
    }
    // The newest use among those picked is the cutoff; since uses are unique, this removes exactly
    // the pictures counted above.
    for (auto it = entries.begin(); it != entries.end();) {
      if (it->second.lastUse <= cutoff) {
        bytes -= it->second.bytes;
        it = entries.erase(it);
      } else {
        ++it;
      }
    }
  }
};

PictureCache& pictures() {
  static PictureCache cache;
  return cache;
}

constexpr size_t kPictureBudget = size_t(64) << 20;
constexpr double kMaxPicturePixels = 640.0 * 640.0;
// 4096 by 2560 pixels take 40 MiB, which is below the 48 MiB that makeRoom aims for, so even the
// largest group fits after clearing.
constexpr double kMaxGroupPixels = 4096.0 * 2560.0;

// The order counts, as later drawings cover earlier ones.
bool drawAlike(const std::vector<DrawRecord>& a, const std::vector<DrawRecord>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!a[i].drawsLike(b[i])) return false;
  return true;
}

// The key only narrows the search; a full comparison decides, so a hash collision cannot show the
// wrong picture. The pointer is good until makeRoom erases the entry.
const Picture* findPicture(size_t key, double scale, const std::vector<DrawRecord>& drawings,
                           const std::vector<DrawRecord>& beneath, bool opaque, std::uint64_t images) {
  auto [lo, hi] = pictures().entries.equal_range(key);
  for (auto it = lo; it != hi; ++it) {
    const Picture& p = it->second;
    if (p.scale != scale || p.opaque != opaque || p.images != images) continue;
    bool same = drawAlike(p.drawings, drawings) && drawAlike(p.beneath, beneath);
    if (same) {
      p.lastUse = ++pictures().clock;
      return &p;
    }
  }
  return nullptr;
}

}  // namespace

// Runs content on another target, or on none to record only. The cull list is emptied for the run,
// because a picture cut to the areas of this frame would have holes when reused in a later one.
void GraphicsContext::drawInto(cairo_t* target, bool record, const std::function<void()>& content) {
  cairo_t* savedCr = cr_;
  bool savedRecording = recording_;
  Recycled<Rect> savedCull;
  savedCull.swap(cull_);
  cr_ = target;
  recording_ = record;
  content();
  cr_ = savedCr;
  recording_ = savedRecording;
  cull_.swap(savedCull);
}

namespace {

bool covers(const Rect& outer, const Rect& inner) {
  return outer.x <= inner.x && outer.y <= inner.y && outer.maxX() >= inner.maxX() && outer.maxY() >= inner.maxY();
}

// Each condition rules out a way for older pixels to show through: transparency, a gradient's
// stops, rounded corners, a clip that cuts in. A drawing with a shadow is refused as well.
bool coversOpaquely(const DrawRecord& r, const Rect& area) {
  return r.op == DrawRecord::Op::fill && !r.shadow && r.opacity >= 1 && !r.paint.isGradient() &&
         r.paint.color.alpha >= 1 && r.path.shape().kind == ShapeInfo::Kind::rectangle && covers(r.bounds, area) &&
         (!r.clip || covers(*r.clip, area));
}

// What the first `count` drawings left in `area` (host coordinates), newest first: those that
// meet it, back to an opaque rectangle that covers it all. None where no such rectangle lies
// under a few of them.
std::optional<std::vector<DrawRecord>> drawnBeneath(const std::vector<DrawRecord>& records, size_t count,
                                                    const Rect& area) {
  constexpr size_t kMostBeneath = 32;
  std::vector<DrawRecord> beneath;
  // The rectangle that ends the search is part of the result. With a count of 0, or after 32
  // drawings without such a rectangle, there is no result.
  for (size_t i = count; i-- > 0;) {
    const DrawRecord& r = records[i];
    if (!intersects(r.reach(), area)) continue;
    beneath.push_back(r);
    if (coversOpaquely(r, area)) return beneath;
    if (beneath.size() >= kMostBeneath) break;
  }
  return std::nullopt;
}

}  // namespace

void GraphicsContext::drawCached(const Rect& likelyBounds, const std::function<void()>& content) {
  drawPicture(likelyBounds, content, false);
}

// Differs from drawCached in that it allows far larger pictures, crops them to the target, can
// draw over a copy of the pixels beneath and does no caching while a cull list is set.
void GraphicsContext::drawGroup(const Rect& likelyBounds, const std::function<void()>& content) {
  drawPicture(likelyBounds, content, true);
}

// Records the content, looks for a picture of equal drawings, rasterises one if there is none and
// copies it to the target. The content can run twice, so it must draw the same each time.
// likelyBounds serves only the early test; the real area comes from the records.
void GraphicsContext::drawPicture(const Rect& likelyBounds, const std::function<void()>& content, bool group) {
  // A group seen in a frame of changes most likely changed itself: drawn where it is seen.
  if (!cr_ || (!cull_.empty() && (group || !visible(likelyBounds)))) {
    content();
    return;
  }
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  if (m.xy != 0 || m.yx != 0 || m.xx != m.yy || m.xx <= 0) {
    content();
    return;
  }
  // What the content draws decides what it paints: record it first.
  Recycled<DrawRecord> drawn;
  std::vector<DrawRecord>* savedRecords = records_;
  records_ = &drawn;
  beginReach();
  // With no target this only fills `drawn`, while records_ points there, so the frame's own
  // records still end with what was drawn before.
  drawInto(nullptr, true, content);
  const std::optional<Rect> reach = endReach();
  records_ = savedRecords;
  const size_t drawnBefore = records_ ? records_->size() : 0;
  // The drawings join the frame's records when this is done with them.
  struct Joined {
    GraphicsContext& g;
    std::vector<DrawRecord>& drawn;
    // Runs on each return from here on, the early ones included, so `drawn` must stay intact until
    // then. The reach needs no update, as endReach has already passed it outwards.
    ~Joined() {
      if (g.recordsWanted())
        g.records_->insert(g.records_->end(), std::make_move_iterator(drawn.begin()), std::make_move_iterator(drawn.end()));
    }
  } joined{*this, drawn};
  if (!reach) return;
  Rect area = reach->insetBy(-2, -2);
  // The area is in host coordinates and visible() adds the translation, so it is taken off first.
  if (!visible(area.offsetBy(-translation_.x, -translation_.y))) return;
  const double k = m.xx;
  // From host to device pixels: with scale 2, translation 10 and matrix origin 20, host 15 becomes
  // (15 - 10) * 2 + 20 = 30.
  auto deviceX = [&](double x) { return (x - translation_.x) * k + m.x0; };
  auto deviceY = [&](double y) { return (y - translation_.y) * k + m.y0; };
  double dx0 = std::floor(deviceX(area.x)), dy0 = std::floor(deviceY(area.y));
  double dx1 = std::ceil(deviceX(area.maxX())), dy1 = std::ceil(deviceY(area.maxY()));
  // A group's picture holds only what lies on the surface drawn on.
  cairo_surface_t* target = cairo_get_group_target(cr_);
  double offsetX = 0, offsetY = 0;
  cairo_surface_get_device_offset(target, &offsetX, &offsetY);
  // A surface pushed as a group has a device offset, so its pixels do not line up with device
  // coordinates. Only a plain image surface can be cropped to, or copied from, by those
  // coordinates.
  const bool plainTarget = cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE && offsetX == 0 && offsetY == 0;
  if (group && plainTarget) {
    dx0 = std::max(dx0, 0.0);
    dy0 = std::max(dy0, 0.0);
    dx1 = std::min(dx1, double(cairo_image_surface_get_width(target)));
    dy1 = std::min(dy1, double(cairo_image_surface_get_height(target)));
  }
  double w = dx1 - dx0, h = dy1 - dy0;
  if (w <= 0 || h <= 0) return;
  // A registered image may change its pixels under the same name: a picture showing images is
  // kept for as long as none is registered again.
  const bool showsImage =
      std::any_of(drawn.begin(), drawn.end(), [](const DrawRecord& r) { return r.op == DrawRecord::Op::image; });
  // 0 without images, so that registering an image does not invalidate pictures that show none.
  const std::uint64_t images = showsImage ? imageRegistrations() : 0;
  auto drawAsItIs = [&] {
    bool saved = recording_;
    // The content was recorded above and joins the frame from `drawn`; recording again would
    // double it.
    recording_ = false;
    content();
    recording_ = saved;
  };
  if (w * h > (group ? kMaxGroupPixels : kMaxPicturePixels)) {
    drawAsItIs();
    return;
  }
  // The drawings relative to the host point at the surface's first pixel: equal drawings at the
  // same sub-pixel position rasterise alike.
  double ox = (dx0 - m.x0) / k + translation_.x, oy = (dy0 - m.y0) / k + translation_.y;
  // A group over opaque pixels that known drawings made is drawn onto a copy of them: an
  // opaque picture, copied rather than blended, holding the pixels drawing it there would give.
  // It is kept for the same drawings beneath.
  std::vector<DrawRecord> beneath;
  bool opaque = false;
  // Copied pixels are exact only at full opacity and without a shadow, and without records nobody
  // knows what lies beneath.
  if (group && plainTarget && records_ && opacity_ >= 1 && !groupShadow_ && !shadow_) {
    if (auto found = drawnBeneath(*records_, drawnBefore, Rect{ox, oy, w / k, h / k})) {
      beneath = std::move(*found);
      opaque = true;
    }
  }
  size_t key = std::hash<double>{}(k) ^ (opaque ? 0x9e3779b97f4a7c15ull : 0) ^ std::hash<std::uint64_t>{}(images);
  Recycled<DrawRecord> relative;
  relative.reserve(drawn.size());
  for (const auto& r : drawn) relative.push_back(r.offsetBy(-ox, -oy));
  for (std::vector<DrawRecord>* list : {static_cast<std::vector<DrawRecord>*>(&relative), &beneath})
    for (auto& r : *list) {
      // `relative` has been shifted already. Shifting the drawings beneath too lets a group that
      // moves together with its background match its old picture.
      if (list == &beneath) r = r.offsetBy(-ox, -oy);
      key = key * 31 ^ r.hash();
    }
  const Picture* picture = findPicture(key, k, relative, beneath, opaque, images);
  if (!picture) {
    std::shared_ptr<cairo_surface_t> surface(
        cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, int(w), int(h)),
        cairo_surface_destroy);
    cairo_t* off = cairo_create(surface.get());
    if (opaque) {
      // The target's pending drawing must be finished before its pixels are copied.
      cairo_surface_flush(target);
      cairo_set_source_surface(off, target, -dx0, -dy0);
      // Replaces the pixels instead of blending them; the operator goes back to OVER so that the
      // content is then drawn on top as usual.
      cairo_set_operator(off, CAIRO_OPERATOR_SOURCE);
      cairo_paint(off);
      cairo_set_operator(off, CAIRO_OPERATOR_OVER);
    }
    cairo_matrix_t shifted = m;
    // Moving the matrix by whole pixels puts the corner at (0, 0) and keeps each drawing's
    // sub-pixel position.
    shifted.x0 -= dx0;
    shifted.y0 -= dy0;
    cairo_set_matrix(off, &shifted);
    drawInto(off, false, content);
    cairo_destroy(off);
    PictureCache& cache = pictures();
    size_t bytes = size_t(w) * size_t(h) * 4;
    // Room is made before the new picture goes in, so the clearing can neither drop it nor
    // invalidate the pointer taken below.
    cache.makeRoom(bytes, kPictureBudget);
    cache.bytes += bytes;
    picture = &cache.entries
                   .emplace(key, Picture{k, opaque, images, std::move(relative), std::move(beneath), std::move(surface),
                                         bytes, ++cache.clock})
                   ->second;
  }
  // A found and a new picture are copied alike, at whole device pixels under the identity matrix,
  // so nothing is resampled.
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  cairo_set_source_surface(cr_, picture->surface.get(), dx0, dy0);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

// The content runs once as a silhouette for the shadow, if that can be seen, and then for real.
// The shadow belongs to the group as a whole, so its parts cast none on each other. groupShadow_
// only marks the records; a nested call replaces it until it returns.
void GraphicsContext::withShadow(const Shadow& shadow, const Rect& bounds, const std::function<void()>& content) {
  if (cr_ && visible(bounds.insetBy(-shadowReach(shadow), -shadowReach(shadow)))) castShadow(shadow, bounds, content);
  auto saved = groupShadow_;
  groupShadow_ = shadow;
  content();
  groupShadow_ = saved;
}

}  // namespace orvek::ui
