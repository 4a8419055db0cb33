#pragma once

#include "editor/widgets/palette.h"
#include "platform/ui/controls.h"

// The button look: a tinted (selected) or neutral rounded fill behind the label, a border over
// it, a glow when selected with glow, dimmed while pressed; a disabled button's label turns
// tertiary. It adds no padding.
struct PelmarButtonStyle {
  bool selected = false;
  orvek::ui::Color tint = OrvekPalette::accentOrange;
  bool glow = false;

  static constexpr double cornerRadius = 6;
  orvek::ui::Node makeBody(const orvek::ui::Node& label, bool pressed, bool enabled = true) const;
  // The style for `orvek::ui::Button`.
  orvek::ui::ButtonStyleRef style() const;
};
