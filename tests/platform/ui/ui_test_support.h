#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/host.h"

namespace orvek::ui::testing {

// Where tests write their PNG snapshots: $ORVEK_TEST_OUTPUT, else the current directory.
inline std::string outputPath(const std::string& file) {
  const char* dir = std::getenv("ORVEK_TEST_OUTPUT");
  std::filesystem::path base =
      dir && *dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path() / "orvek-test-output";
  std::filesystem::create_directories(base);
  return (base / file).string();
}

inline bool near(double a, double b, double eps = 1e-6) { return a - b < eps && b - a < eps; }

// A button showing how often it was tapped, counted in its own view state.
struct Counter {
  std::string id;
  Node body(BuildContext& c) const {
    auto count = c.state<int>("count", 0);
    return Button::titled(std::to_string(count.get()), [count] { count.set(count.get() + 1); }).accessibilityIdentifier(id);
  }
};

}  // namespace orvek::ui::testing
