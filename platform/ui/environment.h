#pragma once

#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/geometry.h"

namespace orvek::ui {

// Values handed down the tree: the default font, foreground and tint, and whether controls
// take input.
struct Environment {
  Font font = Font::body();
  Paint foreground = Color::white(0.9);
  Color tint = Color::rgb(0.04, 0.52, 1.0);
  bool enabled = true;
  int lineLimit = 0;
  bool uppercase = false;
  HAlign textAlignment = HAlign::leading;
  double hueRotation = 0;  // degrees, for images
};

}  // namespace orvek::ui
