#pragma once

// The runtime's tree: nodes with views expanded, environment resolved and frames laid out.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/environment.h"
#include "platform/ui/graphics.h"
#include "platform/ui/node.h"
#include "platform/ui/state.h"

namespace orvek::ui {

// Where a view's body begins: what builds that view again on its own.
struct ViewRoot {
  std::shared_ptr<const NodeData> view;  // the view node as its parent's body made it
  std::string path;
  Environment env;
  std::vector<std::shared_ptr<const NodeData>> outer;  // decorations around the view, merged into its node
};

struct RNode {
  // What layout reads of every node comes first, together.
  std::shared_ptr<const NodeData> data;
  std::vector<std::unique_ptr<RNode>> kids;
  RNode* parent = nullptr;
  Rect frame;
  std::vector<std::pair<Proposal, Size>> cache;
  std::optional<Size> idealText;  // text: its size on one unbroken line, once measured
  std::optional<Axis> stackAxis;  // of the stack holding a spacer or divider
  SharedValue<Attributes> attributes;  // decor: merged attributes of adjacent decorations
  std::string path;
  Environment env;
  Size contentSize;       // scroll
  Point scrollOffset;     // scroll
  bool scrollKept = false;  // scroll: it took its place's kept position (see `Host::keepScrollOffsets`)
  // Where the subtree's drawings reached (host coordinates) when it was last drawn recording;
  // empty when it drew nothing. Unknown until then.
  std::optional<Rect> drawnReach;
  bool reachKnown = false;
  // Recording a frame of changes: a subtree that neither changed nor moved since it recorded
  // the frame before, in the same drawing state, takes its records over from that frame.
  bool redraw = true;  // it is new, or it or something inside it changed or moved since
  bool recorded = false;
  size_t recordsFrom = 0;   // where its records began in the frame before, after its parent's
  size_t recordsCount = 0;
  DrawState drawnIn;
  std::unique_ptr<ViewRoot> viewRoot;  // the outermost view whose body begins here
  std::shared_ptr<const std::string> sharedPath;  // `path`, shared by the drawings it records
  // Nodes in the subtree that the host visits after a layout (decorations with lifecycle
  // actions or presentations, and scroll views): it looks for those only where there are some.
  unsigned hooks = 0;

  NodeKind kind() const { return data->kind; }
  bool hasHooks() const {
    if (kind() == NodeKind::scroll) return true;
    if (kind() != NodeKind::decor) return false;
    const auto& a = *attributes;
    return a.onAppear || a.onDisappear || !a.changes.empty() || !a.presentations.empty();
  }
  bool isInteractive() const {
    const auto& a = *attributes;
    return kind() == NodeKind::decor &&
           (!a.taps.empty() || !a.drags.empty() || !a.holds.empty() || a.buttonAction || a.focusable.value_or(false));
  }
};

template <class F>
void visit(RNode& n, const F& f) {
  f(n);
  for (auto& k : n.kids) visit(*k, f);
}

// Visits the nodes with hooks (see `RNode::hooks`), in drawing-tree order.
template <class F>
void visitHooks(RNode& n, const F& f) {
  if (!n.hooks) return;
  if (n.hasHooks()) f(n);
  for (auto& k : n.kids) visitHooks(*k, f);
}
// Marks `n` and the nodes above it to draw again.
inline void markRedraw(RNode& n) {
  n.redraw = true;
  for (RNode* a = n.parent; a && !a->redraw; a = a->parent) a->redraw = true;
}

// Counts `n`'s hooks again from its kids', and those of the nodes above it.
void recountHooks(RNode& n);

RNode* findPath(RNode& root, const std::string& path);

}  // namespace orvek::ui
