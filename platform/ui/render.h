#pragma once

#include "platform/ui/graphics.h"
#include "platform/ui/rnode.h"

namespace orvek::ui {

// Draws a laid-out tree.
void drawTree(RNode& node, GraphicsContext& g);
// Whether the first thing `root` paints is an opaque fill over all of `area`, so that what lies
// under the tree there is never seen.
bool paintsOpaquelyFirst(const RNode& root, const Rect& area);

}  // namespace orvek::ui
