#include "platform/ui/host.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>
#include <stdexcept>
#include <utility>

#include "platform/ui/presentation_views.h"
#include "platform/ui/render.h"
#include "platform/ui/text.h"
#include "platform/ui/tree.h"

namespace orvek::ui {

Presented::Presented() = default;
Presented::~Presented() = default;

bool Presented::modal() const {
  return request.kind != PresentationRequest::Kind::popover && request.kind != PresentationRequest::Kind::menu;
}

Host::Host(Node root, Size size)
    : root_(std::move(root)),
      size_(size),
      invalidator_(std::make_shared<Invalidator>()),
      store_(invalidator_),
      builder_(std::make_unique<Builder>(store_, kept_)) {
  const char* home = std::getenv("HOME");
  fileDialogDirectory_ = home && *home ? home : std::filesystem::current_path().string();
}

Host::~Host() = default;

void Host::setRoot(Node root) {
  root_ = std::move(root);
  invalidate();
}

void Host::setSize(Size size) {
  if (size == size_) return;
  size_ = size;
  invalidate();
}

void Host::setEnvironment(Environment env) {
  env_ = std::move(env);
  invalidate();
}

void Host::invalidate() { invalidator_->invalidate(); }

void Host::setOnInvalidate(std::function<void()> callback) { invalidator_->onInvalidate = std::move(callback); }

bool Host::needsUpdate() const { return invalidator_->dirty; }

unsigned Host::viewBodyCount() const { return builder_->bodies(); }

void Host::update() {
  if (updating_) return;
  updating_ = true;
  for (int round = 0; round < 16 && invalidator_->dirty; ++round) {
    const bool whole = invalidator_->whole || !tree_;
    std::vector<std::string> views = std::exchange(invalidator_->views, {});
    invalidator_->dirty = invalidator_->whole = false;
    if (!whole && views.empty()) relayout();
    else if (whole || !rebuildViews(std::move(views))) rebuild();
    runLifecycle();
  }
  updating_ = false;
}

void Host::keepScrollOffsets(RNode& tree) {
  visit(tree, [&](RNode& n) {
    if (n.kind() == NodeKind::scroll) scrollOffsets_[n.path] = n.scrollOffset;
  });
}

void Host::restoreScrollOffsets(RNode& tree) {
  visit(tree, [&](RNode& n) {
    if (n.kind() == NodeKind::scroll)
      if (auto it = scrollOffsets_.find(n.path); it != scrollOffsets_.end()) n.scrollOffset = it->second;
  });
}

void Host::rebuild() {
  store_.beginBuild();
  auto previousKept = std::move(kept_);
  kept_.clear();
  // Scroll positions survive rebuilds by place.
  if (tree_)
    for (RNode* t : trees()) keepScrollOffsets(*t);
  builder_->recycle(std::move(tree_));
  tree_ = builder_->build(root_, "", env_, nullptr);
  restoreScrollOffsets(*tree_);
  layoutRoot(*tree_, Rect{0, 0, size_.width, size_.height}, *builder_);
  collectPresentations();
  store_.sweep();
  builder_->takeRebuilt();
  builder_->takeReleased();
  previousKept.clear();
  recordsValid_ = false;
  ++buildCount_;
}

namespace {

// The node to build again for a change of the view at `viewPath`: the deepest view root on the
// way to it (a view whose body is another view builds both).
RNode* viewRootFor(RNode& root, const std::string& viewPath) {
  // Whether one of two paths lies within the other, where they agree on their first `from`
  // characters (a node's path extends its parent's).
  auto nested = [](const std::string& a, const std::string& b, size_t from) {
    const size_t n = std::min(a.size(), b.size());
    if (a.compare(from, n - from, b, from, n - from) != 0) return false;
    return a.size() == b.size() || (a.size() > n ? a[n] : b[n]) == '/';
  };
  RNode* found = nullptr;
  for (RNode* n = &root; n;) {
    if (n->viewRoot && pathWithin(viewPath, n->viewRoot->path)) found = n;
    const size_t agreed = std::min(n->path.size(), viewPath.size());
    RNode* next = nullptr;
    for (auto& k : n->kids)
      if (nested(viewPath, k->path, std::min(agreed, k->path.size()))) {
        next = k.get();
        break;
      }
    n = next;
  }
  return found;
}

bool inside(const RNode* n, const RNode* ancestor) {
  for (; n; n = n->parent)
    if (n == ancestor) return true;
  return false;
}

}  // namespace

void Host::relayout() {
  layoutRoot(*tree_, Rect{0, 0, size_.width, size_.height}, *builder_);
  builder_->release("/present");
  collectPresentations();
  builder_->takeRebuilt();
  builder_->takeReleased();
  recordsValid_ = false;
}

bool Host::rebuildViews(std::vector<std::string> views) {
  // A view may ask more than once.
  std::sort(views.begin(), views.end());
  views.erase(std::unique(views.begin(), views.end()), views.end());
  std::vector<RNode*> roots;
  for (const auto& v : views) {
    if (pathWithin(v, "/present")) continue;  // presented views build again with every update
    RNode* r = viewRootFor(*tree_, v);
    if (!r) return false;
    // A choice among alternatives is made again only by building what holds it.
    for (RNode* a = r->parent; a; a = a->parent)
      if (a->kind() == NodeKind::firstThatFits) return false;
    if (std::find(roots.begin(), roots.end(), r) == roots.end()) roots.push_back(r);
  }
  roots.erase(std::remove_if(roots.begin(), roots.end(),
                             [&](RNode* r) {
                               return std::any_of(roots.begin(), roots.end(),
                                                  [&](RNode* other) { return other != r && inside(r, other); });
                             }),
              roots.end());
  store_.beginBuild();
  builder_->release("/present");
  // One at a time: each is laid out in the tree the ones before it left.
  for (RNode* r : roots) {
    keepScrollOffsets(*r);
    auto fresh = builder_->rebuildView(*r);
    if (!fresh) return false;
    restoreScrollOffsets(*fresh);
    Placement was = placementOf(*r);
    RNode& placed = *fresh;
    std::unique_ptr<RNode>* slot = &tree_;
    if (r->parent)
      for (auto& k : r->parent->kids)
        if (k.get() == r) slot = &k;
    builder_->recycle(std::exchange(*slot, std::move(fresh)));
    recountHooks(placed);
    markRedraw(placed);
    relayoutReplaced(placed, std::move(was), Rect{0, 0, size_.width, size_.height}, *builder_);
  }
  collectPresentations();
  store_.sweep(builder_->takeRebuilt());
  builder_->takeReleased();
  recordsValid_ = false;
  ++buildCount_;
  return true;
}

void Host::collectPresentations() {
  struct Found {
    std::string key;
    PresentationRequest request;
    Rect anchor;
  };
  std::vector<Found> active;
  auto scan = [&](RNode& root) {
    visitHooks(root, [&](RNode& n) {
      const auto& list = n.attributes->presentations;
      for (size_t i = 0; i < list.size(); ++i)
        if (list[i].isPresented && list[i].isPresented.get())
          active.push_back({n.path + "#present" + std::to_string(i), list[i], n.frame});
    });
  };
  scan(*tree_);

  std::vector<std::unique_ptr<Presented>> next;
  std::vector<std::function<void()>> dismissed;
  size_t scanned = 0;
  // Presentations inside presentations (an alert in a sheet) are found as their hosts build.
  while (scanned < active.size()) {
    std::vector<Found> fresh(active.begin() + long(scanned), active.end());
    scanned = active.size();
    for (auto& f : fresh) {
      bool known = false;
      for (auto& e : next) known = known || e->key == f.key;
      if (known) continue;
      auto entry = std::make_unique<Presented>();
      entry->key = f.key;
      entry->request = f.request;
      entry->anchor = f.anchor;
      Node view = presentationView(*this, *entry);
      entry->tree = builder_->build(view, "/present/" + f.key, env_, nullptr);
      RNode& t = *entry->tree;
      Size ideal = measure(t, Proposal{std::nullopt, std::nullopt}, *builder_);
      Size s{std::min(ideal.width, size_.width), std::min(ideal.height, size_.height)};
      Rect card;
      switch (f.request.kind) {
        case PresentationRequest::Kind::popover:
        case PresentationRequest::Kind::menu: {
          double x = f.request.kind == PresentationRequest::Kind::menu ? f.anchor.x : f.anchor.midX() - s.width / 2;
          x = std::clamp(x, 4.0, std::max(4.0, size_.width - s.width - 4));
          double y = f.anchor.maxY() + 4;
          if (y + s.height > size_.height && f.anchor.y - 4 - s.height >= 0) y = f.anchor.y - 4 - s.height;
          card = {x, std::max(0.0, std::min(y, size_.height - s.height)), s.width, s.height};
          break;
        }
        case PresentationRequest::Kind::sheet:
          card = {(size_.width - s.width) / 2, std::max(0.0, (size_.height - s.height) / 3), s.width, s.height};
          break;
        default:
          card = {(size_.width - s.width) / 2, (size_.height - s.height) / 2, s.width, s.height};
          break;
      }
      entry->card = card;
      place(t, card, *builder_);
      scan(t);
      next.push_back(std::move(entry));
    }
  }
  // Keep the order in which they opened: those already shown first.
  std::vector<std::unique_ptr<Presented>> ordered;
  for (auto& old : presented_) {
    bool still = false;
    for (auto& e : next)
      if (e && e->key == old->key) {
        ordered.push_back(std::move(e));
        still = true;
        break;
      }
    if (!still && old->request.kind == PresentationRequest::Kind::sheet && old->request.onDismiss)
      dismissed.push_back(old->request.onDismiss);
  }
  std::vector<std::string> opened;
  for (auto& e : next)
    if (e) {
      opened.push_back(e->key);
      ordered.push_back(std::move(e));
    }
  for (auto& old : presented_) builder_->recycle(std::move(old->tree));
  presented_ = std::move(ordered);
  for (auto& f : dismissed) f();
  if (fileDialogHandler_)
    for (auto& key : opened)
      if (auto* p = presented(key);
          p && (p->request.kind == PresentationRequest::Kind::fileImporter || p->request.kind == PresentationRequest::Kind::fileExporter))
        fileDialogHandler_(Presentation(this, key));
}

std::vector<RNode*> Host::trees() {
  std::vector<RNode*> out;
  if (tree_) out.push_back(tree_.get());
  for (auto& p : presented_) out.push_back(p->tree.get());
  return out;
}

void Host::runLifecycle() {
  std::map<std::string, std::function<void()>> now;
  std::map<std::string, std::any> watched;
  std::vector<std::function<void()>> calls;
  for (RNode* t : trees()) {
    visitHooks(*t, [&](RNode& n) {
      const auto& a = *n.attributes;
      if (a.onAppear || a.onDisappear) {
        now[n.path] = a.onDisappear ? a.onDisappear : std::function<void()>([] {});
        if (!appeared_.count(n.path) && a.onAppear) calls.push_back(a.onAppear);
      }
      for (size_t i = 0; i < a.changes.size(); ++i) {
        const auto& w = a.changes[i];
        std::string key = n.path + "#change" + std::to_string(i);
        if (auto it = watched_.find(key); it != watched_.end() && !w.equal(it->second, w.value)) {
          std::any oldValue = it->second, newValue = w.value;
          auto action = w.action;
          calls.push_back([action, oldValue, newValue] { action(oldValue, newValue); });
        }
        watched[key] = w.value;
      }
    });
  }
  std::vector<std::function<void()>> gone;
  for (auto& [path, onDisappear] : appeared_)
    if (!now.count(path)) gone.push_back(onDisappear);
  appeared_ = std::move(now);
  watched_ = std::move(watched);
  if (focused_ && !nodeAt(*focused_)) focused_.reset();
  for (auto& f : gone) f();
  for (auto& f : calls) f();
}

RNode* Host::nodeAt(const std::string& path) {
  for (RNode* t : trees())
    if (RNode* n = findPath(*t, path)) return n;
  return nullptr;
}

Presented* Host::presented(const std::string& key) {
  for (auto& p : presented_)
    if (p->key == key) return p.get();
  return nullptr;
}

std::vector<Presented*> Host::presentedEntries() {
  update();
  std::vector<Presented*> out;
  for (auto& p : presented_) out.push_back(p.get());
  return out;
}

void Host::dismiss(const std::string& key) {
  if (Presented* p = presented(key)) {
    auto binding = p->request.isPresented;
    if (binding.set) binding.set(false);
    invalidate();
  }
}

void Host::runAction(const std::function<void()>& action) {
  if (action) action();
}

void Host::paintBackground(cairo_t* cr) {
  cairo_set_source_rgba(cr, background_.red, background_.green, background_.blue, background_.alpha);
  cairo_rectangle(cr, 0, 0, size_.width, size_.height);
  cairo_fill(cr);
}

void Host::drawAll(GraphicsContext& g) {
  drawTree(*tree_, g);
  for (auto& p : presented_) {
    if (p->modal()) {
      g.setOwner("/present/" + p->key);
      g.fill(Path::rectangle({0, 0, size_.width, size_.height}), Color::black(0.4));
    }
    drawTree(*p->tree, g);
  }
  if (tooltipShown_) drawTooltip(g);
}

void Host::drawTooltip(GraphicsContext& g) {
  TextLayout t{hover_->help, Font::system(11), 280.0, 0, HAlign::leading};
  Size text = measureText(t);
  Rect box{hover_->at.x + 12, hover_->at.y + 18, text.width + 12, text.height + 8};
  if (box.maxX() > size_.width - 2) box.x = std::max(2.0, size_.width - 2 - box.width);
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
  recordingsNoted_ = false;
  frameRecords_ = std::move(records_);
  records_.clear();
  recordsValid_ = recordsAreFrame_ = true;
}

namespace {

// The records outside `spans` (sorted, apart), in order.
std::vector<const DrawRecord*> outside(const std::vector<DrawRecord>& records,
                                       const std::vector<FrameRecording::Span>& spans) {
  std::vector<const DrawRecord*> out;
  size_t i = 0;
  for (const auto& s : spans) {
    for (; i < s.begin && i < records.size(); ++i) out.push_back(&records[i]);
    i = std::max(i, s.begin + s.count);
  }
  for (; i < records.size(); ++i) out.push_back(&records[i]);
  return out;
}

// Where two frames' drawings differ: the reach of every drawing found in only one of them,
// merged into a few rectangles on whole points within the host's bounds.
std::vector<Rect> changedAreas(const std::vector<const DrawRecord*>& before, const std::vector<const DrawRecord*>& after,
                               Size size) {
  std::vector<std::pair<size_t, size_t>> index;  // hash, place in `before`
  index.reserve(before.size());
  for (size_t i = 0; i < before.size(); ++i) index.emplace_back(before[i]->hash(), i);
  std::sort(index.begin(), index.end());
  std::vector<bool> matched(before.size(), false);
  std::vector<Rect> areas;
  for (const DrawRecord* r : after) {
    const size_t h = r->hash();
    bool found = false;
    for (auto it = std::lower_bound(index.begin(), index.end(), std::pair<size_t, size_t>{h, 0});
         it != index.end() && it->first == h && !found; ++it)
      if (!matched[it->second] && before[it->second]->drawsLike(*r)) matched[it->second] = found = true;
    if (!found) areas.push_back(r->reach());
  }
  for (size_t i = 0; i < before.size(); ++i)
    if (!matched[i]) areas.push_back(before[i]->reach());
  Rect bounds{0, 0, size.width, size.height};
  std::vector<Rect> merged;
  for (Rect a : areas) {
    a = a.intersection(bounds);
    if (a.width <= 0 || a.height <= 0) continue;
    double x0 = std::floor(a.x), y0 = std::floor(a.y);
    a = {x0, y0, std::ceil(a.maxX()) - x0, std::ceil(a.maxY()) - y0};
    // Joins it with every area it meets, until it meets none.
    for (bool grew = true; grew;) {
      grew = false;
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
  if (merged.size() > 48 || area > 0.6 * size.width * size.height) return {bounds};
  return merged;
}

}  // namespace

std::vector<Rect> Host::renderChanges(cairo_t* cr, double scale) {
  update();
  if (!painted_ || painted_->first != size_ || painted_->second != scale) {
    render(cr, scale);
    return {Rect{0, 0, size_.width, size_.height}};
  }
  // What did not change moves over from the frame before; the rest is compared.
  std::vector<DrawRecord>& fresh = spareRecords_;
  fresh.clear();
  fresh.reserve(frameRecords_.size());
  std::vector<Rect> dirty;
  {
    FrameRecording recording(fresh, recordingsNoted_ ? &frameRecords_ : nullptr);
    GraphicsContext recorder(nullptr, scale, &fresh);
    drawAll(recorder);
    dirty = changedAreas(outside(frameRecords_, recording.taken()), outside(fresh, recording.placed()), size_);
  }
  std::swap(frameRecords_, fresh);
  recordingsNoted_ = true;
  recordsValid_ = recordsAreFrame_ = true;
  if (dirty.empty()) return dirty;
  cairo_save(cr);
  cairo_scale(cr, scale, scale);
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
    GraphicsContext recorder(nullptr, 1, &records_);
    drawAll(recorder);
    recordsValid_ = true;
    recordsAreFrame_ = false;
  }
  return recordsAreFrame_ ? frameRecords_ : records_;
}

void Host::setTime(double t) {
  time_ = t;
  dispatchLongPress();
  updateTooltip();
}

void Host::advanceTime(double seconds) { setTime(time_ + seconds); }

}  // namespace orvek::ui
