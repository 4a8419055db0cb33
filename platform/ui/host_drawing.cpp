// Drawing a host's tree: whole frames, the areas a frame of changes touched, PNG files and the
// recorded drawings the queries read.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/ui/host.h"
#include "platform/ui/recycled.h"
#include "platform/ui/render.h"
#include "platform/ui/text.h"

namespace orvek::ui {

// Paints the host's tree onto a cairo context, or turns it into drawing records without painting.
// drawAll() fixes one stacking order for both, so the records of two frames can be compared.
// render() paints a whole frame and keeps its records in frameRecords_, with its size and scale in
// painted_. renderChanges() records the next frame, compares it with that one and repaints the
// areas that differ. The public methods bring the tree up to date first, and drawings() makes
// records of its own when the kept ones are no longer valid.
void Host::paintBackground(cairo_t* cr) {
  cairo_set_source_rgba(cr, background_.red, background_.green, background_.blue, background_.alpha);
  cairo_rectangle(cr, 0, 0, size_.width, size_.height);
  cairo_fill(cr);
}

void Host::drawAll(GraphicsContext& g) {
  drawTree(*tree_, g);
  for (auto& p : presented_) {
    if (p->modal()) {
      // The dimming is recorded under the presentation's own path and comes before its tree, so it
      // darkens what lies below but not the presentation itself.
      g.setOwner("/present/" + p->key);
      g.fill(Path::rectangle({0, 0, size_.width, size_.height}), Color::black(0.4));
    }
    drawTree(*p->tree, g);
  }
  if (tooltipShown_) drawTooltip(g);
}

// Reads hover_ without a check: drawAll() calls this while tooltipShown_ is set, and
// updateTooltip() sets that only when there is a hover.
void Host::drawTooltip(GraphicsContext& g) {
  TextLayout t{hover_->help, Font::system(11), 280.0, 0, HAlign::leading};
  Size text = measureText(t);
  Rect box{hover_->at.x + 12, hover_->at.y + 18, text.width + 12, text.height + 8};
  // In a host 800 wide, a box 112 wide for a pointer at x 750 would span 762 to 874, so it moves
  // to 800 - 2 - 112 = 686.
  if (box.maxX() > size_.width - 2) box.x = std::max(2.0, size_.width - 2 - box.width);
  // At the bottom edge the box flips above the pointer, because merely pushing it up could put it
  // under the pointer.
  if (box.maxY() > size_.height - 2) box.y = std::max(2.0, hover_->at.y - 6 - box.height);
  g.setOwner("/tooltip");
  g.fill(Path::roundedRectangle(box, 4), Color::rgb(0.2, 0.2, 0.23, 0.97));
  g.strokeBorder(Shape::roundedRectangle(4), box, Color::white(0.15), 1);
  t.width = text.width;
  g.drawText(t, Color::white(0.92), {box.x + 6, box.y + 4});
}

void Host::render(cairo_t* cr, double scale) {
  update();
  records_.clear();
  records_.reserve(frameRecords_.size());
  GraphicsContext g(cr, scale, &records_);
  cairo_save(cr);
  cairo_scale(cr, scale, scale);
  if (!paintsOpaquelyFirst(*tree_, Rect{0, 0, size_.width, size_.height})) paintBackground(cr);
  drawAll(g);
  cairo_restore(cr);
  painted_ = std::make_pair(size_, scale);
  // This frame was recorded without a FrameRecording, so places noted earlier do not refer to it;
  // the next renderChanges() must compare all its records.
  recordingsNoted_ = false;
  frameRecords_ = std::move(records_);
  records_.clear();
  recordsValid_ = recordsAreFrame_ = true;
}

namespace {

// The records outside `spans` (sorted, apart), in order.
void outside(const std::vector<DrawRecord>& records, const std::vector<FrameRecording::Span>& spans,
             std::vector<const DrawRecord*>& out) {
  // With ten records and a span beginning at 3 with count 4, this gives records 0 to 2 and 7 to 9.
  // The results point into `records`, which must stay unchanged while they are used.
  size_t i = 0;
  for (const auto& s : spans) {
    for (; i < s.begin && i < records.size(); ++i) out.push_back(&records[i]);
    i = std::max(i, s.begin + s.count);
  }
  for (; i < records.size(); ++i) out.push_back(&records[i]);
}

// Where two frames' drawings differ: the reach of every drawing found in only one of them,
// merged into a few rectangles on whole points within the host's bounds.
void changedAreas(const std::vector<const DrawRecord*>& before, const std::vector<const DrawRecord*>& after, Size size,
                  std::vector<Rect>& merged) {
  Recycled<std::pair<size_t, size_t>> index;  // hash, place in `before`
  for (size_t i = 0; i < before.size(); ++i) index.emplace_back(before[i]->hash(), i);
  std::sort(index.begin(), index.end());
  Recycled<char> matched;
  // A drawing pairs off once: shown twice before and once now, it leaves one unmatched, whose area
  // is repainted.
  matched.resize(before.size(), false);
  Recycled<Rect> areas;
  for (const DrawRecord* r : after) {
    const size_t h = r->hash();
    bool found = false;
    // Place 0 sorts first among equal hashes, so the search lands on the first candidate;
    // drawsLike() then settles hashes that merely collide.
    for (auto it = std::lower_bound(index.begin(), index.end(), std::pair<size_t, size_t>{h, 0});
         it != index.end() && it->first == h && !found; ++it)
      if (!matched[it->second] && before[it->second]->drawsLike(*r)) matched[it->second] = found = true;
    if (!found) areas.push_back(r->reach());
  }
  for (size_t i = 0; i < before.size(); ++i)
    if (!matched[i]) areas.push_back(before[i]->reach());
  Rect bounds{0, 0, size.width, size.height};
  for (Rect a : areas) {
    a = a.intersection(bounds);
    if (a.width <= 0 || a.height <= 0) continue;
    double x0 = std::floor(a.x), y0 = std::floor(a.y);
    a = {x0, y0, std::ceil(a.maxX()) - x0, std::ceil(a.maxY()) - y0};
    // Joins it with every area it meets, until it meets none.
    for (bool grew = true; grew;) {
      grew = false;
      // The search restarts after each join, since the larger rectangle may meet one it had
      // passed.
      for (size_t i = 0; i < merged.size(); ++i)
        if (intersects(merged[i].insetBy(-1, -1), a)) {
          a = a.unionWith(merged[i]);
          merged.erase(merged.begin() + long(i));
          grew = true;
          break;
        }
    }
    merged.push_back(a);
  }
  double area = 0;
  for (const auto& m : merged) area += m.width * m.height;
  // At 800 by 600, more than 288,000 square points of change repaints everything as one area.
  if (merged.size() > 48 || area > 0.6 * size.width * size.height) merged.assign(1, bounds);
}

}  // namespace

const std::vector<Rect>& Host::renderChanges(cairo_t* cr, double scale) {
  update();
  std::vector<Rect>& dirty = changedAreas_;
  dirty.clear();
  if (!painted_ || painted_->first != size_ || painted_->second != scale) {
    render(cr, scale);
    dirty.push_back(Rect{0, 0, size_.width, size_.height});
    return dirty;
  }
  // What did not change moves over from the frame before; the rest is compared.
  std::vector<DrawRecord>& fresh = spareRecords_;
  fresh.clear();
  fresh.reserve(frameRecords_.size());
  {
    FrameRecording recording(fresh, recordingsNoted_ ? &frameRecords_ : nullptr);
    GraphicsContext recorder(nullptr, scale, &fresh);
    drawAll(recorder);
    Recycled<const DrawRecord*> before, after;
    outside(frameRecords_, recording.taken(), before);
    outside(fresh, recording.placed(), after);
    changedAreas(before, after, size_, dirty);
  }
  // Must follow the comparison, which reads both frames. `fresh` is spareRecords_, so the old
  // frame's storage serves the next call.
  std::swap(frameRecords_, fresh);
  recordingsNoted_ = true;
  recordsValid_ = recordsAreFrame_ = true;
  if (dirty.empty()) return dirty;
  cairo_save(cr);
  cairo_scale(cr, scale, scale);
  // A path the caller left on the context would otherwise become part of the clip.
  cairo_new_path(cr);
  for (const auto& r : dirty) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  cairo_clip(cr);
  if (!paintsOpaquelyFirst(*tree_, Rect{0, 0, size_.width, size_.height})) paintBackground(cr);
  GraphicsContext g(cr, scale, nullptr);
  g.setCull(dirty);
  drawAll(g);
  cairo_restore(cr);
  return dirty;
}

bool Host::writePNG(const std::string& path, double scale) {
  update();
  // Rounds up so that a partial last pixel is kept: 100.5 points at scale 1.5 give 151 pixels.
  int w = int(std::ceil(size_.width * scale)), h = int(std::ceil(size_.height * scale));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, w), std::max(1, h));
  cairo_t* cr = cairo_create(surface);
  render(cr, scale);
  cairo_destroy(cr);
  bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

const std::vector<DrawRecord>& Host::drawings() {
  update();
  if (!recordsValid_) {
    records_.clear();
    // Goes into records_, because frameRecords_ must go on describing the last painted frame for
    // renderChanges() to compare with.
    GraphicsContext recorder(nullptr, 1, &records_);
    drawAll(recorder);
    recordsValid_ = true;
    recordsAreFrame_ = false;
  }
  return recordsAreFrame_ ? frameRecords_ : records_;
}

}  // namespace orvek::ui
