#pragma once

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/ui/geometry.h"

namespace orvek::ui {

// An sRGB colour with components from 0 to 1 and straight (not premultiplied) opacity.
struct Color {
  double red = 0, green = 0, blue = 0, alpha = 1;

  constexpr Color opacity(double factor) const { return {red, green, blue, alpha * factor}; }
  static constexpr Color rgb(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
  static constexpr Color white(double a = 1) { return {1, 1, 1, a}; }
  static constexpr Color black(double a = 1) { return {0, 0, 0, a}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

// A point in a shape's own unit square: (0, 0) top-leading, (1, 1) bottom-trailing.
struct UnitPoint {
  double x = 0.5, y = 0.5;
  static constexpr UnitPoint top() { return {0.5, 0}; }
  static constexpr UnitPoint bottom() { return {0.5, 1}; }
  static constexpr UnitPoint leading() { return {0, 0.5}; }
  static constexpr UnitPoint trailing() { return {1, 0.5}; }
  static constexpr UnitPoint center() { return {0.5, 0.5}; }
  friend constexpr bool operator==(UnitPoint, UnitPoint) = default;
};

struct GradientStop {
  Color color = {};
  double location = 0;
  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// A gradient's stops, held once for all the copies of its paint (drawings and caches copy
// paints often).
class GradientStops {
 public:
  GradientStops() = default;
  GradientStops(std::vector<GradientStop> stops)  // NOLINT: stops are a gradient's stops
      : stops_(stops.empty() ? nullptr : std::make_shared<const std::vector<GradientStop>>(std::move(stops))) {}
  GradientStops(std::initializer_list<GradientStop> stops) : GradientStops(std::vector<GradientStop>(stops)) {}

  const GradientStop* begin() const { return stops_ ? stops_->data() : nullptr; }
  const GradientStop* end() const { return begin() + size(); }
  size_t size() const { return stops_ ? stops_->size() : 0; }
  bool empty() const { return size() == 0; }
  const GradientStop& operator[](size_t i) const { return (*stops_)[i]; }
  const GradientStop& front() const { return stops_->front(); }
  const GradientStop& back() const { return stops_->back(); }
  friend bool operator==(const GradientStops& a, const GradientStops& b) {
    return a.stops_ == b.stops_ || std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  std::shared_ptr<const std::vector<GradientStop>> stops_;
};

// What a fill or stroke paints with: one colour or a linear gradient. A gradient's end points
// are unit points of the painted shape's bounds (`unitSpace`) or points in the drawing's
// coordinates (canvases).
struct Paint {
  enum class Kind { solid, linearGradient };
  Kind kind = Kind::solid;
  Color color = {};
  GradientStops stops = {};
  Point start = {}, end = {};
  bool unitSpace = true;

  Paint() = default;
  Paint(Color c) : color(c) {}  // NOLINT: a colour is a paint
  static Paint linear(std::vector<GradientStop> stops, UnitPoint from, UnitPoint to) {
    Paint p = {};
    p.kind = Kind::linearGradient;
    p.stops = std::move(stops);
    p.start = {from.x, from.y};
    p.end = {to.x, to.y};
    return p;
  }
  // Evenly spaced colours from `from` to `to`.
  static Paint linear(std::vector<Color> colors, UnitPoint from, UnitPoint to) {
    std::vector<GradientStop> stops = {};
    for (size_t i = 0; i < colors.size(); ++i)
      stops.push_back({colors[i], colors.size() > 1 ? double(i) / double(colors.size() - 1) : 0});
    return linear(std::move(stops), from, to);
  }
  // A gradient between two points of a canvas.
  static Paint linearAt(std::vector<Color> colors, Point from, Point to) {
    Paint p = linear(std::move(colors), UnitPoint{}, UnitPoint{});
    p.start = from;
    p.end = to;
    p.unitSpace = false;
    return p;
  }
  bool isGradient() const { return kind == Kind::linearGradient; }
  friend bool operator==(const Paint&, const Paint&) = default;
};

struct Shadow {
  Color color = Color::black(0.33);
  double radius = 0;
  double x = 0, y = 0;
  friend bool operator==(const Shadow&, const Shadow&) = default;
};

}  // namespace orvek::ui
