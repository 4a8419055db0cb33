#pragma once

// Building the runtime tree from nodes and laying it out.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/rnode.h"
#include "platform/ui/state.h"

namespace orvek::ui {

// What a child of a container is, seen through its modifiers (a text of its nodes'): the view
// type it wraps, the kind of its content, or its identity, read with a '#' before it.
struct ContentTag {
  std::string_view text;
  bool identity = false;
};

class Builder {
 public:
  Builder(StateStore& store, KeptTokens& kept) : store_(store), kept_(kept) {}
  std::unique_ptr<RNode> build(const Node& node, const std::string& path, const Environment& env,
                               RNode* parent, std::optional<Axis> stackAxis = {});
  // The view whose body begins at `old`, built again with what its parent gave it; null where
  // the decorations around it no longer fit what its body makes.
  std::unique_ptr<RNode> rebuildView(const RNode& old);
  // What the views at or inside `place` kept is let go after the build, unless they take it up
  // again: they build again.
  void release(const std::string& place);
  // The places built again since the last call (valid until the next release).
  std::span<const std::string> takeRebuilt();
  // Lets go of what the views built again kept before and did not take up again.
  void takeReleased() { released_.clear(); }
  unsigned bodies() const { return bodies_; }  // view bodies run so far
  // Takes the nodes of a tree let go, to build later trees in their storage.
  void recycle(std::unique_ptr<RNode> tree);

 private:
  // Build at the place held in `path_`, which they leave as they found it.
  std::unique_ptr<RNode> buildHere(const Node& node, const Environment& env, RNode* parent,
                                   std::optional<Axis> stackAxis);
  std::unique_ptr<RNode> buildView(const std::shared_ptr<const NodeData>& view, const Environment& env,
                                   RNode* parent, std::optional<Axis> stackAxis);
  // A node at `path_` for `node`, with what every node holds.
  std::unique_ptr<RNode> placed(const Node& node, const Environment& env, RNode* parent,
                                std::optional<Axis> stackAxis);
  void appendComponent(const Node& child, size_t from);

  std::unique_ptr<RNode> fresh();
  std::unique_ptr<ViewRoot> freshRoot();
  void letGo(std::unique_ptr<ViewRoot> root);

  StateStore& store_;
  KeptTokens& kept_;
  KeptTokens released_;  // what views built again kept before, until they take it up again
  // Storage kept from build to build: nodes let go, the place being built, the content tags
  // of the siblings built so far (of every container on the way down), the places built again.
  std::vector<std::unique_ptr<RNode>> spare_;
  std::vector<std::unique_ptr<ViewRoot>> spareRoots_;
  std::vector<std::unique_ptr<RNode>> pending_;
  std::string path_;
  std::string scratch_;
  std::vector<std::pair<ContentTag, int>> seen_;
  PlaceList rebuilt_;
  unsigned bodies_ = 0;
};

Environment applied(const Environment& env, const EnvironmentChange& change);

Size measure(RNode& node, const Proposal& proposal, Builder& builder);
void place(RNode& node, const Rect& rect, Builder& builder);
// Lays a tree out in `bounds`: measured for that size and placed at its top-leading corner,
// centred in it.
void layoutRoot(RNode& root, const Rect& bounds, Builder& builder);

// How a laid-out node answered the proposals made to it, and where it was placed (taken from
// a node about to be replaced).
struct Placement {
  std::vector<std::pair<Proposal, Size>> answers;
  Rect frame;
  bool empty = false;
};
Placement placementOf(RNode& node);
// Lays out `node`, which took the place of a node laid out as `was`, in a tree laid out in
// `bounds`: where `node` answers every proposal as that one did, it is placed where that one
// was, and nothing around it moves; else its parent is laid out again the same way, and so on.
void relayoutReplaced(RNode& node, Placement was, const Rect& bounds, Builder& builder);

}  // namespace orvek::ui
