#include "platform/ui/split_raster.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace orvek::ui {

namespace {

// Splitting pays only where the even part is large: each box painted costs about as much as
// copying a few thousand pixels.
constexpr long kLeastEvenPixels = 128 * 128;
// Wide enough that a row of it is copied in a few long runs.
constexpr int kStripWidth = 64;

struct Span {
  int begin = 0, end = 0;
  int width() const { return std::max(0, end - begin); }
  Span meet(Span o) const { return {std::max(begin, o.begin), std::min(end, o.end)}; }
};

const std::uint32_t* rowAt(const unsigned char* data, int stride, int y) {
  return reinterpret_cast<const std::uint32_t*>(data + size_t(y) * size_t(stride));
}

// Each row's run of pixels equal to `value` (or, without one, to the row's middle pixel)
// through the middle column; empty where the middle pixel differs.
std::vector<Span> evenRuns(const unsigned char* data, int stride, int width, int height,
                           std::optional<std::uint32_t> value) {
  std::vector<Span> runs(static_cast<size_t>(height));
  const int mid = width / 2;
  for (int y = 0; y < height; ++y) {
    const auto* row = rowAt(data, stride, y);
    if (value && row[mid] != *value) continue;
    const std::uint32_t v = row[mid];
    int a = mid, b = mid + 1;
    while (a > 0 && row[a - 1] == v) --a;
    while (b < width && row[b] == v) ++b;
    runs[size_t(y)] = {a, b};
  }
  return runs;
}

// From the row `from` (excluded) outward by `step`: the rows and the columns all of them hold
// evenly, the largest such box; `rows` is how many.
Span capOf(const std::vector<Span>& runs, int from, int step, int height, int& rows) {
  Span common{0, 1 << 30}, best{};
  rows = 0;
  int n = 0;
  for (int y = from + step; y >= 0 && y < height; y += step) {
    common = common.meet(runs[size_t(y)]);
    if (common.width() == 0) break;
    ++n;
    if (long(n) * common.width() > long(rows) * best.width()) {
      best = common;
      rows = n;
    }
  }
  return best;
}

}  // namespace

SplitRaster::SplitRaster(std::shared_ptr<cairo_surface_t> surface)
    : surface_(std::move(surface)), whole_(cairo_pattern_create_for_surface(surface_.get()), cairo_pattern_destroy) {
  cairo_surface_t* s = surface_.get();
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  if (!data || w < 3 || h < 3 || cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) return;
  const std::uint32_t value = rowAt(data, stride, h / 2)[w / 2];
  // Pixels all of the middle value, or else rows each of one value (a gradient down a panel).
  bool rowWise = false;
  if (!layOut(data, stride, w, h, value)) {
    rowWise = true;
    if (!layOut(data, stride, w, h, std::nullopt)) return;
  }
  split_ = true;
  if (!rowWise) {
    // A transparent value paints nothing; an opaque one is held without alpha, so that it is
    // painted as a plain fill.
    const unsigned alpha = value >> 24;
    if (alpha == 0) return;
    cairo_surface_t* pixel = cairo_image_surface_create(alpha == 255 ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_surface_flush(pixel);
    *reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(pixel)) = value;
    cairo_surface_mark_dirty(pixel);
    even_.reset(cairo_pattern_create_for_surface(pixel), cairo_pattern_destroy);
    cairo_surface_destroy(pixel);
  } else {
    // A strip of each row's value, repeated across: read from a few kilobytes rather than from
    // the whole raster.
    const int width = std::min(w, kStripWidth);
    cairo_surface_t* strip = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, h);
    cairo_surface_flush(strip);
    unsigned char* out = cairo_image_surface_get_data(strip);
    const int outStride = cairo_image_surface_get_stride(strip);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(out + size_t(y) * size_t(outStride));
      std::fill(row, row + width, rowAt(data, stride, y)[w / 2]);
    }
    cairo_surface_mark_dirty(strip);
    even_.reset(cairo_pattern_create_for_surface(strip), cairo_pattern_destroy);
    cairo_surface_destroy(strip);
  }
  cairo_pattern_set_extend(even_.get(), CAIRO_EXTEND_REPEAT);
}

bool SplitRaster::layOut(const unsigned char* data, int stride, int w, int h, std::optional<std::uint32_t> value) {
  const std::vector<Span> runs = evenRuns(data, stride, w, h, value);
  // The middle box: the middle row's run, over the rows around it that hold it all.
  const Span middle = runs[size_t(h / 2)];
  int top = h / 2, bottom = h / 2 + 1;
  while (top > 0 && runs[size_t(top - 1)].meet(middle).width() == middle.width()) --top;
  while (bottom < h && runs[size_t(bottom)].meet(middle).width() == middle.width()) ++bottom;
  int topRows = 0, bottomRows = 0;
  const Span upper = capOf(runs, top, -1, h, topRows), lower = capOf(runs, bottom - 1, 1, h, bottomRows);
  const long even = long(middle.width()) * (bottom - top) + long(upper.width()) * topRows +
                    long(lower.width()) * bottomRows;
  if (even < kLeastEvenPixels) return false;
  // The even boxes, and the rest of the surface around them, band by band from the top.
  struct Band {
    int y0, y1;
    Span even;
  };
  const Band bands[] = {{0, top - topRows, {}},
                        {top - topRows, top, upper},
                        {top, bottom, middle},
                        {bottom, bottom + bottomRows, lower},
                        {bottom + bottomRows, h, {}}};
  for (const Band& b : bands) {
    if (b.y1 <= b.y0) continue;
    const int rows = b.y1 - b.y0;
    if (b.even.width() == 0) {
      restBoxes_.push_back({0, b.y0, w, rows});
      continue;
    }
    evenBoxes_.push_back({b.even.begin, b.y0, b.even.width(), rows});
    if (b.even.begin > 0) restBoxes_.push_back({0, b.y0, b.even.begin, rows});
    if (b.even.end < w) restBoxes_.push_back({b.even.end, b.y0, w - b.even.end, rows});
  }
  return true;
}

size_t SplitRaster::bytes() const {
  return size_t(cairo_image_surface_get_stride(surface_.get())) * size_t(cairo_image_surface_get_height(surface_.get()));
}

// Paints in device pixels and leaves the matrix as it was; the source stays its own (every
// drawing sets its source first), which spares a saved state.
void SplitRaster::paint(cairo_t* cr, int x, int y) const {
  cairo_matrix_t saved, placed;
  cairo_get_matrix(cr, &saved);
  cairo_identity_matrix(cr);
  cairo_matrix_init_translate(&placed, -x, -y);
  cairo_pattern_set_matrix(whole_.get(), &placed);
  cairo_set_source(cr, whole_.get());
  if (!split_) {
    cairo_paint(cr);
  } else {
    auto fillBoxes = [&](const std::vector<Box>& boxes) {
      cairo_new_path(cr);
      for (const Box& b : boxes) cairo_rectangle(cr, x + b.x, y + b.y, b.width, b.height);
      cairo_fill(cr);
    };
    fillBoxes(restBoxes_);
    if (even_) {
      cairo_pattern_set_matrix(even_.get(), &placed);
      cairo_set_source(cr, even_.get());
      fillBoxes(evenBoxes_);
    }
  }
  cairo_set_matrix(cr, &saved);
}

}  // namespace orvek::ui
