#pragma once

#include <string>
#include <vector>

#include "platform/ui/geometry.h"

namespace orvek::ui {

enum class CornerStyle { circular, continuous };

// What a path was made as, so that tests can read a drawn shape back.
struct ShapeInfo {
  enum class Kind { custom, rectangle, roundedRectangle, ellipse, circle, capsule };
  Kind kind = Kind::custom;
  Rect rect;
  double cornerRadius = 0;
  CornerStyle corners = CornerStyle::circular;
  friend bool operator==(const ShapeInfo&, const ShapeInfo&) = default;
};

// A vector path. Angles are in degrees from the positive x axis, growing clockwise on screen
// (y downward). A shape's path holds only what shape it is, and makes its elements the first
// time they are asked for: drawing a cached shape or recording it needs none.
class Path {
 public:
  struct Element {
    enum class Kind { move, line, curve, arc, close };
    Kind kind;
    Point p;             // end point (move, line, curve)
    Point c1, c2;        // control points (curve)
    Point center;        // arc
    double radius = 0;   // arc
    double startAngle = 0, endAngle = 0;  // arc, degrees
    bool clockwise = true;                 // arc
    friend bool operator==(const Element&, const Element&) = default;
  };

  Path& moveTo(Point p);
  Path& lineTo(Point p);
  Path& curveTo(Point c1, Point c2, Point p);
  // An arc around `center`; clockwise arcs run from the smaller to the larger angle on screen.
  Path& addArc(Point center, double radius, double startDeg, double endDeg, bool clockwise = true);
  Path& close();

  static Path rectangle(const Rect& r);
  static Path roundedRectangle(const Rect& r, double radius, CornerStyle style = CornerStyle::continuous);
  static Path ellipse(const Rect& r);
  // The circle inscribed in the square centred in `r`.
  static Path circle(const Rect& r);
  static Path capsule(const Rect& r, CornerStyle style = CornerStyle::continuous);
  static Path line(Point from, Point to);

  const std::vector<Element>& elements() const;
  // The elements into `out` (its storage reused), without keeping a shape's outline.
  void elementsInto(std::vector<Element>& out) const;
  const ShapeInfo& shape() const { return shape_; }
  bool empty() const { return shape_.kind == ShapeInfo::Kind::custom && elements_.empty(); }
  Rect bounds() const;
  Path translated(Point by) const;
  // Shapes' paths are alike when their shapes are.
  friend bool operator==(const Path& a, const Path& b);

 private:
  static Path ofShape(const ShapeInfo& shape);
  // Adds the elements of `shape`'s outline to `p`.
  static void outline(Path& p, const ShapeInfo& shape);

  mutable std::vector<Element> elements_;  // a shape's: empty until asked for
  ShapeInfo shape_;
};

// A shape resolves to a path in a rectangle; used by shape nodes, clips and hit areas.
struct Shape {
  ShapeInfo::Kind kind = ShapeInfo::Kind::rectangle;
  double cornerRadius = 0;
  CornerStyle corners = CornerStyle::continuous;

  Path path(const Rect& r) const;
  static Shape rectangle() { return {}; }
  static Shape roundedRectangle(double radius, CornerStyle style = CornerStyle::continuous) {
    return {ShapeInfo::Kind::roundedRectangle, radius, style};
  }
  static Shape circle() { return {ShapeInfo::Kind::circle, 0, CornerStyle::circular}; }
  static Shape ellipse() { return {ShapeInfo::Kind::ellipse, 0, CornerStyle::circular}; }
  static Shape capsule(CornerStyle style = CornerStyle::continuous) { return {ShapeInfo::Kind::capsule, 0, style}; }
  friend bool operator==(const Shape&, const Shape&) = default;
};

}  // namespace orvek::ui
