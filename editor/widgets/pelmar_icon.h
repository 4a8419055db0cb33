#pragma once

#include <functional>
#include <string>

#include "editor/widgets/palette.h"
#include "platform/ui/state.h"
#include "platform/ui/node.h"

// An icon button: a symbol in a `width` by `height` frame, drawn in PelmarButtonStyle with
// `active` as its selected flag; `title` is its accessibility label and help text.
struct PelmarIcon {
  std::string symbol;
  std::string title;
  bool active = false;
  orvek::ui::Color tint = OrvekPalette::accentOrange;
  bool glow = false;
  double width = 38;
  double height = 34;
  std::function<void()> action;

  orvek::ui::Node body(orvek::ui::BuildContext& context) const;
};
