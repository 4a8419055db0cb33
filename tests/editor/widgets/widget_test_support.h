/*
 * Gives widget tests a common look, picture output and a filter for drawing records.
 */
#pragma once

#include <string>
#include <vector>

#include "editor/widgets/palette.h"
#include "platform/ui/host.h"
#include "platform/ui/ui_test_support.h"

namespace widgets_testing {

using namespace orvek::ui;

// A host on the editor's background, with the editor's default text colour.
inline void prepare(Host& host) {
  // Call this before reading drawings that depend on inherited text colour, font or tint.
  host.setBackground(OrvekPalette::background);
  Environment env;
  env.foreground = OrvekPalette::textPrimary;
  env.font = Font::system(12, FontWeight::medium);
  env.tint = OrvekPalette::accentOrange;
  host.setEnvironment(env);
}

inline void snapshot(Host& host, const std::string& name) {
  // A failed write is reported but lets the rest of the test go on.
  EXPECT_TRUE(host.writePNG(orvek::ui::testing::outputPath(name + ".png")));
}

// Returns copies in drawing order, so index 0 is the earliest matching record.
inline std::vector<DrawRecord> only(const std::vector<DrawRecord>& all, DrawRecord::Op op) {
  std::vector<DrawRecord> out;
  for (const auto& r : all)
    if (r.op == op) out.push_back(r);
  return out;
}

}  // namespace widgets_testing
