/*
 * Turns a tree of Node descriptions into a tree of RNodes and can rebuild the part that belongs to
 * one view. build() resets the shared path_ and seen_ buffers, then buildHere() recurses through
 * the children and, by way of buildView(), through the bodies of views, leaving both buffers as it
 * found them. View and environment nodes get no RNode of their own: they survive as the viewRoot
 * of the body's top node and as a changed environment. rebuildView() first calls release() to set
 * the place's tokens aside, then runs the body again. recycle() fills the spare lists that fresh()
 * and freshRoot() take from.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <unordered_map>

#include "platform/ui/tree.h"

namespace orvek::ui {

namespace {

template <class T>
void over(std::optional<T>& inner, const std::optional<T>& outer) {
  if (outer) inner = outer;
}

template <class F>
void over(F& inner, const F& outer) {
  if (outer) inner = outer;
}

// Both run: the inner one first.
template <class... A>
void chain(Callback<void(A...)>& inner, const Callback<void(A...)>& outer) {
  if (!outer) return;
  if (!inner) {
    inner = outer;
    return;
  }
  inner = [first = inner, second = outer](A... args) {
    first(args...);
    second(args...);
  };
}

template <class T>
void append(std::vector<T>& inner, const std::vector<T>& outer) {
  inner.insert(inner.end(), outer.begin(), outer.end());
}

// Folds the attributes of an outer decoration into the one directly inside it.
void merge(Attributes& inner, const Attributes& outer) {
  over(inner.identifier, outer.identifier);
  over(inner.label, outer.label);
  over(inner.value, outer.value);
  over(inner.hint, outer.hint);
  over(inner.help, outer.help);
  // The outer decoration wins where the two disagree on a trait, and a bit it sets in one mask
  // leaves the inner's other mask. If the inner adds button (1) and the outer removes it,
  // addTraits becomes (1 & ~1) | 0 = 0 and removeTraits becomes 1.
  inner.addTraits = (inner.addTraits & ~outer.removeTraits) | outer.addTraits;
  inner.removeTraits = (inner.removeTraits & ~outer.addTraits) | outer.removeTraits;
  over(inner.hidden, outer.hidden);
  over(inner.children, outer.children);
  over(inner.activate, outer.activate);
  over(inner.increment, outer.increment);
  over(inner.decrement, outer.decrement);
  over(inner.hitTesting, outer.hitTesting);
  over(inner.contentShape, outer.contentShape);
  // Lists keep the handlers of both decorations, the inner ones in front, whereas the
  // single-valued fields above are replaced.
  append(inner.taps, outer.taps);
  append(inner.drags, outer.drags);
  append(inner.holds, outer.holds);
  over(inner.buttonAction, outer.buttonAction);
  over(inner.onButtonPressed, outer.onButtonPressed);
  append(inner.shortcuts, outer.shortcuts);
  append(inner.keyHandlers, outer.keyHandlers);
  over(inner.focusable, outer.focusable);
  chain(inner.onFocusChange, outer.onFocusChange);
  chain(inner.onAppear, outer.onAppear);
  chain(inner.onDisappear, outer.onDisappear);
  append(inner.changes, outer.changes);
  append(inner.presentations, outer.presentations);
}

// Stores 1 for the node's own hooks, however many it has, plus the stored counts of its direct
// kids. The kids must be counted already, so building counts from the leaves up.
void countHooks(RNode& n) {
  n.hooks = n.hasHooks() ? 1 : 0;
  for (const auto& k : n.kids) n.hooks += k->hooks;
}

}  // namespace

// For use after a change at `n`: walks up to the root, since each ancestor's total includes this
// one. Counts of the other subtrees are taken as stored.
void recountHooks(RNode& n) {
  for (RNode* a = &n; a; a = a->parent) countHooks(*a);
}

// Drops everything but letters, digits and underscores, so the tag cannot contain '/', '#' or '.',
// which have a meaning in paths: "ui::Button" becomes "uiButton".
std::string viewTypeTag(const char* typeName) {
  std::string out;
  for (const char* c = typeName; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c)) || *c == '_') out += *c;
  return out;
}

namespace {

// The texts are made once and live in a static table, so the returned view stays valid after the
// call. The table ends at NodeKind::image, so a kind with a greater value would index past it.
std::string_view kindTag(NodeKind kind) {
  static const auto tags = [] {
    std::array<std::string, size_t(NodeKind::image) + 1> all;
    for (size_t i = 0; i < all.size(); ++i) all[i] = "k" + std::to_string(i);
    return all;
  }();
  return tags[size_t(kind)];
}

// Looks through single-child wrappers to what they hold, so adding padding or a frame around a
// child does not change its tag. The walk stops early at a wrapper with an explicit identity.
ContentTag tagOf(const Node& child) {
  const NodeData* d = &child.data();
  for (;;) {
    switch (d->kind) {
      case NodeKind::padding: case NodeKind::frame: case NodeKind::flexFrame: case NodeKind::decor:
      case NodeKind::environment: case NodeKind::opacity: case NodeKind::shadow: case NodeKind::clip:
      case NodeKind::fixedSize: case NodeKind::offset: case NodeKind::layer:
        if (!d->identity.empty()) return {d->identity, true};
        d = &d->children[0].data();
        continue;
      case NodeKind::view: return {d->view->typeName()};
      case NodeKind::empty:
        if (!d->placeholderTag.empty()) return {d->placeholderTag};
        [[fallthrough]];
      default: return {kindTag(d->kind)};
    }
  }
}

// An explicit identity also matches a plain tag that spells it with a leading '#', the form
// contentTag() writes: {"row", identity} equals {"#row", plain}. After the swap `a` is the
// identity, and the size test comes first so that front() is not called on an empty text.
bool sameTag(ContentTag a, ContentTag b) {
  if (a.identity == b.identity) return a.text == b.text;
  if (b.identity) std::swap(a, b);
  return b.text.size() == a.text.size() + 1 && b.text.front() == '#' && b.text.substr(1) == a.text;
}

}  // namespace

// The tag of a child as a text; a placeholder of `When` keeps the one of the child it hides.
std::string contentTag(const Node& child) {
  const ContentTag tag = tagOf(child);
  return (tag.identity ? "#" : "") + std::string(tag.text);
}

// Appends to `path_` a child's place among its siblings: its explicit identity, else its content
// tag and how many earlier siblings share that tag (those from `seen_[from]` on). A sibling of
// another kind coming or going does not move it.
void Builder::appendComponent(const Node& child, size_t from) {
  // An explicit identity is used alone, with no count, so siblings need distinct ones to get
  // distinct paths. Without one, three children tagged k3, k5, k3 end in "/k3.0", "/k5.0" and
  // "/k3.1".
  path_ += '/';
  const auto& id = child.data().identity;
  if (!id.empty()) {
    path_ += '#';
    path_ += id;
    return;
  }
  const ContentTag tag = tagOf(child);
  int n = 0;
  // Starts at `from` because seen_ is one stack for all open levels: the entries before it belong
  // to ancestors' siblings.
  auto it = std::find_if(seen_.begin() + std::ptrdiff_t(from), seen_.end(),
                         [&](const auto& s) { return sameTag(s.first, tag); });
  // The stored number is the next index to hand out: the first child with a tag takes 0 and stores
  // 1, the second takes 1 and leaves 2.
  if (it == seen_.end()) seen_.emplace_back(tag, 1);
  else n = it->second++;
  if (tag.identity) path_ += '#';
  path_ += tag.text;
  path_ += '.';
  path_ += std::to_string(n);
}

// Works on a copy, so siblings outside the change keep `env`. The transform runs after a font set
// by the same change and so applies to that one.
Environment applied(const Environment& env, const EnvironmentChange& change) {
  Environment e = env;
  if (change.font) e.font = *change.font;
  if (change.fontTransform) e.font = change.fontTransform(e.font);
  if (change.foreground) e.foreground = *change.foreground;
  if (change.tint) e.tint = *change.tint;
  // Can only switch off: a change with disabled = false leaves an environment that is already
  // disabled as it is.
  if (change.disabled && *change.disabled) e.enabled = false;
  if (change.lineLimit) e.lineLimit = *change.lineLimit;
  if (change.uppercase) e.uppercase = *change.uppercase;
  if (change.textAlignment) e.textAlignment = *change.textAlignment;
  // Rotations add up over nested changes, unlike the fields that replace: 30 inside 20 gives 50.
  if (change.hueRotation) e.hueRotation += *change.hueRotation;
  return e;
}

std::unique_ptr<RNode> Builder::build(const Node& node, const std::string& path, const Environment& env,
                                      RNode* parent, std::optional<Axis> stackAxis) {
  path_.assign(path);
  seen_.clear();
  return buildHere(node, env, parent, stackAxis);
}

// On return path_ and seen_ have the length they had on entry; callers rely on this to go on with
// the next sibling.
std::unique_ptr<RNode> Builder::buildHere(const Node& node, const Environment& env, RNode* parent,
                                          std::optional<Axis> stackAxis) {
  const NodeData& d = node.data();
  const size_t end = path_.size();
  // Builds the only child one place further down.
  auto inner = [&](const Environment& innerEnv) {
    path_ += "/0";
    auto built = buildHere(d.children[0], innerEnv, parent, stackAxis);
    path_.resize(end);
    return built;
  };
  switch (d.kind) {
    // The body is built at the path that ends in the view's type, so a different type of view at
    // the same place gets different paths, and with them different state.
    case NodeKind::view: {
      path_ += '/';
      path_ += d.view->typeName();
      auto r = buildView(node.shared(), env, parent, stackAxis);
      path_.resize(end);
      return r;
    }
    case NodeKind::environment: return inner(applied(env, *d.environment));
    case NodeKind::decor: {
      // The content is built first, because only then is it known whether its top node is a
      // decoration that can take this one in.
      auto content = inner(env);
      if (content->kind() == NodeKind::decor) {
        merge(content->attributes.edit(), *d.attributes);
        // When a view made that node, its root notes the decoration, since running the view's body
        // again would not bring it back. rebuildView() merges it in once more.
        if (content->viewRoot) content->viewRoot->outer.push_back(node.shared());
        countHooks(*content);
        return content;
      }
      auto r = placed(node, env, parent, stackAxis);
      r->attributes = d.attributes;
      // inner() gave the content this decoration's own parent; with a node now in between, the
      // link has to point to that node.
      content->parent = r.get();
      r->kids.push_back(std::move(content));
      countHooks(*r);
      return r;
    }
    default: break;
  }

  auto r = placed(node, env, parent, stackAxis);
  std::optional<Axis> childAxis;
  // Children of an overlay stack, and of nodes that are not stacks, get no stack axis.
  if (d.kind == NodeKind::stack && d.stack.kind != StackLayout::Kind::overlay)
    childAxis = d.stack.kind == StackLayout::Kind::horizontal ? Axis::horizontal : Axis::vertical;
  r->kids.reserve(d.children.size());
  // Marks where this level's tags begin in seen_. Deeper levels push theirs after it and cut them
  // off again, as the resize below does for this one.
  const size_t siblings = seen_.size();
  for (const Node& child : d.children) {
    appendComponent(child, siblings);
    r->kids.push_back(buildHere(child, env, r.get(), childAxis));
    path_.resize(end);
  }
  seen_.resize(siblings);
  countHooks(*r);
  return r;
}

std::unique_ptr<RNode> Builder::placed(const Node& node, const Environment& env, RNode* parent,
                                       std::optional<Axis> stackAxis) {
  auto r = fresh();
  r->data = node.shared();
  r->path.assign(path_);
  r->env = env;
  r->parent = parent;
  r->stackAxis = stackAxis;
  return r;
}

// The body runs with path_ at the view's place, and the node it yields carries the root, which
// records what a later rebuild needs: the view, its path and its environment.
std::unique_ptr<RNode> Builder::buildView(const std::shared_ptr<const NodeData>& view, const Environment& env,
                                          RNode* parent, std::optional<Axis> stackAxis) {
  auto root = freshRoot();
  root->view = view;
  root->path.assign(path_);
  root->env = env;
  BuildContext context(store_, root->path, kept_, root->env, &released_);
  ++bodies_;
  Node body = view->view->body(context);
  auto r = buildHere(body, env, parent, stackAxis);
  // A view whose body is another view: the outer one is what builds the node again.
  if (r->viewRoot) letGo(std::move(r->viewRoot));
  // Decorations noted in a replaced inner root need not be carried over: they stand in this view's
  // body, which makes them again.
  r->viewRoot = std::move(root);
  return r;
}

// `old` must have a viewRoot and outlive the call, as `was` refers into it. The result has the old
// parent link but is not put into the tree, and ancestors' hook counts are not updated. Returns
// null if outer decorations were folded into the old node and the new top node is no decoration to
// take them.
std::unique_ptr<RNode> Builder::rebuildView(const RNode& old) {
  const ViewRoot& was = *old.viewRoot;
  // Comes before the body runs, so that the tokens of the last build are already in released_ when
  // the new context receives it.
  release(was.path);
  path_.assign(was.path);
  seen_.clear();
  auto fresh = buildView(was.view, was.env, old.parent, old.stackAxis);
  if (!was.outer.empty()) {
    if (fresh->kind() != NodeKind::decor) {
      recycle(std::move(fresh));
      return nullptr;
    }
    // Same order as they were noted, innermost first, so the outermost value still wins.
    for (const auto& decoration : was.outer) merge(fresh->attributes.edit(), *decoration->attributes);
    fresh->viewRoot->outer = was.outer;
    countHooks(*fresh);
  }
  return fresh;
}

void Builder::release(const std::string& place) {
  auto let = [&](std::pair<KeptTokens::iterator, KeptTokens::iterator> range) {
    // The iterator moves on before its element is extracted, because extraction invalidates it.
    for (auto it = range.first; it != range.second;) released_.insert(kept_.extract(it++));
  };
  let(kept_.equal_range(place));
  scratch_.assign(place);
  // The slash limits the second range to places below this one: "/k3.1/" is no prefix of "/k3.10".
  scratch_ += '/';
  let(prefixRange(kept_, scratch_));
  rebuilt_.push_back(place);
}

// rebuildView() calls release() too, so the result has to be read before the next rebuild.
std::span<const std::string> Builder::takeRebuilt() {
  const std::span<const std::string> places(rebuilt_.begin(), rebuilt_.size());
  rebuilt_.clear();  // the strings stay until the next release
  return places;
}

std::unique_ptr<RNode> Builder::fresh() {
  if (spare_.empty()) return std::make_unique<RNode>();
  auto n = std::move(spare_.back());
  spare_.pop_back();
  return n;
}

// A spare root still has its old path and environment; buildView() overwrites both.
std::unique_ptr<ViewRoot> Builder::freshRoot() {
  if (spareRoots_.empty()) return std::make_unique<ViewRoot>();
  auto root = std::move(spareRoots_.back());
  spareRoots_.pop_back();
  return root;
}

namespace {
constexpr size_t kMostSpare = 1 << 15;
}

void Builder::letGo(std::unique_ptr<ViewRoot> root) {
  if (spareRoots_.size() >= kMostSpare) return;
  root->view.reset();
  root->outer.clear();
  spareRoots_.push_back(std::move(root));
}

// Takes the tree apart with an explicit stack instead of recursion, so its depth does not use up
// the call stack. Null is accepted.
void Builder::recycle(std::unique_ptr<RNode> tree) {
  if (tree) pending_.push_back(std::move(tree));
  while (!pending_.empty()) {
    auto n = std::move(pending_.back());
    pending_.pop_back();
    // Kids leave before the node can be dropped for a full spare list; otherwise its destructor
    // would take the whole subtree along.
    for (auto& k : n->kids) pending_.push_back(std::move(k));
    if (n->viewRoot) letGo(std::move(n->viewRoot));
    if (spare_.size() >= kMostSpare) continue;
    // A node as new, keeping the storage of its path, kids, measures and environment.
    std::string path = std::move(n->path);
    // Moved out before the reset, which would free the storage. The vector still holds emptied
    // pointers, hence the clear() below. The environment keeps its old values until placed()
    // assigns new ones.
    auto kids = std::move(n->kids);
    auto cache = std::move(n->cache);
    Environment env = std::move(n->env);
    *n = RNode{};
    path.clear();
    kids.clear();
    cache.clear();
    n->path = std::move(path);
    n->kids = std::move(kids);
    n->cache = std::move(cache);
    n->env = std::move(env);
    spare_.push_back(std::move(n));
  }
}

// Searches depth first and skips kids whose path does not lead to `path`; a kid with an empty path
// rules nothing out and is searched as well. Returns null when no node matches.
RNode* findPath(RNode& root, const std::string& path) {
  if (root.path == path) return &root;
  // Every node's path extends its parent's.
  for (auto& k : root.kids)
    if (pathWithin(path, k->path) || k->path.empty())
      if (RNode* found = findPath(*k, path)) return found;
  return nullptr;
}

}  // namespace orvek::ui
