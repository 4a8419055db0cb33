#pragma once

#include "platform/ui/graphics.h"
#include "platform/ui/rnode.h"

namespace orvek::ui {

// Draws a laid-out tree.
void drawTree(RNode& node, GraphicsContext& g);

}  // namespace orvek::ui
