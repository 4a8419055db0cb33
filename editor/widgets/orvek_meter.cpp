/*
 * Draws a level as a row of bars growing from 6 to 16.2 points, and describes it in words for
 * accessibility.
 */
#include "editor/widgets/orvek_meter.h"

#include <algorithm>
#include <vector>

#include "editor/widgets/palette.h"

using namespace orvek::ui;

std::string OrvekMeter::accessibilityValue() const {
  int lit = std::clamp(level, 0, segments);
  return lit == 0 ? "Silent" : std::to_string(lit) + " of 18";
}

Node OrvekMeter::body(BuildContext&) const {
  std::vector<Node> row;
  row.reserve(size_t(segments));
  for (int i = 0; i < segments; ++i) {
    // Needs no clamp: level -3 lights nothing and 40 lights all. The last five segments, from
    // index 13, are lit more faintly.
    Color color = i < level ? OrvekPalette::accentOrange.opacity(i < 13 ? 0.93 : 0.75) : OrvekPalette::controlBase;
    row.push_back(Fill(color, Shape::roundedRectangle(0.5, CornerStyle::continuous)).frame(3, segmentHeight(i)));
  }
  return HStack(std::move(row), 2, VAlign::bottom)
      .frame(std::nullopt, 20)
      .accessibilityElement(AccessibilityChildren::ignore)
      .accessibilityLabel("Output level")
      .accessibilityValue(accessibilityValue());
}
