/*
 * Keeps a tree of nodes in step with a root view, a window size and an environment, and lays
 * presentations out over it. Setters and callbacks only mark the invalidator dirty; `update()`
 * then lays out again, rebuilds the changed views or rebuilds everything, and afterwards runs the
 * lifecycle callbacks. Those callbacks may dirty the host again, so it repeats in rounds. Each way
 * of updating ends by collecting presentations anew, since they hang on nodes of the main tree and
 * on each other. Scroll offsets and lifecycle state are kept by node path, which lets them outlive
 * the nodes.
 */
#include "platform/ui/host.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>
#include <stdexcept>
#include <utility>

#include "platform/ui/presentation_views.h"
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
  // An empty HOME counts as unset, and the current directory takes its place.
  const char* home = std::getenv("HOME");
  fileDialogDirectory_ = home && *home ? home : std::filesystem::current_path().string();
}

Host::~Host() = default;

void Host::setRoot(Node root) {
  root_ = std::move(root);
  invalidate();
}

void Host::setSize(Size size) {
  // An unchanged size costs no layout; a new root or environment is not compared and always
  // invalidates.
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

// Callbacks run from here may call back into the host; `updating_` makes such a nested call return
// at once, and what it wanted is picked up by the next round. After 16 rounds the loop gives up
// with `dirty` still set, so callbacks that invalidate each other forever cannot hang it.
void Host::update() {
  if (updating_) return;
  updating_ = true;
  for (int round = 0; round < 16 && invalidator_->dirty; ++round) {
    const bool whole = invalidator_->whole || !tree_;
    // Emptied before the swap, because the invalidator receives this list and must start the round
    // with none.
    changedViews_.clear();
    changedViews_.swap(invalidator_->views);
    // Cleared before building, so that an invalidation made during the build or by a callback asks
    // for another round instead of being lost.
    invalidator_->dirty = invalidator_->whole = false;
    // Dirty with no view named means that only the layout is stale. A partial rebuild that returns
    // false falls back to a full one.
    if (!whole && changedViews_.empty()) relayout();
    else if (whole || !rebuildViews(changedViews_)) rebuild();
    runLifecycle();
  }
  updating_ = false;
}

void Host::keepScrollOffsets(RNode& tree) {
  visitHooks(tree, [&](RNode& n) {
    if (n.kind() != NodeKind::scroll) return;
    auto it = scrollOffsets_.find(n.path);
    // True only for a node not seen here before. It takes the offset stored for its path; later
    // visits go the other way and store the node's own offset.
    if (!n.scrollKept) {
      n.scrollKept = true;
      // Placed again where its place was scrolled to (clamped to its content).
      if (it != scrollOffsets_.end() && it->second != n.scrollOffset) {
        n.scrollOffset = it->second;
        place(n, n.frame, *builder_);
      }
    }
    // Stores what placing left, which may be less than was asked for. A path never scrolled gets
    // no entry, but an existing entry does return to zero.
    if (it != scrollOffsets_.end()) it->second = n.scrollOffset;
    else if (n.scrollOffset != Point{}) scrollOffsets_.emplace(n.path, n.scrollOffset);
  });
}

void Host::rebuild() {
  store_.beginBuild();
  auto previousKept = std::move(kept_);
  kept_.clear();
  // The old tree goes to the builder before the new one is built, while the old kept values stay
  // alive in `previousKept` until the sweep is over.
  builder_->recycle(std::move(tree_));
  tree_ = builder_->build(root_, "", env_, nullptr);
  layoutRoot(*tree_, Rect{0, 0, size_.width, size_.height}, *builder_);
  keepScrollOffsets(*tree_);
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

// Keeps the nodes of the main tree and only places them again, so no build is counted.
// Presentations are still built anew, which is why their paths are released first.
void Host::relayout() {
  layoutRoot(*tree_, Rect{0, 0, size_.width, size_.height}, *builder_);
  keepScrollOffsets(*tree_);
  builder_->release("/present");
  collectPresentations();
  builder_->takeRebuilt();
  builder_->takeReleased();
  recordsValid_ = false;
}

// Returns false when the change can't be confined to single views; the caller must then rebuild
// everything, as some subtrees may already have been replaced.
bool Host::rebuildViews(PlaceList& views) {
  // A view may ask more than once.
  std::sort(views.begin(), views.end());
  views.truncate(std::unique(views.begin(), views.end()));
  std::vector<RNode*>& roots = rebuiltRoots_;
  roots.clear();
  for (const auto& v : views) {
    if (pathWithin(v, "/present")) continue;  // presented views build again with every update
    RNode* r = viewRootFor(*tree_, v);
    if (!r) return false;
    // A choice among alternatives is made again only by building what holds it.
    for (RNode* a = r->parent; a; a = a->parent)
      if (a->kind() == NodeKind::firstThatFits) return false;
    if (std::find(roots.begin(), roots.end(), r) == roots.end()) roots.push_back(r);
  }
  // Drops roots that lie inside another root. The outer build covers them, and replacing it would
  // leave their pointers dangling.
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
    auto fresh = builder_->rebuildView(*r);
    if (!fresh) return false;
    // The placement and the slot are read from the old node, so both must come before it is
    // recycled.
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
  keepScrollOffsets(*tree_);
  collectPresentations();
  // Only part of the tree was built, so the sweep is told which parts; a full build sweeps without
  // such a list.
  store_.sweep(builder_->takeRebuilt());
  builder_->takeReleased();
  recordsValid_ = false;
  ++buildCount_;
  return true;
}

// Builds an entry for every presentation whose binding reads true, then matches the entries with
// the previous ones by key to learn which opened and which closed. The key is the node's path and
// the index in its list: the second one on "a/b" is "a/b#present1".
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
    // A copy, because scanning a new presentation appends to `active` and may move its elements.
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
          // The inner max keeps the upper bound from falling below 4, which `std::clamp` requires;
          // a card as wide as the window starts at 4.
          x = std::clamp(x, 4.0, std::max(4.0, size_.width - s.width - 4));
          double y = f.anchor.maxY() + 4;
          // Flips above the anchor when there is no room below. In a window 600 high, an anchor at
          // 560 that is 20 high puts a card of 100 at 584, which would end at 684, so it moves to
          // 456. If neither side has room, the next line pushes it up to end at the window's edge.
          if (y + s.height > size_.height && f.anchor.y - 4 - s.height >= 0) y = f.anchor.y - 4 - s.height;
          card = {x, std::max(0.0, std::min(y, size_.height - s.height)), s.width, s.height};
          break;
        }
        case PresentationRequest::Kind::sheet:
          // A third of the spare height goes above: a card 300 high in a window of 900 sits at
          // 200.
          card = {(size_.width - s.width) / 2, std::max(0.0, (size_.height - s.height) / 3), s.width, s.height};
          break;
        default:
          card = {(size_.width - s.width) / 2, (size_.height - s.height) / 2, s.width, s.height};
          break;
      }
      entry->card = card;
      place(t, card, *builder_);
      keepScrollOffsets(t);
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
        // Moving the entry out leaves a null in `next`, so what remains there afterwards is newly
        // opened.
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
  // Runs once `presented_` holds the new list, so a callback that looks at the host sees the sheet
  // gone.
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

// Compares each place with the round before and gathers the callbacks first, running them only
// after the trees have been walked, since they may change state. Disappearances run before
// appearances and changes.
void Host::runLifecycle() {
  // What each place showed and watched is kept from round to round, so that a round in which
  // nothing appears, goes or changes allocates nothing.
  const unsigned round = ++lifecycleRound_;
  std::vector<std::function<void()>> calls;
  auto note = [&](RNode& n) {
    const auto& a = *n.attributes;
    const bool shows = a.onAppear || a.onDisappear;
    // Such a place keeps its old round number, so the loop below treats it as gone even though its
    // node still exists.
    if (!shows && a.changes.empty()) return;
    auto [it, fresh] = lifecycle_.try_emplace(n.path);
    Lifecycle& l = it->second;
    const bool before = !fresh && l.round + 1 == round;  // the place was there in the round before
    if (shows && !(before && l.shown) && a.onAppear) calls.push_back(a.onAppear);
    if (before && l.shown && !shows) l.leaving = std::move(l.shownBy);  // it goes, the place stays
    if (shows) l.shownBy = n.attributes;
    l.shown = shows;
    if (!before) l.watched.clear();
    if (l.watched.size() > a.changes.size()) l.watched.resize(a.changes.size());
    for (size_t i = 0; i < a.changes.size(); ++i) {
      const auto& w = a.changes[i];
      // The first value seen is only remembered. If it was 3 and the next round brings 5, the
      // action gets (3, 5). Values are matched by their index in the list.
      if (i == l.watched.size()) l.watched.push_back(w.value);
      else if (!w.equal(l.watched[i], w.value)) {
        calls.push_back([action = w.action, oldValue = l.watched[i], newValue = w.value] { action(oldValue, newValue); });
        l.watched[i] = w.value;
      }
    }
    l.round = round;
  };
  if (tree_) visitHooks(*tree_, note);
  for (auto& p : presented_) visitHooks(*p->tree, note);
  // What showed in the round before and shows no longer goes, in the order of its places.
  std::vector<SharedValue<Attributes>> gone;
  for (auto it = lifecycle_.begin(); it != lifecycle_.end();) {
    Lifecycle& l = it->second;
    if (l.round != round) {
      if (l.shown) gone.push_back(std::move(l.shownBy));
      it = lifecycle_.erase(it);
      continue;
    }
    if (l.leaving) gone.push_back(std::move(*l.leaving));
    l.leaving.reset();
    ++it;
  }
  // Focus is dropped when its node is no longer in any tree, before the callbacks can ask for it.
  if (focused_ && !nodeAt(*focused_)) focused_.reset();
  for (auto& g : gone)
    if (g->onDisappear) g->onDisappear();
  for (auto& f : calls) f();
}

RNode* Host::nodeAt(const std::string& path) {
  if (tree_)
    if (RNode* n = findPath(*tree_, path)) return n;
  for (auto& p : presented_)
    if (RNode* n = findPath(*p->tree, path)) return n;
  return nullptr;
}

Presented* Host::presented(const std::string& key) {
  for (auto& p : presented_)
    if (p->key == key) return p.get();
  return nullptr;
}

// Updates first so that the entries are current. The pointers last only until an update collects
// presentations again, as that replaces every entry.
std::vector<Presented*> Host::presentedEntries() {
  update();
  std::vector<Presented*> out;
  for (auto& p : presented_) out.push_back(p.get());
  return out;
}

// Only turns the binding off; the entry leaves, and a sheet's `onDismiss` runs, in the next update
// that finds the binding false. An unknown key does nothing.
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

void Host::setTime(double t) {
  time_ = t;
  dispatchLongPress();
  updateTooltip();
}

void Host::advanceTime(double seconds) { setTime(time_ + seconds); }

}  // namespace orvek::ui
