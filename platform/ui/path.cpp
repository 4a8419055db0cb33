/*
 * Builds vector paths in two forms: a custom path, whose element list is its content, and a
 * shape's path, which holds a ShapeInfo and turns it into elements on demand. The shape factories
 * go through ofShape, and elements() runs outline() on a scratch path and keeps the result in the
 * mutable elements_. The drawing calls ask for the elements first, so that they append to a
 * finished outline. Comparing or moving a shape works from its ShapeInfo and needs no outline.
 */
#include "platform/ui/path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvek::ui {

// Elements added to a shape's path follow its outline.
Path& Path::moveTo(Point p) {
  // Called for its effect: it fills elements_ if a shape's outline has not been made yet. Without
  // it the push below would leave elements_ non-empty, and elements() would take the one new
  // element for the whole path. The other drawing calls start the same way.
  elements();
  elements_.push_back({Element::Kind::move, p, {}, {}, {}});
  return *this;
}

Path& Path::lineTo(Point p) {
  elements();
  elements_.push_back({Element::Kind::line, p, {}, {}, {}});
  return *this;
}

Path& Path::curveTo(Point c1, Point c2, Point p) {
  elements();
  elements_.push_back({Element::Kind::curve, p, c1, c2, {}});
  return *this;
}

Path& Path::addArc(Point center, double radius, double startDeg, double endDeg, bool clockwise) {
  elements();
  Element e{Element::Kind::arc, {}, {}, {}, center};
  e.radius = radius;
  e.startAngle = startDeg;
  e.endAngle = endDeg;
  e.clockwise = clockwise;
  // With y downward a positive sine moves the point down: center (10, 10), radius 5 and endDeg 90
  // end at about (10, 15), below the center.
  double rad = endDeg * std::numbers::pi / 180;
  e.p = {center.x + radius * std::cos(rad), center.y + radius * std::sin(rad)};
  elements_.push_back(e);
  return *this;
}

Path& Path::close() {
  elements();
  elements_.push_back({Element::Kind::close, {}, {}, {}, {}});
  return *this;
}

Path Path::ofShape(const ShapeInfo& shape) {
  Path p;
  p.shape_ = shape;
  return p;
}

Path Path::rectangle(const Rect& r) { return ofShape({ShapeInfo::Kind::rectangle, r, 0, CornerStyle::circular}); }

namespace {

void rectangleOutline(Path& p, const Rect& r) {
  p.moveTo({r.x, r.y}).lineTo({r.maxX(), r.y}).lineTo({r.maxX(), r.maxY()}).lineTo({r.x, r.maxY()}).close();
}

// One corner from the point `a` along the edge before it to `b` along the edge after it, around
// the corner point `k`. Continuous corners start farther from the corner and bend more gently,
// meeting the same 45° point as a circular arc of that radius.
void corner(Path& p, Point k, Point inDir, Point outDir, double radius, CornerStyle style) {
  // Half way along, the curve lies (reach + 3 * ctrl) / 8 radii in from each edge: (1 + 1.3431) /
  // 8 and (1.28 + 1.062) / 8 both come to about 0.293. Changing one constant alone breaks that
  // match.
  double reach = style == CornerStyle::continuous ? 1.28 : 1.0;
  double ctrl = style == CornerStyle::continuous ? 0.354 : 1.0 - 0.5523;
  Point a{k.x - inDir.x * radius * reach, k.y - inDir.y * radius * reach};
  Point c1{k.x - inDir.x * radius * ctrl, k.y - inDir.y * radius * ctrl};
  Point c2{k.x + outDir.x * radius * ctrl, k.y + outDir.y * radius * ctrl};
  Point b{k.x + outDir.x * radius * reach, k.y + outDir.y * radius * reach};
  // The line from the previous corner's end draws the straight edge between them, so
  // roundedOutline adds no edges itself.
  if (p.empty()) p.moveTo(a); else p.lineTo(a);
  p.curveTo(c1, c2, b);
}

void roundedOutline(Path& p, const Rect& r, double radius, CornerStyle style) {
  double reach = style == CornerStyle::continuous ? 1.28 : 1.0;
  double limit = std::max(0.0, std::min(r.width, r.height) / 2);
  double rr = std::min(std::max(radius, 0.0), limit / reach);
  // A corner may use at most half the shorter side, or neighbouring curves would overlap. In a 100
  // by 40 rect the limit is 20; a continuous radius of 18 would reach 23.04, so it becomes 18 /
  // 1.28 = 14.0625, which reaches 18.
  if (style == CornerStyle::continuous && radius * reach > limit) rr = std::min(radius, limit) / reach;
  if (rr <= 0) return rectangleOutline(p, r);
  corner(p, {r.x, r.y}, {0, -1}, {1, 0}, rr, style);
  corner(p, {r.maxX(), r.y}, {1, 0}, {0, 1}, rr, style);
  corner(p, {r.maxX(), r.maxY()}, {0, 1}, {-1, 0}, rr, style);
  corner(p, {r.x, r.maxY()}, {-1, 0}, {0, -1}, rr, style);
  p.close();
}

void ellipseOutline(Path& p, const Rect& r) {
  const double k = 0.5523;
  double cx = r.midX(), cy = r.midY(), rx = r.width / 2, ry = r.height / 2;
  p.moveTo({cx + rx, cy});
  p.curveTo({cx + rx, cy + ry * k}, {cx + rx * k, cy + ry}, {cx, cy + ry});
  p.curveTo({cx - rx * k, cy + ry}, {cx - rx, cy + ry * k}, {cx - rx, cy});
  p.curveTo({cx - rx, cy - ry * k}, {cx - rx * k, cy - ry}, {cx, cy - ry});
  p.curveTo({cx + rx * k, cy - ry}, {cx + rx, cy - ry * k}, {cx + rx, cy});
  p.close();
}

}  // namespace

void Path::outline(Path& p, const ShapeInfo& shape) {
  const Rect& r = shape.rect;
  switch (shape.kind) {
    case ShapeInfo::Kind::custom: return;
    case ShapeInfo::Kind::rectangle: rectangleOutline(p, r); return;
    case ShapeInfo::Kind::roundedRectangle: roundedOutline(p, r, shape.cornerRadius, shape.corners); return;
    case ShapeInfo::Kind::ellipse:
    case ShapeInfo::Kind::circle: ellipseOutline(p, r); return;
    case ShapeInfo::Kind::capsule: roundedOutline(p, r, std::min(r.width, r.height) / 2, CornerStyle::circular); return;
  }
}

const std::vector<Path::Element>& Path::elements() const {
  if (elements_.empty() && shape_.kind != ShapeInfo::Kind::custom) {
    // The scratch path is custom, so the elements() call inside moveTo finds nothing to build.
    // Drawing into a path that still carried the shape would recurse without end.
    Path p;
    outline(p, shape_);
    elements_ = std::move(p.elements_);
  }
  return elements_;
}

void Path::elementsInto(std::vector<Element>& out) const {
  if (!elements_.empty() || shape_.kind == ShapeInfo::Kind::custom) {
    out.assign(elements_.begin(), elements_.end());
    return;
  }
  Path p;
  // Lends the caller's buffer to the scratch path. clear() keeps its capacity, so a reused vector
  // allocates only when an outline outgrows it.
  p.elements_.swap(out);
  p.elements_.clear();
  outline(p, shape_);
  out.swap(p.elements_);
}

bool operator==(const Path& a, const Path& b) {
  if (a.shape_ != b.shape_) return false;
  return a.shape_.kind != ShapeInfo::Kind::custom || a.elements_ == b.elements_;
}

Path Path::roundedRectangle(const Rect& r, double radius, CornerStyle style) {
  return ofShape({ShapeInfo::Kind::roundedRectangle, r, radius, style});
}

Path Path::ellipse(const Rect& r) { return ofShape({ShapeInfo::Kind::ellipse, r, 0, CornerStyle::circular}); }

Path Path::circle(const Rect& r) {
  double side = std::min(r.width, r.height);
  // A 100 by 40 rect at the origin gives a 40 by 40 square at x 30, y 0.
  return ofShape({ShapeInfo::Kind::circle, {r.midX() - side / 2, r.midY() - side / 2, side, side}, 0, CornerStyle::circular});
}

Path Path::capsule(const Rect& r, CornerStyle style) {
  return ofShape({ShapeInfo::Kind::capsule, r, std::min(r.width, r.height) / 2, style});
}

Path Path::line(Point from, Point to) {
  Path p;
  p.moveTo(from).lineTo(to);
  return p;
}

Rect Path::bounds() const {
  // A rectangle's outline and its rounded kinds' reach its edges and no farther.
  const ShapeInfo::Kind kind = shape_.kind;
  if (elements_.empty() && (kind == ShapeInfo::Kind::rectangle || kind == ShapeInfo::Kind::roundedRectangle ||
                            kind == ShapeInfo::Kind::capsule)) {
    const Rect& r = shape_.rect;
    return {r.x, r.y, r.maxX() - r.x, r.maxY() - r.y};
  }
  const std::vector<Element>& all = elements();
  if (all.empty()) return {};
  double x0 = kInfinity, y0 = kInfinity, x1 = -kInfinity, y1 = -kInfinity;
  auto add = [&](Point p) {
    x0 = std::min(x0, p.x); y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x); y1 = std::max(y1, p.y);
  };
  for (const auto& e : all) {
    switch (e.kind) {
      case Element::Kind::move:
      case Element::Kind::line: add(e.p); break;
      // Control points enclose the curve, so the box can be larger than what is drawn: from (0, 0)
      // through (0, 10) and (10, 10) to (10, 0) the curve only reaches y 7.5, but the box reaches
      // 10.
      case Element::Kind::curve: add(e.c1); add(e.c2); add(e.p); break;
      case Element::Kind::arc:
        // A partial arc counts as its whole circle.
        add({e.center.x - e.radius, e.center.y - e.radius});
        add({e.center.x + e.radius, e.center.y + e.radius});
        break;
      case Element::Kind::close: break;
    }
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

Path Path::translated(Point by) const {
  // The moved shape starts without elements; its outline is made at the new place if asked for.
  if (shape_.kind != ShapeInfo::Kind::custom) return ofShape({shape_.kind, shape_.rect.offsetBy(by.x, by.y), shape_.cornerRadius, shape_.corners});
  Path p = *this;
  for (auto& e : p.elements_) {
    e.p = e.p + by;
    e.c1 = e.c1 + by;
    e.c2 = e.c2 + by;
    e.center = e.center + by;
  }
  p.shape_.rect = p.shape_.rect.offsetBy(by.x, by.y);
  return p;
}

Path Shape::path(const Rect& r) const {
  switch (kind) {
    case ShapeInfo::Kind::roundedRectangle: return Path::roundedRectangle(r, cornerRadius, corners);
    case ShapeInfo::Kind::ellipse: return Path::ellipse(r);
    case ShapeInfo::Kind::circle: return Path::circle(r);
    case ShapeInfo::Kind::capsule: return Path::capsule(r, corners);
    default: return Path::rectangle(r);
  }
}

}  // namespace orvek::ui
