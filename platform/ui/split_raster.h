#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <memory>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace orvek::ui {

// A rasterised shape (an ARGB image surface) that paints for less than a copy of it whole:
// the large boxes inside it whose pixels all hold the value at its middle (a solid shape's
// inside, a ring's empty middle) are painted as that value, or not at all where it is
// transparent; boxes whose rows each hold one value (a gradient down a panel) are painted from
// a narrow strip of those rows; only the rest is copied. The pixels are those a copy of the
// whole surface gives.
class SplitRaster {
 public:
  explicit SplitRaster(std::shared_ptr<cairo_surface_t> surface);

  // Paints it over what `cr` holds, its first pixel at (x, y) device pixels: what
  // cairo_paint of the surface placed there paints, within the clip.
  void paint(cairo_t* cr, int x, int y) const;
  size_t bytes() const;

 private:
  struct Box {
    int x = 0, y = 0, width = 0, height = 0;
  };
  // Finds the even boxes, of pixels all `value` or (without one) rows each of one value; false
  // where they are too small to pay.
  bool layOut(const unsigned char* data, int stride, int width, int height, std::optional<std::uint32_t> value);
  std::shared_ptr<cairo_surface_t> surface_;
  std::shared_ptr<cairo_pattern_t> whole_;  // the surface, placed by its matrix
  std::shared_ptr<cairo_pattern_t> even_;   // the even value or rows, repeated; none where clear
  std::vector<Box> evenBoxes_, restBoxes_;  // empty: painted whole
  bool split_ = false;
};

}  // namespace orvek::ui
