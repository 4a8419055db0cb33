#pragma once

#include <string>

#include "platform/ui/node.h"
#include "platform/ui/state.h"

// The 18-segment output meter; `level` segments from the left are lit.
struct OrvekMeter {
  int level = 0;

  static constexpr int segments = 18;
  orvek::ui::Node body(orvek::ui::BuildContext& context) const;
  static double segmentHeight(int i) { return 6 + 0.6 * i; }
  std::string accessibilityValue() const;
};
