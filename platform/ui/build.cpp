#include <algorithm>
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
void chain(std::function<void(A...)>& inner, const std::function<void(A...)>& outer) {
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
  inner.addTraits = (inner.addTraits & ~outer.removeTraits) | outer.addTraits;
  inner.removeTraits = (inner.removeTraits & ~outer.addTraits) | outer.removeTraits;
  over(inner.hidden, outer.hidden);
  over(inner.children, outer.children);
  over(inner.activate, outer.activate);
  over(inner.increment, outer.increment);
  over(inner.decrement, outer.decrement);
  over(inner.hitTesting, outer.hitTesting);
  over(inner.contentShape, outer.contentShape);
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

void countHooks(RNode& n) {
  n.hooks = n.hasHooks() ? 1 : 0;
  for (const auto& k : n.kids) n.hooks += k->hooks;
}

}  // namespace

void recountHooks(RNode& n) {
  for (RNode* a = &n; a; a = a->parent) countHooks(*a);
}

std::string viewTypeTag(const char* typeName) {
  std::string out;
  for (const char* c = typeName; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c)) || *c == '_') out += *c;
  return out;
}

// What a child is, seen through the modifiers around it: the type of the view it wraps, or
// the kind of its content; a placeholder of `When` stands for the child it hides.
std::string contentTag(const Node& child) {
  const NodeData* d = &child.data();
  for (;;) {
    switch (d->kind) {
      case NodeKind::padding: case NodeKind::frame: case NodeKind::flexFrame: case NodeKind::decor:
      case NodeKind::environment: case NodeKind::opacity: case NodeKind::shadow: case NodeKind::clip:
      case NodeKind::fixedSize: case NodeKind::offset: case NodeKind::layer:
        if (!d->identity.empty()) return "#" + d->identity;
        d = &d->children[0].data();
        continue;
      case NodeKind::view: return d->view->typeName();
      case NodeKind::empty:
        if (!d->placeholderTag.empty()) return d->placeholderTag;
        [[fallthrough]];
      default: return "k" + std::to_string(int(d->kind));
    }
  }
}

namespace {

// Appends to `path` a child's place among its siblings: its explicit identity, else its content
// tag and how many earlier siblings share that tag (`seen`, kept by the caller across siblings).
// A sibling of another kind coming or going does not move it.
void appendComponent(std::string& path, const Node& child, std::vector<std::pair<std::string, int>>& seen) {
  path += '/';
  const auto& id = child.data().identity;
  if (!id.empty()) {
    path += '#';
    path += id;
    return;
  }
  std::string tag = contentTag(child);
  int n = 0;
  auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == tag; });
  if (it == seen.end()) seen.emplace_back(tag, 1);
  else n = it->second++;
  path += tag;
  path += '.';
  path += std::to_string(n);
}

}  // namespace

Environment applied(const Environment& env, const EnvironmentChange& change) {
  Environment e = env;
  if (change.font) e.font = *change.font;
  if (change.fontTransform) e.font = change.fontTransform(e.font);
  if (change.foreground) e.foreground = *change.foreground;
  if (change.tint) e.tint = *change.tint;
  if (change.disabled && *change.disabled) e.enabled = false;
  if (change.lineLimit) e.lineLimit = *change.lineLimit;
  if (change.uppercase) e.uppercase = *change.uppercase;
  if (change.textAlignment) e.textAlignment = *change.textAlignment;
  if (change.hueRotation) e.hueRotation += *change.hueRotation;
  return e;
}

std::unique_ptr<RNode> Builder::build(const Node& node, const std::string& path, const Environment& env,
                                      RNode* parent, std::optional<Axis> stackAxis) {
  const NodeData& d = node.data();
  switch (d.kind) {
    case NodeKind::view:
      return buildView(node.shared(), path + "/" + d.view->typeName(), env, parent, stackAxis);
    case NodeKind::environment:
      return build(d.children[0], path + "/0", applied(env, *d.environment), parent, stackAxis);
    default: break;
  }

  auto r = fresh();
  r->data = node.shared();
  r->path.assign(path);
  r->env = env;
  r->parent = parent;
  r->stackAxis = stackAxis;

  if (d.kind == NodeKind::decor) {
    auto inner = build(d.children[0], path + "/0", env, parent, stackAxis);
    if (inner->kind() == NodeKind::decor) {
      merge(inner->attributes.edit(), *d.attributes);
      if (inner->viewRoot) inner->viewRoot->outer.push_back(node.shared());
      countHooks(*inner);
      return inner;
    }
    r->attributes = d.attributes;
    inner->parent = r.get();
    r->kids.push_back(std::move(inner));
    countHooks(*r);
    return r;
  }

  std::optional<Axis> childAxis;
  if (d.kind == NodeKind::stack && d.stack.kind != StackLayout::Kind::overlay)
    childAxis = d.stack.kind == StackLayout::Kind::horizontal ? Axis::horizontal : Axis::vertical;
  r->kids.reserve(d.children.size());
  std::vector<std::pair<std::string, int>> seen;
  std::string childPath;
  for (const Node& child : d.children) {
    childPath.assign(path);
    appendComponent(childPath, child, seen);
    r->kids.push_back(build(child, childPath, env, r.get(), childAxis));
  }
  countHooks(*r);
  return r;
}

std::unique_ptr<RNode> Builder::buildView(const std::shared_ptr<const NodeData>& view, const std::string& viewPath,
                                          const Environment& env, RNode* parent, std::optional<Axis> stackAxis) {
  BuildContext context(store_, viewPath, kept_, env);
  ++bodies_;
  Node body = view->view->body(context);
  auto r = build(body, viewPath, env, parent, stackAxis);
  // A view whose body is another view: the outer one is what builds the node again.
  r->viewRoot = std::make_unique<ViewRoot>(ViewRoot{view, viewPath, env, {}});
  return r;
}

std::unique_ptr<RNode> Builder::rebuildView(const RNode& old) {
  const ViewRoot& was = *old.viewRoot;
  release(was.path);
  auto fresh = buildView(was.view, was.path, was.env, old.parent, old.stackAxis);
  if (!was.outer.empty()) {
    if (fresh->kind() != NodeKind::decor) return nullptr;
    for (const auto& decoration : was.outer) merge(fresh->attributes.edit(), *decoration->attributes);
    fresh->viewRoot->outer = was.outer;
    countHooks(*fresh);
  }
  return fresh;
}

void Builder::release(const std::string& place) {
  auto let = [&](std::pair<KeptTokens::iterator, KeptTokens::iterator> range) {
    for (auto it = range.first; it != range.second; ++it) released_.push_back(std::move(it->second));
    kept_.erase(range.first, range.second);
  };
  let(kept_.equal_range(place));
  let(prefixRange(kept_, place + "/"));
  rebuilt_.push_back(place);
}

std::unique_ptr<RNode> Builder::fresh() {
  if (spare_.empty()) return std::make_unique<RNode>();
  auto n = std::move(spare_.back());
  spare_.pop_back();
  return n;
}

void Builder::recycle(std::unique_ptr<RNode> tree) {
  constexpr size_t kMostSpare = 1 << 15;
  std::vector<std::unique_ptr<RNode>> pending;
  if (tree) pending.push_back(std::move(tree));
  while (!pending.empty()) {
    auto n = std::move(pending.back());
    pending.pop_back();
    for (auto& k : n->kids) pending.push_back(std::move(k));
    if (spare_.size() >= kMostSpare) continue;
    // A node as new, keeping the storage of its path, kids and measures.
    std::string path = std::move(n->path);
    auto kids = std::move(n->kids);
    auto cache = std::move(n->cache);
    *n = RNode{};
    path.clear();
    kids.clear();
    cache.clear();
    n->path = std::move(path);
    n->kids = std::move(kids);
    n->cache = std::move(cache);
    spare_.push_back(std::move(n));
  }
}

std::vector<std::string> Builder::takeRebuilt() { return std::exchange(rebuilt_, {}); }

std::vector<std::shared_ptr<void>> Builder::takeReleased() { return std::exchange(released_, {}); }

RNode* findPath(RNode& root, const std::string& path) {
  if (root.path == path) return &root;
  // Every node's path extends its parent's.
  for (auto& k : root.kids)
    if (pathWithin(path, k->path) || k->path.empty())
      if (RNode* found = findPath(*k, path)) return found;
  return nullptr;
}

}  // namespace orvek::ui
