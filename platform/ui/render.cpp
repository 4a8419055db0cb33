/*
 * Turns a laid-out node tree into calls on a graphics context, either painting at once or adding
 * to a list of draw records. Each subtree enters through `drawTree`, which skips it, takes its
 * records over from the frame before, or calls `drawNode`; that draws the node's own content and
 * comes back to `drawTree` for its kids. What makes records reusable is kept on the nodes and in
 * the innermost open `FrameRecording`, found through a thread-local pointer. A recording therefore
 * has to be open before the tree is drawn.
 */
#include "platform/ui/render.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "platform/ui/text.h"

namespace orvek::ui {

namespace {

// Covers the node and all its descendants, including kids that reach outside their parent's frame.
// Clips are not considered, so the result can be larger than what is seen.
Rect contentBounds(RNode& n) {
  Rect r = n.frame;
  for (auto& k : n.kids) r = r.unionWith(contentBounds(*k));
  return r;
}

// The paths that own drawings, one of each: a node built again in the place of one let go
// shares its path with the drawings recorded before rather than making it again. Paths no
// drawing holds any more are let go once the table has doubled.
struct OwnerPaths {
  // Each key is a view into the string its own entry holds, so key and value must be added and
  // erased together.
  std::unordered_map<std::string_view, std::shared_ptr<const std::string>> byPath;
  size_t sweepAt = 1024;

  const std::shared_ptr<const std::string>& of(const std::string& path) {
    if (auto it = byPath.find(path); it != byPath.end()) return it->second;
    if (byPath.size() >= sweepAt) {
      std::erase_if(byPath, [](const auto& entry) { return entry.second.use_count() == 1; });
      // If 700 of 1024 paths survive, the next sweep comes at 1400; if 100 survive, at 1024 again.
      sweepAt = std::max<size_t>(1024, byPath.size() * 2);
    }
    auto shared = std::make_shared<const std::string>(path);
    return byPath.emplace(*shared, shared).first->second;
  }
};

// Once set, `sharedPath` is not compared with `path` again, so whoever changes a node's `path`
// must also reset it.
const std::shared_ptr<const std::string>& ownerPath(RNode& n) {
  static OwnerPaths paths;
  if (!n.sharedPath) n.sharedPath = paths.of(n.path);
  return n.sharedPath;
}

void drawKids(RNode& n, GraphicsContext& g) {
  for (auto& k : n.kids) drawTree(*k, g);
}

void drawNode(RNode& n, GraphicsContext& g);

}  // namespace

namespace {
thread_local FrameRecording* recording = nullptr;
}  // namespace

FrameRecording::FrameRecording(std::vector<DrawRecord>& records, std::vector<DrawRecord>* previous)
    : records_(&records), previous_(previous), outer_(recording) {
  recording = this;
}

// Recordings nest like scopes: they must end in the reverse order of opening, on the same thread,
// or `recording` would point at one already gone.
FrameRecording::~FrameRecording() { recording = outer_; }

void drawTree(RNode& n, GraphicsContext& g) {
  // A subtree whose drawings all lie outside the cull region paints nothing there.
  const std::vector<DrawRecord>* records = g.keptRecords();
  if (g.painting() && g.culling() && !records && n.reachKnown && (!n.drawnReach || g.culledAway(*n.drawnReach)))
    return;
  if (!records) return drawNode(n, g);
  // Positions are noted only when the context adds to the very list the recording was opened on.
  // Otherwise just the reach is measured, and the node's earlier positions and `redraw` stay as
  // they were.
  FrameRecording* f = recording && records == recording->records_ && !g.painting() ? recording : nullptr;
  if (!f) {
    g.beginReach();
    drawNode(n, g);
    n.drawnReach = g.endReach();
    n.reachKnown = true;
    return;
  }
  const bool known = f->parentRecorded_ && n.recorded;
  // `recordsFrom` counts from the parent's first record. With a parent that began at 40 and an
  // offset of 5, the old records start at 45; without `known`, this sum means nothing and is not
  // used.
  const size_t from = f->parentFrom_ + n.recordsFrom, at = records->size();
  const DrawState state = g.state();
  if (f->previous_ && known && !n.redraw && n.drawnIn == state && from + n.recordsCount <= f->previous_->size()) {
    g.takeRecords(*f->previous_, from, n.recordsCount, n.drawnReach);
    f->taken_.push_back({from, n.recordsCount});
    f->placed_.push_back({at, n.recordsCount});
    // Only this node's offset is rewritten. Its descendants' offsets count from their own parents,
    // and the block moved as a whole, so they still hold.
    n.recordsFrom = at - f->parentAt_;
    return;
  }
  // Drawing the kids needs these fields to describe this node; they are put back afterwards so
  // that its siblings count from the shared parent again.
  const size_t parentFrom = f->parentFrom_, parentAt = f->parentAt_;
  const bool parentRecorded = f->parentRecorded_;
  f->parentFrom_ = from;
  f->parentAt_ = at;
  f->parentRecorded_ = known;
  g.beginReach();
  drawNode(n, g);
  n.drawnReach = g.endReach();
  n.reachKnown = true;
  f->parentFrom_ = parentFrom;
  f->parentAt_ = parentAt;
  f->parentRecorded_ = parentRecorded;
  n.recordsFrom = at - parentAt;
  n.recordsCount = records->size() - at;
  n.drawnIn = state;
  n.recorded = true;
  n.redraw = false;
}

// Follows only the chain of nodes painted first, and answers false whenever that chain does not
// settle the question, so false does not mean that `area` stays visible.
bool paintsOpaquelyFirst(const RNode& root, const Rect& area) {
  const RNode* n = &root;
  for (;;) {
    const NodeData& d = *n->data;
    switch (d.kind) {
      case NodeKind::shape:
        return d.fill && !d.fill->isGradient() && d.fill->color.alpha >= 1 &&
               d.shape.kind == ShapeInfo::Kind::rectangle && n->frame.x <= area.x && n->frame.y <= area.y &&
               n->frame.maxX() >= area.maxX() && n->frame.maxY() >= area.maxY();
      case NodeKind::layer:
        // Picks the kid that `drawNode` draws first for a layer; the two orders must change
        // together.
        n = d.overlayLayer ? n->kids[0].get() : n->kids[1].get();
        continue;
      case NodeKind::opacity:
        if (d.amount < 1) return false;
        break;
      case NodeKind::text: case NodeKind::symbol: case NodeKind::image: case NodeKind::canvas:
      case NodeKind::divider: case NodeKind::shadow: case NodeKind::clip: case NodeKind::scroll:
        return false;
      default: break;
    }
    // An empty first kid ends the search, even if a later sibling would cover `area`.
    if (n->kids.empty()) return false;
    n = n->kids[0].get();
  }
}

namespace {

void drawNode(RNode& n, GraphicsContext& g) {
  const NodeData& d = *n.data;
  g.setOwner(ownerPath(n));
  switch (d.kind) {
    case NodeKind::text: {
      TextLayout t;
      t.text = n.env.uppercase ? uppercased(d.text) : d.text;
      t.font = d.ownFont.value_or(n.env.font);
      t.lineLimit = n.env.lineLimit;
      t.alignment = n.env.textAlignment;
      t.width = n.frame.width;
      g.drawText(t, n.env.foreground, n.frame.origin());
      return;
    }
    // The cached drawings capture no more than the function's own storage holds.
    case NodeKind::symbol:
      g.drawCached(n.frame.insetBy(-4, -4), [&n, &g] {
        g.drawSymbol(n.data->text, n.data->ownFont.value_or(n.env.font), n.env.foreground, n.frame);
      });
      return;
    case NodeKind::image:
      g.drawImage(d.text, n.frame, n.env.hueRotation);
      return;
    case NodeKind::shape: {
      if (d.fill) g.fill(d.shape.path(n.frame), *d.fill);
      if (d.stroke) {
        double lw = d.stroke->lineWidth;
        if (d.stroke->inside) g.strokeBorder(d.shape, n.frame, d.stroke->paint, lw);
        else g.stroke(d.shape.path(n.frame), d.stroke->paint, StrokeStyle{lw});
      }
      return;
    }
    case NodeKind::canvas:
      if (d.draw) {
        // The callback draws with (0, 0) at the frame's corner. Clearing the shadow on both sides
        // keeps an earlier one out of its drawing and its own from lasting beyond it.
        g.drawCached(n.frame.insetBy(-4, -4), [&n, &g] {
          g.save();
          g.translate(n.frame.x, n.frame.y);
          g.setShadow(std::nullopt);
          n.data->draw(g, n.frame.size());
          g.setShadow(std::nullopt);
          g.restore();
        });
      }
      return;
    case NodeKind::divider:
      g.fill(Path::rectangle(n.frame), Color::white(0.1));
      return;
    case NodeKind::layer:
      if (d.overlayLayer) {
        drawTree(*n.kids[0], g);
        drawTree(*n.kids[1], g);
      } else {
        drawTree(*n.kids[1], g);
        drawTree(*n.kids[0], g);
      }
      return;
    case NodeKind::opacity:
      if (d.drawingGroup) {
        // Culled, a group is drawn as it is, where it is seen: its bounds do not matter.
        g.drawGroup(n.frame, [&] { drawKids(n, g); });
        return;
      }
      // A group only where it changes pixels, bounded by what it holds (and its shadows).
      if (d.amount >= 1 || !g.painting()) g.withOpacity(d.amount, [&] { drawKids(n, g); });
      else g.withOpacity(d.amount, contentBounds(n).insetBy(-24, -24), [&] { drawKids(n, g); });
      return;
    case NodeKind::shadow: {
      Rect bounds = contentBounds(n);
      double reach = shadowReach(d.shadowStyle) + 4;
      auto shadowed = [&] { g.withShadow(d.shadowStyle, bounds, [&] { drawKids(n, g); }); };
      // The box must hold the shadow too: a `reach` of 16 turns 100 by 40 into 132 by 72.
      // `std::ref` passes only a reference to the local `shadowed`, which must not be called after
      // this case returns.
      g.drawCached(bounds.insetBy(-reach, -reach), std::ref(shadowed));
      return;
    }
    case NodeKind::clip:
      g.save();
      g.clip(d.shape.path(n.frame));
      drawKids(n, g);
      g.restore();
      return;
    case NodeKind::scroll: {
      g.save();
      g.clip(Path::rectangle(n.frame));
      drawKids(n, g);
      g.restore();
      bool vertical = d.axis == Axis::vertical;
      double content = vertical ? n.contentSize.height : n.contentSize.width;
      double visible = vertical ? n.frame.height : n.frame.width;
      // The half-point margin ignores rounding differences and also keeps the division by `content
      // - visible` below away from zero.
      if (d.showsIndicators && content > visible + 0.5 && content > 0) {
        double length = std::max(20.0, visible * visible / content);
        // With 200 visible of 800, the bar is 50 long; scrolled by 300 of the possible 600, it
        // sits 75 along the remaining 150.
        double offset = (vertical ? n.scrollOffset.y : n.scrollOffset.x) / (content - visible) * (visible - length);
        Rect bar = vertical ? Rect{n.frame.maxX() - 5, n.frame.y + offset, 3, length}
                            : Rect{n.frame.x + offset, n.frame.maxY() - 5, length, 3};
        // The kids set themselves as owner while drawing, so the bar has to be claimed for the
        // scroll node again.
        g.setOwner(ownerPath(n));
        g.fill(Path::capsule(bar), Color::white(0.3));
      }
      return;
    }
    default:
      drawKids(n, g);
      return;
  }
}

}  // namespace

}  // namespace orvek::ui
