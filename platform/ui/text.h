#pragma once

#include <optional>
#include <string>

#include "platform/ui/font.h"
#include "platform/ui/geometry.h"

typedef struct _cairo cairo_t;

namespace orvek::ui {

struct TextLayout {
  std::string text = {};
  Font font = {};
  std::optional<double> width = {};  // wrap (or truncate) at this width; absent: one unbroken line
  int lineLimit = 0;            // 0: as many lines as needed
  HAlign alignment = HAlign::leading;
  friend bool operator==(const TextLayout&, const TextLayout&) = default;
};

// Text measured and drawn with pango, the system font being Inter.
Size measureText(const TextLayout& t);
// Draws the text with its layout box's top-leading corner at `origin`, in the current source.
void showText(cairo_t* cr, const TextLayout& t, Point origin);
std::string uppercased(const std::string& text);

}  // namespace orvek::ui
