/*
 * Wraps cairo image surfaces as bitmaps, derives hue-turned copies, and keeps a table of bitmaps
 * by name. Pixels come from a drawing callback or a PNG file, and copies of a bitmap share one
 * surface. Two static maps hold the named images and the turned copies, and a counter moves with
 * each registration.
 */
#include "platform/ui/image.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

namespace orvek::ui {

namespace {

// The deleter drops cairo's reference with the last owner, so copying a bitmap copies no pixels.
std::shared_ptr<cairo_surface_t> own(cairo_surface_t* s) { return {s, cairo_surface_destroy}; }

std::map<std::string, Bitmap>& library() {
  static std::map<std::string, Bitmap> images;
  return images;
}

// Each entry keeps its source alive, so that its address names it.
std::map<std::pair<const void*, double>, std::pair<Bitmap, Bitmap>>& rotations() {
  // Angles are compared as given: 30 and 390 degrees take two entries although they turn alike.
  static std::map<std::pair<const void*, double>, std::pair<Bitmap, Bitmap>> cache;
  return cache;
}

}  // namespace

Bitmap Bitmap::drawn(int width, int height, double scale, const std::function<void(cairo_t*)>& draw) {
  Bitmap b;
  b.surface_ = own(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, width), std::max(1, height)));
  b.scale_ = scale > 0 ? scale : 1;
  cairo_t* cr = cairo_create(b.surface_.get());
  if (draw) draw(cr);
  cairo_destroy(cr);
  // Pending drawing must reach the pixel memory before hueRotated reads it directly.
  cairo_surface_flush(b.surface_.get());
  return b;
}

std::optional<Bitmap> Bitmap::fromPNG(const std::string& path, double scale) {
  auto s = own(cairo_image_surface_create_from_png(path.c_str()));
  // On failure cairo hands back an error surface rather than null, so only the status tells.
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  Bitmap b;
  b.surface_ = std::move(s);
  b.scale_ = scale > 0 ? scale : 1;
  return b;
}

int Bitmap::pixelWidth() const { return surface_ ? cairo_image_surface_get_width(surface_.get()) : 0; }
int Bitmap::pixelHeight() const { return surface_ ? cairo_image_surface_get_height(surface_.get()) : 0; }
Size Bitmap::size() const { return {pixelWidth() / scale_, pixelHeight() / scale_}; }

Bitmap Bitmap::hueRotated(double degrees) const {
  // Whole turns share the original surface and take no cache entry.
  if (!surface_ || std::fmod(degrees, 360.0) == 0) return *this;
  auto key = std::make_pair(static_cast<const void*>(surface_.get()), degrees);
  auto& cache = rotations();
  if (auto it = cache.find(key); it != cache.end()) return it->second.second;
  int w = pixelWidth(), h = pixelHeight();
  Bitmap out = drawn(w, h, scale_, [&](cairo_t* cr) {
    cairo_set_source_surface(cr, surface_.get(), 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
  });
  // The hue rotation of the filter effects: a rotation about the grey axis in linear terms of
  // the luminance weights, applied to premultiplied components.
  double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  // Each row sums to 1 at any angle, so greys stay put; at 0 degrees the matrix is the identity
  // (0.213 + 0.787 = 1).
  const double m[3][3] = {
      {0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928},
      {0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.140, 0.072 - c * 0.072 - s * 0.283},
      {0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072}};
  cairo_surface_t* surface = out.surface();
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto* px = reinterpret_cast<std::uint32_t*>(data + y * stride + x * 4);
      std::uint32_t v = *px;
      double alpha = double(v >> 24), rgb[3] = {double((v >> 16) & 255), double((v >> 8) & 255), double(v & 255)};
      std::uint32_t outv = v & 0xFF000000u;
      for (int i = 0; i < 3; ++i) {
        double r = m[i][0] * rgb[0] + m[i][1] * rgb[1] + m[i][2] * rgb[2];
        // A premultiplied component may not exceed its alpha, hence that upper limit; the shifts
        // are 16, 8 and 0.
        outv |= std::uint32_t(std::lround(std::clamp(r, 0.0, alpha))) << (16 - 8 * i);
      }
      *px = outv;
    }
  cairo_surface_mark_dirty(surface);
  // The 66th entry empties the cache first; bitmaps already handed out keep their surfaces.
  if (cache.size() > 64) cache.clear();
  cache.emplace(key, std::make_pair(*this, out));
  return out;
}

namespace {

std::uint64_t registrations = 0;

}  // namespace

void registerImage(const std::string& name, Bitmap bitmap) {
  // A name in use is overwritten, and the counter moves even then.
  library()[name] = std::move(bitmap);
  ++registrations;
}

std::uint64_t imageRegistrations() { return registrations; }

std::optional<Bitmap> imageNamed(const std::string& name) {
  auto& images = library();
  if (auto it = images.find(name); it != images.end()) return it->second;
  return std::nullopt;
}

}  // namespace orvek::ui
