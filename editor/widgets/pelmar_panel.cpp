/*
 * Draws the card look: a panel-coloured fill fading to 73 percent at the bottom, and a border that
 * lets touches through to the content.
 */
#include "editor/widgets/pelmar_panel.h"

#include "editor/widgets/palette.h"

using namespace orvek::ui;

Node PelmarPanel::operator()(const Node& content) const {
  Shape shape = Shape::roundedRectangle(cornerRadius, CornerStyle::continuous);
  Paint gradient = Paint::linear({OrvekPalette::panel, OrvekPalette::panel.opacity(0.73)}, UnitPoint::top(), UnitPoint::bottom());
  return content.background(Fill(gradient, shape))
      .overlay(StrokeBorder(shape, OrvekPalette::hairline, 1).allowsHitTesting(false))
      .drawingGroup();
}
