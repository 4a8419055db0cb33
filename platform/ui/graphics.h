#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/path.h"
#include "platform/ui/recycled.h"
#include "platform/ui/text.h"

typedef struct _cairo cairo_t;

namespace orvek::ui {

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };

struct StrokeStyle {
  double lineWidth = 1;
  LineCap cap = LineCap::butt;
  LineJoin join = LineJoin::miter;
  double miterLimit = 10;
  friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

// How far a shadow reaches beyond what casts it.
double shadowReach(const std::optional<Shadow>& shadow);
bool intersects(const Rect& a, const Rect& b);

// One drawing operation as it was drawn, in the host's coordinates (points), for tests.
struct DrawRecord {
  enum class Op { fill, stroke, text, symbol, image };
  Op op = Op::fill;
  Path path = {};                    // fill, stroke
  Paint paint = {};                  // colour or gradient; gradient end points resolved to points
  StrokeStyle stroke = {};           // stroke
  double opacity = 1;           // product of the group opacities around it
  std::optional<Shadow> shadow = {}; // the shadow cast by it, if any
  std::string text = {};             // text as shown, or the symbol or image name
  double hueRotation = 0;            // image, degrees
  Font font = {};                    // text, symbol
  Rect bounds = {};
  std::optional<Rect> clip = {};     // the clip it was drawn in, in the host's coordinates
  std::shared_ptr<const std::string> owner = {};  // path of the node that drew it

  // The pixels it may touch: its bounds grown by its stroke, shadow and antialiasing, within
  // its clip.
  Rect reach() const;
  // The same drawing, whoever drew it.
  bool drawsLike(const DrawRecord& other) const;
  // Agrees for drawings that draw alike.
  size_t hash() const;
  // The same drawing moved by (dx, dy).
  DrawRecord offsetBy(double dx, double dy) const;
};

// What a context's drawings take from where they are drawn: the same drawings recorded in the
// same state record alike.
struct DrawState {
  Point translation;
  double opacity = 1;
  std::optional<Rect> clip;
  std::optional<Shadow> shadow, groupShadow;
  friend bool operator==(const DrawState&, const DrawState&) = default;
};

// Draws with cairo and records what it draws. Canvases get one, translated to their origin.
// Without a cairo context it only records. With a cull region it paints only what meets it.
class GraphicsContext {
 public:
  GraphicsContext(cairo_t* cr, double scale, std::vector<DrawRecord>* records);

  bool painting() const { return cr_ != nullptr; }
  // Paints only drawings that meet these rectangles (host coordinates); empty: everything.
  void setCull(const std::vector<Rect>& region) { cull_.assign(region.begin(), region.end()); }
  // Whether a drawing within `r` (current coordinates) would be painted.
  bool visible(const Rect& r) const;
  bool culling() const { return !cull_.empty(); }
  // Whether a cull region is set and `hostRect` misses it.
  bool culledAway(const Rect& hostRect) const;
  // The drawings recorded so far, where this context keeps them; else null.
  const std::vector<DrawRecord>* keptRecords() const { return recordsWanted() ? records_ : nullptr; }
  // Where the drawings recorded between the two calls reach (nested: an inner span's reach is
  // part of the outer one's); none when they drew nothing.
  void beginReach() { reaches_.emplace_back(); }
  std::optional<Rect> endReach();
  DrawState state() const { return {translation_, opacity_, clip_, shadow_, groupShadow_}; }
  // Records drawings recorded before, in this context's state: moves `count` of them from
  // `from` at `begin`; `reach` is where they reach.
  void takeRecords(std::vector<DrawRecord>& from, size_t begin, size_t count, const std::optional<Rect>& reach);

  void fill(const Path& path, const Paint& paint);
  void stroke(const Path& path, const Paint& paint, const StrokeStyle& style);
  // Strokes `shape` inside the edge of `rect`: recorded as the stroke of the shape inset by
  // half the width, painted as the ring between the two outlines (far cheaper to rasterise).
  void strokeBorder(const Shape& shape, const Rect& rect, const Paint& paint, double lineWidth);
  void drawText(const std::string& text, const Font& font, const Paint& paint, Point origin);
  // Draws laid-out text with its box's top-leading corner at `origin`.
  void drawText(const TextLayout& t, const Paint& paint, Point origin);
  void drawSymbol(const std::string& name, const Font& font, const Paint& paint, const Rect& box);
  // Draws the named image stretched over `box`, its hue turned by `hueDegrees`.
  void drawImage(const std::string& name, const Rect& box, double hueDegrees);

  // A shadow cast by every fill and stroke drawn while it is set (canvas drawing).
  void setShadow(std::optional<Shadow> shadow) { shadow_ = shadow; }
  void translate(double dx, double dy);
  Point translation() const { return translation_; }
  void save();
  void restore();
  void clip(const Path& path);

  // Draws `content` into an opacity group bounded by `bounds` (current coordinates).
  void withOpacity(double opacity, const Rect& bounds, const std::function<void()>& content);
  // Draws `content` into an opacity group.
  void withOpacity(double opacity, const std::function<void()>& content);
  // Casts `shadow` of whatever `content` draws inside `bounds`, then draws `content`; the
  // records drawn inside carry the shadow.
  void withShadow(const Shadow& shadow, const Rect& bounds, const std::function<void()>& content);
  // Draws `content` as it would be drawn, painting its pixels from a cache of rasterised
  // drawings: the same drawings at the same scale and sub-pixel position are painted once and
  // then copied. For content that is costly to rasterise (shadows, canvases, symbols). Content
  // whose likely bounds (current coordinates) are culled is drawn as it is, each drawing
  // painting only where it is seen.
  void drawCached(const Rect& likelyBounds, const std::function<void()>& content);
  // The same for a drawing group, which may be as large as the window; in a frame of changes
  // (culled) it is drawn as it is, where it is seen, not rasterised whole.
  void drawGroup(const Rect& likelyBounds, const std::function<void()>& content);

  void setOwner(std::shared_ptr<const std::string> owner) { owner_ = std::move(owner); }
  void setOwner(std::string owner) { owner_ = std::make_shared<const std::string>(std::move(owner)); }
  cairo_t* cairo() const { return cr_; }
  double scale() const { return scale_; }

 private:
  void drawPicture(const Rect& likelyBounds, const std::function<void()>& content, bool group);
  bool recordsWanted() const { return recording_ && records_; }
  void record(DrawRecord r);
  void applyPaint(const Paint& paint, const Rect& bounds);
  void traceOnCairo(const Path& path, bool append = false);
  // Paints `shape` filling `rect` (or the ring `ring` wide inside its edge) from the cache of
  // small shapes; false where the cache does not serve (shadows, custom paths, large shapes).
  bool paintCachedShape(const Shape& shape, const Rect& rect, const Paint& paint, double ring);
  void castShadow(const Shadow& shadow, const Rect& bounds, const std::function<void()>& content);
  // Runs `content` painting into `target` (or only recording, without one), with no cull region
  // and, unless `record`, without recording.
  void drawInto(cairo_t* target, bool record, const std::function<void()>& content);

  cairo_t* cr_;
  double scale_;
  std::vector<DrawRecord>* records_;
  bool recording_ = true;
  double opacity_ = 1;
  Point translation_ = {};
  Recycled<Point> savedTranslations_;
  std::optional<Rect> clip_ = {};
  Recycled<std::optional<Rect>> savedClips_;
  Recycled<Rect> cull_;
  std::optional<Shadow> shadow_ = {};
  std::optional<Shadow> groupShadow_ = {};
  std::shared_ptr<const std::string> owner_ = {};
  Recycled<std::optional<Rect>> reaches_;
};

}  // namespace orvek::ui
