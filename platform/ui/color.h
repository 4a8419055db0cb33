#pragma once

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "platform/ui/block_lists.h"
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
// paints often). A few stops are held in a block of the block lists, so that views built again
// each frame make their gradients without the heap.
class GradientStops {
 public:
  GradientStops() = default;
  GradientStops(const std::vector<GradientStop>& stops)  // NOLINT: stops are a gradient's stops
      : GradientStops(std::span<const GradientStop>(stops)) {}
  GradientStops(std::initializer_list<GradientStop> stops)
      : GradientStops(std::span<const GradientStop>(stops.begin(), stops.size())) {}
  explicit GradientStops(std::span<const GradientStop> stops) {
    if (stops.empty()) return;
    auto held = recycledShared<Held>();
    if (stops.size() > Held::kFew) held->many.assign(stops.begin(), stops.end());
    else std::copy(stops.begin(), stops.end(), held->few.begin());
    held->count = stops.size();
    stops_ = std::move(held);
  }
  // The colours spread evenly from the start (0) to the end (1).
  static GradientStops evenly(std::span<const Color> colors) {
    GradientStops made;
    if (colors.empty()) return made;
    auto held = recycledShared<Held>();
    if (colors.size() > Held::kFew) held->many.resize(colors.size());
    held->count = colors.size();
    GradientStop* stop = held->data();
    for (size_t i = 0; i < colors.size(); ++i)
      stop[i] = {colors[i], colors.size() > 1 ? double(i) / double(colors.size() - 1) : 0};
    made.stops_ = std::move(held);
    return made;
  }

  const GradientStop* begin() const { return stops_ ? stops_->data() : nullptr; }
  const GradientStop* end() const { return begin() + size(); }
  size_t size() const { return stops_ ? stops_->count : 0; }
  bool empty() const { return size() == 0; }
  const GradientStop& operator[](size_t i) const { return begin()[i]; }
  const GradientStop& front() const { return begin()[0]; }
  const GradientStop& back() const { return begin()[size() - 1]; }
  friend bool operator==(const GradientStops& a, const GradientStops& b) {
    return a.stops_ == b.stops_ || std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  struct Held {
    static constexpr size_t kFew = 4;
    std::array<GradientStop, kFew> few = {};
    std::vector<GradientStop> many = {};  // more than a few
    size_t count = 0;
    GradientStop* data() { return count > kFew ? many.data() : few.data(); }
    const GradientStop* data() const { return count > kFew ? many.data() : few.data(); }
  };
  std::shared_ptr<const Held> stops_;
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
  static Paint linear(GradientStops stops, UnitPoint from, UnitPoint to) {
    Paint p = {};
    p.kind = Kind::linearGradient;
    p.stops = std::move(stops);
    p.start = {from.x, from.y};
    p.end = {to.x, to.y};
    return p;
  }
  // Evenly spaced colours from `from` to `to`.
  static Paint linear(const std::vector<Color>& colors, UnitPoint from, UnitPoint to) {
    return linear(std::span<const Color>(colors), from, to);
  }
  static Paint linear(std::initializer_list<Color> colors, UnitPoint from, UnitPoint to) {
    return linear(std::span<const Color>(colors.begin(), colors.size()), from, to);
  }
  static Paint linear(std::span<const Color> colors, UnitPoint from, UnitPoint to) {
    return linear(GradientStops::evenly(colors), from, to);
  }
  // A gradient between two points of a canvas.
  static Paint linearAt(std::vector<Color> colors, Point from, Point to) {
    Paint p = linear(colors, UnitPoint{}, UnitPoint{});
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
