// Pointer, scroll and key input: hit testing, gesture recognition, focus and shortcuts.

#include <cmath>
#include <functional>

#include "platform/ui/host.h"
#include "platform/ui/rnode.h"

namespace orvek::ui {

namespace {

// Turns pointer, wheel, key and text input into calls of the actions held in the tree's
// attributes. A press lives in pointer_ from pointerDown() until pointerUp() or windowFocusLost();
// it holds its target's path, not the node, because an update in between may replace nodes, and
// later steps look the path up again. dispatchLongPress() fires holds by elapsed time, and
// applyFocus() reports focus changes to both elements concerned. Keys go to the focused element
// and outward through its parents, then to tab movement, the top presentation and the shortcuts.
constexpr double kTapSlop = 10;
constexpr double kDoubleTapInterval = 0.4;

// Tells whether something pressable by sight lies at the point. Leaves count by their whole frame,
// while other nodes count through their kids, so the empty gaps of a container let the pointer
// through unless a content shape claims them.
bool drawsContentAt(RNode& n, Point p) {
  if (n.kind() == NodeKind::decor && n.attributes->hitTesting == false) return false;
  if (n.kind() == NodeKind::decor && n.attributes->contentShape) return n.frame.contains(p);
  switch (n.kind()) {
    case NodeKind::text:
    case NodeKind::symbol:
    case NodeKind::image:
    case NodeKind::canvas:
    case NodeKind::divider:
      return n.frame.contains(p);
    case NodeKind::shape: {
      // A solid fill with zero alpha counts as no fill; a stroke counts whatever its paint.
      bool visible = (n.data->fill && !(n.data->fill->kind == Paint::Kind::solid && n.data->fill->color.alpha <= 0)) ||
                     n.data->stroke;
      return visible && n.frame.contains(p);
    }
    case NodeKind::scroll:
    case NodeKind::clip:
      // Kids may reach past the frame of a scroll or clip, so points outside it are refused before
      // the kids are asked.
      if (!n.frame.contains(p)) return false;
      break;
    default: break;
  }
  for (auto& k : n.kids)
    if (drawsContentAt(*k, p)) return true;
  return false;
}

bool takesPointerAt(RNode& n, Point p) {
  if (n.attributes->contentShape) return n.frame.contains(p);
  return drawsContentAt(n, p);
}

// Kids are asked before the node itself, so a button inside a tappable row wins over the row.
// Apart from scrolls and clips, a node's frame does not limit its kids, and one that sticks out
// can still be hit.
RNode* hitIn(RNode& n, Point p) {
  if (n.kind() == NodeKind::decor && n.attributes->hitTesting == false) return nullptr;
  if ((n.kind() == NodeKind::scroll || n.kind() == NodeKind::clip) && !n.frame.contains(p)) return nullptr;
  // The kids from the top down: a background lies below the node it is behind.
  const bool background = n.kind() == NodeKind::layer && !n.data->overlayLayer;
  // For a background layer with two kids, i = 1 asks kid 0 and i = 0 asks kid 1, so the content
  // comes before its background; an overlay layer goes 1, then 0.
  for (size_t i = n.kids.size(); i-- > 0;)
    if (RNode* r = hitIn(*n.kids[background && i < 2 ? 1 - i : i], p)) return r;
  if (n.isInteractive() && takesPointerAt(n, p)) return &n;
  return nullptr;
}

Point local(const RNode& n, Point p) { return {p.x - n.frame.x, p.y - n.frame.y}; }

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Positions are relative to the node's present frame, the translation is not. With a frame at
// (100, 50), a drag from (110, 60) to (130, 60) gives (10, 10), (30, 10) and a translation of (20,
// 0).
DragValue dragValue(const RNode& n, Point start, Point now) {
  Point s = local(n, start), l = local(n, now);
  return {s, l, {now.x - start.x, now.y - start.y}, n.frame.size()};
}

}  // namespace

// While a presentation is shown, only the top one is searched; a miss there does not fall through
// to what lies below.
RNode* Host::hitTest(Point p, RNode** treeRoot) {
  *treeRoot = nullptr;
  if (!presented_.empty()) {
    Presented& top = *presented_.back();
    *treeRoot = top.tree.get();
    return hitIn(*top.tree, p);
  }
  *treeRoot = tree_.get();
  return hitIn(*tree_, p);
}

void Host::pointerHover(Point p) {
  update();
  if (pointer_) return;
  // The innermost element with a help text under the pointer, on the top presentation if any.
  std::string help;
  RNode* root = !presented_.empty() ? presented_.back()->tree.get() : tree_.get();
  std::function<void(RNode&)> walk = [&](RNode& n) {
    if (n.kind() == NodeKind::decor && n.attributes->hitTesting == false) return;
    if ((n.kind() == NodeKind::scroll || n.kind() == NodeKind::clip) && !n.frame.contains(p)) return;
    // Parents are visited before their kids, so a later, deeper match overwrites an outer one.
    if (n.kind() == NodeKind::decor && n.attributes->help && n.frame.contains(p)) help = *n.attributes->help;
    for (auto& k : n.kids) walk(*k);
  };
  walk(*root);
  if (help.empty()) {
    pointerExited();
    return;
  }
  // The clock restarts only when the text changes. Entering at time 5 shows the text from 5.6 on,
  // even if the pointer moves within the element meanwhile; once shown, the text stays where it
  // appeared.
  if (!hover_ || hover_->help != help) hover_ = Hover{p, help, time_};
  else hover_->at = tooltipShown_ ? hover_->at : p;
  updateTooltip();
}

void Host::pointerExited() {
  hover_.reset();
  updateTooltip();
}

std::optional<std::string> Host::tooltip() const {
  if (tooltipShown_ && hover_) return hover_->help;
  return std::nullopt;
}

void Host::updateTooltip() {
  bool show = hover_ && !pointer_ && time_ - hover_->since >= kTooltipDelay;
  if (show != tooltipShown_) {
    tooltipShown_ = show;
    // The tooltip is part of the records, so they go stale here, though the tree needs no new
    // build.
    recordsValid_ = false;
    if (invalidator_->onInvalidate) invalidator_->onInvalidate();
  }
}

void Host::pointerDown(Point p) {
  update();
  hover_.reset();
  updateTooltip();
  // A press whose release did not arrive is finished where it was last seen. Its actions may open
  // or close presentations, so this comes before presented_ is read.
  if (pointer_) pointerUp(pointer_->last);
  if (!presented_.empty()) {
    Presented& top = *presented_.back();
    // A press outside the top card is used up here: it closes a presentation that is not modal,
    // and reaches nothing below in either case.
    if (!top.card.contains(p)) {
      if (!top.modal()) dismiss(top.key);
      return;
    }
  }
  RNode* root = nullptr;
  RNode* target = hitTest(p, &root);
  if (!target) return;
  // The nearest focusable, enabled element from the target outward takes the focus; if there is
  // none, the focus stays where it was.
  for (RNode* f = target; f; f = f->parent)
    if (f->kind() == NodeKind::decor && f->attributes->focusable.value_or(false) && f->env.enabled) {
      applyFocus(f->path);
      break;
    }
  Pointer ptr;
  ptr.target = target->path;
  ptr.start = ptr.last = p;
  ptr.startTime = time_;
  ptr.dragging.assign(target->attributes->drags.size(), false);
  pointer_ = std::move(ptr);
  // Hit testing does not skip disabled elements, so one takes the press, without acting on it,
  // instead of letting it through to what is behind.
  if (!target->env.enabled) return;
  // Held, not copied: what the actions below do to the tree leaves these as they are.
  const SharedValue<Attributes> held = target->attributes;
  const Attributes& a = *held;
  if (a.buttonAction) {
    pointer_->pressedInside = true;
    if (a.onButtonPressed) a.onButtonPressed(true);
  }
  for (auto& h : a.holds)
    if (h.onPressingChanged) h.onPressingChanged(true);
  // A drag without a minimum distance starts at once and reports a zero translation.
  for (size_t i = 0; i < a.drags.size(); ++i)
    if (a.drags[i].minimumDistance <= 0) {
      pointer_->dragging[i] = true;
      if (a.drags[i].onChanged) a.drags[i].onChanged(dragValue(*target, p, p));
    }
}

void Host::pointerMove(Point p) {
  update();
  if (!pointer_) return;
  // Comes before the move is measured, so a hold whose time has already passed fires even if this
  // move goes too far. Its action may end the press, hence the second check of pointer_.
  dispatchLongPress();
  if (!pointer_) return;
  RNode* t = nodeAt(pointer_->target);
  if (!t) {
    pointer_.reset();
    return;
  }
  pointer_->last = p;
  if (!t->env.enabled) return;
  const SharedValue<Attributes> held = t->attributes;
  const Attributes& a = *held;
  double dist = distance(p, pointer_->start);
  // Stays set for the rest of the press: coming back to the start does not bring the tap back.
  if (dist > kTapSlop) pointer_->tapCancelled = true;
  // The attributes may have been rebuilt since the press began, with another number of drags, so
  // both lengths bound the loop.
  for (size_t i = 0; i < a.drags.size() && i < pointer_->dragging.size(); ++i) {
    // Once begun, a drag goes on. With a minimum of 5, distances 3, 6 and 2 report at 6 and at 2.
    if (!pointer_->dragging[i] && dist >= a.drags[i].minimumDistance) pointer_->dragging[i] = true;
    if (pointer_->dragging[i] && a.drags[i].onChanged) a.drags[i].onChanged(dragValue(*t, pointer_->start, p));
  }
  // Moving no longer cancels a hold that has fired; pointerUp() then reports the end of its press.
  if (!pointer_->holdFired && !pointer_->holdCancelled)
    for (auto& h : a.holds)
      if (dist > h.maximumDistance) {
        pointer_->holdCancelled = true;
        if (h.onPressingChanged) h.onPressingChanged(false);
      }
  if (a.buttonAction) {
    // Unlike a tap, a button goes by its frame with 10 points around it: one from x 100 to 180
    // stays pressed from 90 to 190, and can be left and entered again.
    bool inside = t->frame.insetBy(-kTapSlop, -kTapSlop).contains(p);
    if (inside != pointer_->pressedInside) {
      pointer_->pressedInside = inside;
      if (a.onButtonPressed) a.onButtonPressed(inside);
    }
  }
}

void Host::pointerUp(Point p) {
  update();
  if (!pointer_) return;
  // A release at a new place counts as a move first, so drags, holds and the button judge the
  // final position.
  if (distance(p, pointer_->last) > 0) pointerMove(p);
  if (!pointer_) return;
  dispatchLongPress();
  if (!pointer_) return;
  // The press is taken out of pointer_ before its actions run, so an action that calls into the
  // host finds none under way.
  Pointer ptr = std::move(*pointer_);
  pointer_.reset();
  RNode* t = nodeAt(ptr.target);
  if (!t || !t->env.enabled) return;
  const SharedValue<Attributes> held = t->attributes;
  const Attributes& a = *held;
  for (size_t i = 0; i < a.drags.size() && i < ptr.dragging.size(); ++i)
    if (ptr.dragging[i] && a.drags[i].onEnded) a.drags[i].onEnded(dragValue(*t, ptr.start, p));
  // Cancelled holds were already told in pointerMove().
  if (!ptr.holdCancelled)
    for (auto& h : a.holds)
      if (h.onPressingChanged) h.onPressingChanged(false);
  if (a.buttonAction) {
    if (ptr.pressedInside && a.onButtonPressed) a.onButtonPressed(false);
    if (ptr.pressedInside) a.buttonAction();
  }
  if (!a.taps.empty() && !ptr.tapCancelled && !ptr.holdFired) {
    // With actions for one and two taps, a tap at 1.0 runs the first and one at 1.3 the second; a
    // single tap does not wait to see whether another follows.
    if (lastTapTarget_ == ptr.target && time_ - lastTapTime_ <= kDoubleTapInterval) ++tapCount_;
    else tapCount_ = 1;
    lastTapTarget_ = ptr.target;
    lastTapTime_ = time_;
    int most = 1;
    for (auto& tap : a.taps) most = std::max(most, tap.count);
    int count = tapCount_;
    // Starting over at the highest count makes a third quick tap a first one again.
    if (tapCount_ >= most) tapCount_ = 0;
    for (auto& tap : a.taps)
      if (tap.count == count && tap.action) tap.action();
  }
}

// Ends a press much as pointerUp() does, with drags ending at the last known point, but runs
// neither the button's action nor taps.
void Host::windowFocusLost() {
  update();
  if (pointer_) {
    Pointer ptr = std::move(*pointer_);
    pointer_.reset();
    RNode* t = nodeAt(ptr.target);
    if (t && t->env.enabled) {
      const SharedValue<Attributes> held = t->attributes;
      const Attributes& a = *held;
      for (size_t i = 0; i < a.drags.size() && i < ptr.dragging.size(); ++i)
        if (ptr.dragging[i] && a.drags[i].onEnded) a.drags[i].onEnded(dragValue(*t, ptr.start, ptr.last));
      if (!ptr.holdCancelled)
        for (auto& h : a.holds)
          if (h.onPressingChanged) h.onPressingChanged(false);
      if (a.buttonAction && ptr.pressedInside && a.onButtonPressed) a.onButtonPressed(false);
    }
  }
  applyFocus(std::nullopt);
}

void Host::dispatchLongPress() {
  if (!pointer_ || pointer_->holdFired || pointer_->holdCancelled) return;
  RNode* t = nodeAt(pointer_->target);
  if (!t || !t->env.enabled) return;
  const SharedValue<Attributes> held = t->attributes;
  for (auto& h : held->holds)
    if (time_ - pointer_->startTime >= h.minimumDuration) {
      // Set before the action runs, so that a call back into the host cannot fire the hold twice;
      // it also keeps pointerUp() from counting a tap.
      pointer_->holdFired = true;
      if (h.action) h.action();
      return;
    }
}

void Host::scroll(Point p, double dx, double dy) {
  update();
  RNode* found = nullptr;
  RNode* root = !presented_.empty() ? presented_.back()->tree.get() : tree_.get();
  // One scroll view is chosen, the last match visited; movement left over at its end is not passed
  // on to another.
  visitHooks(*root, [&](RNode& n) {
    if (n.kind() == NodeKind::scroll && n.frame.contains(p)) found = &n;
  });
  if (!found) return;
  Point offset = found->scrollOffset;
  // A horizontal scroll view takes dy when dx is zero, so a plain wheel moves it too.
  if (found->data->axis == Axis::vertical) offset.y += dy;
  else offset.x += dx != 0 ? dx : dy;
  // Content 1000 high in a frame of 600 scrolls from 0 to 400. For content smaller than its frame
  // the limit must be 0, since std::clamp needs an upper bound no lower than the first.
  double maxX = std::max(0.0, found->contentSize.width - found->frame.width);
  double maxY = std::max(0.0, found->contentSize.height - found->frame.height);
  offset = {std::clamp(offset.x, 0.0, maxX), std::clamp(offset.y, 0.0, maxY)};
  found->scrollOffset = offset;
  // Also noted by path, because the node's own offset goes when a build replaces the node.
  scrollOffsets_[found->path] = offset;
  invalidator_->invalidateLayout();
}

void Host::applyFocus(std::optional<std::string> path) {
  if (path == focused_) return;
  auto old = focused_;
  // Changed before the callbacks, so they see the new focus; the old element hears of its loss
  // before the new one of its gain.
  focused_ = path;
  if (old)
    if (RNode* n = nodeAt(*old))
      if (auto f = n->attributes->onFocusChange) f(false);
  if (path)
    if (RNode* n = nodeAt(*path))
      if (auto f = n->attributes->onFocusChange) f(true);
}

void Host::focus(const std::string& path) {
  update();
  // An element that cannot take focus hands it to the first one inside it that can.
  std::string target = path;
  if (RNode* n = nodeAt(path)) {
    RNode* found = nullptr;
    visit(*n, [&](RNode& k) {
      if (!found && k.kind() == NodeKind::decor && k.attributes->focusable.value_or(false)) found = &k;
    });
    if (found) target = found->path;
  }
  applyFocus(target);
}

void Host::clearFocus() { applyFocus(std::nullopt); }

namespace {

// The first enabled match visited wins. A match uses up the key even when it has no action to run.
bool runShortcut(RNode& root, const KeyEvent& e) {
  RNode* match = nullptr;
  visit(root, [&](RNode& n) {
    if (match || n.kind() != NodeKind::decor || !n.env.enabled) return;
    for (const auto& s : n.attributes->shortcuts)
      if (s.key == e.key && s.modifiers == e.modifiers) match = &n;
  });
  if (!match) return false;
  auto action = match->attributes->buttonAction ? match->attributes->buttonAction : match->attributes->activate;
  if (action) action();
  return true;
}

}  // namespace

bool Host::typeText(const std::string& text) {
  update();
  if (!focused_ || text.empty()) return false;
  KeyEvent e{{}, 0, KeyPhase::down, text};
  // Offers the text to the focused element, then to its parents, until a handler returns true.
  // Handlers bound to a named key are passed over.
  for (RNode* n = nodeAt(*focused_); n; n = n->parent) {
    if (n->kind() != NodeKind::decor || !n->env.enabled) continue;
    auto handlers = n->attributes->keyHandlers;
    for (auto& h : handlers)
      if (h.key.empty() && h.handler && h.handler(e)) return true;
  }
  return false;
}

bool Host::key(const KeyEvent& e) {
  update();
  Presented* top = presented_.empty() ? nullptr : presented_.back().get();
  if (focused_) {
    RNode* start = nodeAt(*focused_);
    for (RNode* n = start; n; n = n->parent) {
      if (n->kind() != NodeKind::decor || !n->env.enabled) continue;
      auto handlers = n->attributes->keyHandlers;
      for (auto& h : handlers) {
        // A handler without a key sees all keys; one that returns false lets the event go on to
        // the next handler and then outward.
        if (!h.key.empty() && h.key != e.key) continue;
        if (std::find(h.phases.begin(), h.phases.end(), e.phase) == h.phases.end()) continue;
        if (h.handler && h.handler(e)) return true;
      }
      // Space presses the focused element's own button, not a parent's, and only after its
      // handlers have declined it.
      if (n == start && e.key == "space" && e.phase == KeyPhase::down && n->attributes->buttonAction) {
        n->attributes->buttonAction();
        return true;
      }
    }
  }
  if (e.key == "tab" && e.phase == KeyPhase::down) {
    std::vector<std::string> order;
    visit(top ? *top->tree : *tree_, [&](RNode& n) {
      if (n.kind() == NodeKind::decor && n.attributes->focusable.value_or(false) && n.env.enabled) order.push_back(n.path);
    });
    if (order.empty()) return false;
    auto it = focused_ ? std::find(order.begin(), order.end(), *focused_) : order.end();
    bool back = e.modifiers & Modifier::shift;
    // Of three elements, tab from the last gives (2 + 1) % 3 = 0, and shift-tab from the first (0
    // + 3 - 1) % 3 = 2; adding the size first keeps the unsigned sum from going below zero.
    // Without a current place, it starts at the first, or at the last with shift.
    size_t i = it == order.end() ? (back ? order.size() - 1 : 0)
               : back            ? (size_t(it - order.begin()) + order.size() - 1) % order.size()
                                 : (size_t(it - order.begin()) + 1) % order.size();
    applyFocus(order[i]);
    return true;
  }
  if (e.phase != KeyPhase::down) return false;
  if (top) {
    if (runShortcut(*top->tree, e)) return true;
    bool dialog = top->request.kind == PresentationRequest::Kind::alert ||
                  top->request.kind == PresentationRequest::Kind::confirmationDialog;
    if (e.key == "escape" && e.modifiers == 0) {
      // Copied because the cancel action may itself remove the presentation, after which `top`
      // would point to nothing.
      std::string key = top->key;
      std::function<void()> cancel;
      if (dialog)
        for (auto& b : top->request.buttons)
          if (b.role == ButtonRole::cancel) cancel = b.action;
      if (cancel) cancel();
      dismiss(key);
      return true;
    }
    if (e.key == "return" && e.modifiers == 0 && dialog) {
      // Return stands for the first enabled button without a special role; if there is none, the
      // key goes on.
      for (auto& b : top->request.buttons)
        if (b.role == ButtonRole::none && !b.disabled) {
          auto action = b.action;
          std::string key = top->key;
          if (action) action();
          dismiss(key);
          return true;
        }
    }
    // A modal presentation keeps unused keys from the shortcuts below; under a popover or the like
    // they still work.
    if (top->modal()) return false;
  }
  return runShortcut(*tree_, e);
}

}  // namespace orvek::ui
