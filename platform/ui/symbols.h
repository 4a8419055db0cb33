#pragma once

#include <string>
#include <vector>

#include "platform/ui/font.h"
#include "platform/ui/geometry.h"

typedef struct _cairo cairo_t;

namespace orvek::ui {

// Our own vector drawings of the symbol images the editor names. Each is drawn in the current
// cairo source; an unknown name draws a dashed placeholder box.
bool hasSymbol(const std::string& name);
std::vector<std::string> symbolNames();
// The size of a symbol image shown in `font`.
Size symbolSize(const std::string& name, const Font& font);
void paintSymbol(cairo_t* cr, const std::string& name, const Rect& box, FontWeight weight);

}  // namespace orvek::ui
