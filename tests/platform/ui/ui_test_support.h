#pragma once

#include <cairo.h>

#include <algorithm>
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

// An image surface to draw a host into, compared with another pixel by pixel.
struct Surface {
  cairo_surface_t* s;
  cairo_t* cr;
  Surface(int w, int h) : s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(s)) {}
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  int largestDifference(Surface& other) {
    cairo_surface_flush(s);
    cairo_surface_flush(other.s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s), stride = cairo_image_surface_get_stride(s);
    const unsigned char* a = cairo_image_surface_get_data(s);
    const unsigned char* b = cairo_image_surface_get_data(other.s);
    int most = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * 4; ++x) most = std::max(most, std::abs(int(a[y * stride + x]) - int(b[y * stride + x])));
    return most;
  }
};

// A button showing how often it was tapped, counted in its own view state.
struct Counter {
  std::string id;
  Node body(BuildContext& c) const {
    auto count = c.state<int>("count", 0);
    return Button::titled(std::to_string(count.get()), [count] { count.set(count.get() + 1); }).accessibilityIdentifier(id);
  }
};

}  // namespace orvek::ui::testing
