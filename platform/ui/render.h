#pragma once

#include "platform/ui/graphics.h"
#include "platform/ui/recycled.h"
#include "platform/ui/rnode.h"

namespace orvek::ui {

// Draws a laid-out tree.
void drawTree(RNode& node, GraphicsContext& g);

// While one is open, the trees drawn into `records` (a context that only records) note where
// each subtree's records lie, so that the next frame can take them over; and with `previous`,
// the records of the frame before (noted the same way), a subtree that neither changed nor
// moved since, drawn in the same state, moves its records over from there instead of drawing.
class FrameRecording {
 public:
  struct Span {
    size_t begin = 0, count = 0;
  };
  FrameRecording(std::vector<DrawRecord>& records, std::vector<DrawRecord>* previous);
  ~FrameRecording();
  FrameRecording(const FrameRecording&) = delete;
  FrameRecording& operator=(const FrameRecording&) = delete;
  // The records moved over: where they were in `previous`, and where they are now.
  const std::vector<Span>& taken() const { return taken_; }
  const std::vector<Span>& placed() const { return placed_; }

 private:
  friend void drawTree(RNode&, GraphicsContext&);
  std::vector<DrawRecord>* records_;
  std::vector<DrawRecord>* previous_;
  Recycled<Span> taken_, placed_;
  // The node being drawn: where its records began in the frame before (if it recorded it)
  // and in this one.
  size_t parentFrom_ = 0, parentAt_ = 0;
  bool parentRecorded_ = true;
  FrameRecording* outer_;
};
// Whether the first thing `root` paints is an opaque fill over all of `area`, so that what lies
// under the tree there is never seen.
bool paintsOpaquelyFirst(const RNode& root, const Rect& area);

}  // namespace orvek::ui
