#pragma once

#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace orvek::ui {

// A bitmap in premultiplied ARGB, `scale` pixels to the point.
class Bitmap {
 public:
  Bitmap() = default;
  // A bitmap of `width` by `height` pixels drawn by `draw` (on a cairo context in pixels).
  static Bitmap drawn(int width, int height, double scale, const std::function<void(cairo_t*)>& draw);
  // Reads a PNG file; nothing when it cannot be read.
  static std::optional<Bitmap> fromPNG(const std::string& path, double scale = 1);

  explicit operator bool() const { return bool(surface_); }
  int pixelWidth() const;
  int pixelHeight() const;
  double scale() const { return scale_; }
  Size size() const;  // in points
  cairo_surface_t* surface() const { return surface_.get(); }
  // The same pixels with their hue turned by `degrees` (luminance kept); cached per angle.
  Bitmap hueRotated(double degrees) const;

 private:
  std::shared_ptr<cairo_surface_t> surface_;
  double scale_ = 1;
};

// The images that `Image(name)` shows, by name (the app's asset catalogue).
void registerImage(const std::string& name, Bitmap bitmap);
std::optional<Bitmap> imageNamed(const std::string& name);
// Counts the registrations: what was drawn from the images stays true while it is the same.
std::uint64_t imageRegistrations();

}  // namespace orvek::ui
