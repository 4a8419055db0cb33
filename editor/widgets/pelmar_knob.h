#pragma once

#include <functional>
#include <string>

#include "editor/widgets/palette.h"
#include "platform/ui/graphics.h"
#include "platform/ui/node.h"
#include "platform/ui/state.h"

// A closed range of doubles, lower below upper.
struct ClosedRange {
  double lower = 0;
  double upper = 1;
  double span() const { return upper - lower; }
  double clamp(double v) const { return v < lower ? lower : v > upper ? upper : v; }
  friend bool operator==(const ClosedRange&, const ClosedRange&) = default;
};

// A rotary knob. It never changes `value` itself: every change is reported through `onChange`
// and the owner builds the knob again with the new value. While a drag runs, the knob keeps
// the value the drag began at (its `start` view state).
struct PelmarKnob {
  std::string title;
  std::string valueText;
  double value = 0;
  ClosedRange range;
  double reset = 0;
  orvek::ui::Color tint = OrvekPalette::accentOrange;
  double size = 40;
  bool isInline = false;  // one row instead of a column
  std::function<void(double)> onChange;

  orvek::ui::Node body(orvek::ui::BuildContext& context) const;

  // 150 points of horizontal minus vertical movement span the whole range.
  static constexpr double dragSpan = 150;
  static double dragValue(double start, const ClosedRange& range, orvek::ui::Point translation);
  double resetValue() const { return range.clamp(reset); }
  double incremented() const { return range.clamp(value + range.span() / 20); }
  double decremented() const { return range.clamp(value - range.span() / 20); }
  std::string accessibilityValue() const;
  std::string helpText() const { return title + ". Drag to adjust. Double-click to reset."; }

  // The dial's geometry for a `w` by `h` canvas.
  struct Dial {
    double norm;
    double lineWidth;
    orvek::ui::Point center;
    double radius;
    double endAngle;      // degrees, clockwise from the positive x axis
    bool showsValueArc;
  };
  static Dial dial(double value, const ClosedRange& range, double w, double h);
  static void drawDial(orvek::ui::GraphicsContext& g, orvek::ui::Size size, double value, const ClosedRange& range,
                       orvek::ui::Color tint);
};
