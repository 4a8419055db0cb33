/*
 * Gives layout and drawing their value types in double precision, with the arithmetic inline. A
 * Rect stores an origin and a size and computes its far edges, and y grows downwards, so top is
 * the smallest y. align() turns a Size, a bounding Rect and an Alignment into a placed Rect.
 * Nothing is rounded or normalised, and equality is exact.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace orvek::ui {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct Point {
  double x = 0, y = 0;
  friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
  friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
  friend bool operator==(Point, Point) = default;
};

struct Size {
  double width = 0, height = 0;
  friend bool operator==(Size, Size) = default;
};

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;

  static Rect of(Point origin, Size size) { return {origin.x, origin.y, size.width, size.height}; }
  Point origin() const { return {x, y}; }
  Size size() const { return {width, height}; }
  double minX() const { return x; }
  double minY() const { return y; }
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  double midX() const { return x + width / 2; }
  double midY() const { return y + height / 2; }
  Point center() const { return {midX(), midY()}; }
  // Half open: the left and top edges belong to the box, the right and bottom ones don't. With x 0
  // and width 10, 0 is inside and 10 is not, so boxes side by side never share a point.
  bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
  // Negative amounts grow the box: -2 turns width 10 into 14. An inset of more than half the size
  // gives a negative size, which callers must check.
  Rect insetBy(double dx, double dy) const { return {x + dx, y + dy, width - 2 * dx, height - 2 * dy}; }
  Rect offsetBy(double dx, double dy) const { return {x + dx, y + dy, width, height}; }
  // An empty box still counts by its position and can stretch the result.
  Rect unionWith(const Rect& o) const {
    double x0 = std::min(x, o.x), y0 = std::min(y, o.y);
    return {x0, y0, std::max(maxX(), o.maxX()) - x0, std::max(maxY(), o.maxY()) - y0};
  }
  // Boxes that don't meet give a zero size, never a negative one.
  Rect intersection(const Rect& o) const {
    double x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
    return {x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct EdgeInsets {
  double top = 0, leading = 0, bottom = 0, trailing = 0;
  static EdgeInsets all(double v) { return {v, v, v, v}; }
  static EdgeInsets horizontal(double v) { return {0, v, 0, v}; }
  static EdgeInsets vertical(double v) { return {v, 0, v, 0}; }
  // Takes horizontal before vertical, while the fields begin with top: symmetric(8, 4) is 4 above
  // and below, 8 at the sides.
  static EdgeInsets symmetric(double h, double v) { return {v, h, v, h}; }
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

enum class HAlign { leading, center, trailing };
enum class VAlign { top, center, bottom };

struct Alignment {
  HAlign horizontal = HAlign::center;
  VAlign vertical = VAlign::center;
  static constexpr Alignment center() { return {}; }
  static constexpr Alignment topLeading() { return {HAlign::leading, VAlign::top}; }
  static constexpr Alignment top() { return {HAlign::center, VAlign::top}; }
  static constexpr Alignment topTrailing() { return {HAlign::trailing, VAlign::top}; }
  static constexpr Alignment leading() { return {HAlign::leading, VAlign::center}; }
  static constexpr Alignment trailing() { return {HAlign::trailing, VAlign::center}; }
  static constexpr Alignment bottomLeading() { return {HAlign::leading, VAlign::bottom}; }
  static constexpr Alignment bottom() { return {HAlign::center, VAlign::bottom}; }
  static constexpr Alignment bottomTrailing() { return {HAlign::trailing, VAlign::bottom}; }
  friend bool operator==(Alignment, Alignment) = default;
};

// Places a box of `size` inside `bounds` by `alignment`.
inline Rect align(Size size, const Rect& bounds, Alignment alignment) {
  // Leading and top need no shift. A box larger than the bounds overhangs: width 14 centred in 10
  // starts 2 before the left edge.
  double x = bounds.x, y = bounds.y;
  if (alignment.horizontal == HAlign::center) x += (bounds.width - size.width) / 2;
  if (alignment.horizontal == HAlign::trailing) x += bounds.width - size.width;
  if (alignment.vertical == VAlign::center) y += (bounds.height - size.height) / 2;
  if (alignment.vertical == VAlign::bottom) y += bounds.height - size.height;
  return {x, y, size.width, size.height};
}

// A size offered to a node: an absent dimension asks for the node's ideal size, an infinite one
// for its largest.
struct Proposal {
  std::optional<double> width, height;
  // Sets both dimensions, so neither asks for the ideal size.
  static Proposal of(Size s) { return {s.width, s.height}; }
  static Proposal unspecified() { return {}; }
  friend bool operator==(const Proposal&, const Proposal&) = default;
};

enum class Axis { horizontal, vertical };

}  // namespace orvek::ui
