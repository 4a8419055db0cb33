#pragma once

// Building the runtime tree from nodes and laying it out.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/rnode.h"
#include "platform/ui/state.h"

namespace orvek::ui {

class Builder {
 public:
  Builder(StateStore& store, std::vector<std::shared_ptr<void>>& kept) : store_(store), kept_(kept) {}
  std::unique_ptr<RNode> build(const Node& node, const std::string& path, const Environment& env,
                               RNode* parent, std::optional<Axis> stackAxis = {});

 private:
  StateStore& store_;
  std::vector<std::shared_ptr<void>>& kept_;
};

Environment applied(const Environment& env, const EnvironmentChange& change);

Size measure(RNode& node, const Proposal& proposal, Builder& builder);
void place(RNode& node, const Rect& rect, Builder& builder);
// Lays a tree out in `bounds`: measured for that size and placed at its top-leading corner,
// centred in it.
void layoutRoot(RNode& root, const Rect& bounds, Builder& builder);

}  // namespace orvek::ui
