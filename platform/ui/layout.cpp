/*
 * Sizes and positions a tree of nodes in two passes that share per-node caches. `measure` answers
 * what size a node takes for a proposal and stores the answer on the node. `place` then hands a
 * node its final rectangle, asks its children again, mostly out of those caches, and recurses.
 * Both passes must make the same proposals to children, so the container cases in `computeSize`
 * and `place` have to be changed together. `layoutRoot` runs the two over a whole tree.
 * `relayoutReplaced` starts at one exchanged node and climbs only as far as the answers differ.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "platform/ui/image.h"
#include "platform/ui/symbols.h"
#include "platform/ui/text.h"
#include "platform/ui/tree.h"

namespace orvek::ui {

namespace {

constexpr double kDefaultSpacing = 8;
constexpr double kDefaultShapeSize = 10;

// False for an unset value and for infinity alike: in both cases there is no definite room to
// divide or to compare with.
bool isFinite(const std::optional<double>& v) { return v && std::isfinite(*v); }

// These helpers let the stack code be written once for both directions: along is the direction the
// children follow, across the other one.
double along(Size s, Axis a) { return a == Axis::horizontal ? s.width : s.height; }
double across(Size s, Axis a) { return a == Axis::horizontal ? s.height : s.width; }
std::optional<double> along(const Proposal& p, Axis a) { return a == Axis::horizontal ? p.width : p.height; }
std::optional<double> across(const Proposal& p, Axis a) { return a == Axis::horizontal ? p.height : p.width; }
// Turns lengths along and across an axis back into width and height: on the vertical axis, main
// 100 and cross 40 become a proposal of width 40 and height 100.
Proposal makeProposal(Axis a, std::optional<double> main, std::optional<double> cross) {
  return a == Axis::horizontal ? Proposal{main, cross} : Proposal{cross, main};
}
Size makeSize(Axis a, double main, double cross) {
  return a == Axis::horizontal ? Size{main, cross} : Size{cross, main};
}

// The node's own font goes before the one handed down. Without a width the result serves to find
// the ideal size, and with one, the wrapped size.
TextLayout textLayout(const RNode& n, std::optional<double> width) {
  TextLayout t;
  t.text = n.env.uppercase ? uppercased(n.data->text) : n.data->text;
  t.font = n.data->ownFont.value_or(n.env.font);
  t.width = width;
  t.lineLimit = n.env.lineLimit;
  t.alignment = n.env.textAlignment;
  return t;
}

// A few values on the call stack, more on the heap: layout runs through every node of a tree
// built again, and should not allocate for the common small stack.
template <class T>
class Scratch {
 public:
  // The vector is sized only above 24 elements. Both stores are value-initialised, so numbers
  // start at 0 and pointers at null.
  explicit Scratch(size_t n) : size_(n) {
    if (n > kInline) heap_.resize(n);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* begin() { return size_ > kInline ? heap_.data() : inline_.data(); }
  T* end() { return begin() + size_; }
  T& operator[](size_t i) { return begin()[i]; }
  void shrink(size_t n) { size_ = std::min(size_, n); }

 private:
  static constexpr size_t kInline = 24;
  size_t size_;
  std::array<T, kInline> inline_{};
  std::vector<T> heap_;
};

// The kids that take part in layout: all but empty ones.
struct LaidOutKids : Scratch<RNode*> {
  explicit LaidOutKids(RNode& n) : Scratch<RNode*>(n.kids.size()) {
    size_t count = 0;
    for (auto& k : n.kids)
      if (k->kind() != NodeKind::empty) (*this)[count++] = k.get();
    shrink(count);
  }
};

// Scratch can be neither copied nor moved. Returning a prvalue still works, since the object is
// then constructed directly in the caller's variable.
LaidOutKids laidOutKids(RNode& n) { return LaidOutKids(n); }

double spacingOf(const RNode& n) { return n.data->stack.spacing.value_or(kDefaultSpacing); }

// The sizes of a stack's children for a proposal: the least flexible child is offered its
// share of the room first.
void stackChildSizes(RNode& n, const Proposal& p, Axis axis, Builder& b, Scratch<Size>& sizes) {
  LaidOutKids kids(n);
  if (kids.empty()) return;
  // The early return above matters here: with no kids, the unsigned `size() - 1` would wrap to a
  // huge number.
  double spacing = spacingOf(n) * double(kids.size() - 1);
  auto cross = across(p, axis);
  auto main = along(p, axis);
  // With no definite length there is nothing to share out, so each child, spacers included, gets
  // the stack's own proposal and may answer with its ideal or endless length.
  if (!main || !std::isfinite(*main)) {
    for (size_t i = 0; i < kids.size(); ++i) sizes[i] = measure(*kids[i], makeProposal(axis, main, cross), b);
    return;
  }
  // The least flexible child is offered its share first; spacers come last and share what
  // the others leave, each keeping its minimum length.
  auto isSpacer = [&](size_t i) { return kids[i]->kind() == NodeKind::spacer; };
  // The minimum lengths of the spacers are held back from the start, so that the other children
  // cannot use them up.
  double reserved = 0;
  size_t others = 0;
  for (size_t i = 0; i < kids.size(); ++i) {
    if (isSpacer(i)) reserved += kids[i]->data->minLength;
    else ++others;
  }
  // How far each child's length can give: it orders the others only (every spacer can grow
  // without end), so a lone other child is not asked.
  Scratch<double> flexibility(kids.size());
  if (others > 1)
    for (size_t i = 0; i < kids.size(); ++i) {
      if (isSpacer(i)) continue;
      // Asking for length 0 and for endless length gives the two extremes. A fixed frame 50 wide
      // answers 50 twice, so its flexibility is 0, while a shape answers 0 and infinity. Both
      // answers stay in the child's cache.
      double lo = along(measure(*kids[i], makeProposal(axis, 0.0, cross), b), axis);
      double hi = along(measure(*kids[i], makeProposal(axis, kInfinity, cross), b), axis);
      flexibility[i] = hi - lo;
    }
  Scratch<size_t> order(kids.size());
  std::iota(order.begin(), order.end(), 0);
  // A strict order: non-spacers go before spacers, and among themselves by rising flexibility. Two
  // spacers are never before each other, so the stable sort leaves them in their original order.
  auto before = [&](size_t x, size_t y) {
    if (isSpacer(x) != isSpacer(y)) return !isSpacer(x);
    return !isSpacer(x) && flexibility[x] < flexibility[y];
  };
  // A stable insertion sort: stacks hold few children, and it needs no buffer.
  for (size_t k = 1; k < order.size(); ++k)
    for (size_t j = k; j > 0 && before(order[j], order[j - 1]); --j) std::swap(order[j], order[j - 1]);
  // For example, length 200 with spacing 8 holds a frame 50 wide, a shape and a spacer of minimum
  // 10: 200 - 16 - 10 leaves 174. The frame is offered 87 and takes 50, the shape is offered and
  // takes the remaining 124, and the spacer gets the 10 held back. With the two gaps that makes
  // 200 again.
  double remaining = std::max(0.0, *main - spacing - reserved);
  for (size_t k = 0; k < order.size(); ++k) {
    size_t i = order[k];
    // At the first spacer the held-back minimums return to the pool, so the spacers divide
    // everything that is left.
    if (k == others) remaining += reserved;
    // Counts the children of the current group still to be served, this one included, so the
    // divisor is at least 1 and the last of a group is offered all that remains.
    size_t left = k < others ? others - k : order.size() - k;
    // A child may take more than its share and drive `remaining` below zero. Later children are
    // then offered 0 and not a negative length.
    double share = std::max(0.0, remaining / double(left));
    // The size is stored at the child's own index, not at its turn in `order`, since callers walk
    // the sizes in the order of the kids.
    sizes[i] = measure(*kids[i], makeProposal(axis, share, cross), b);
    remaining -= along(sizes[i], axis);
  }
}

Size stackSize(RNode& n, const Proposal& p, Builder& b) {
  const auto& stack = n.data->stack;
  auto kids = laidOutKids(n);
  if (stack.kind == StackLayout::Kind::overlay) {
    // Children of an overlay do not compete for room: each gets the full proposal, and the stack
    // is as wide as its widest and as high as its highest child.
    Size s;
    for (RNode* k : kids) {
      Size c = measure(*k, p, b);
      s.width = std::max(s.width, c.width);
      s.height = std::max(s.height, c.height);
    }
    return s;
  }
  Axis axis = stack.kind == StackLayout::Kind::horizontal ? Axis::horizontal : Axis::vertical;
  Scratch<Size> sizes(kids.size());
  stackChildSizes(n, p, axis, b, sizes);
  // Starts from the gaps between the children, then adds their lengths. An empty stack has no
  // gaps, and testing for it keeps the unsigned subtraction from wrapping.
  double main = kids.empty() ? 0 : spacingOf(n) * double(kids.size() - 1);
  double cross = 0;
  for (Size s : sizes) {
    main += along(s, axis);
    cross = std::max(cross, across(s, axis));
  }
  return makeSize(axis, main, cross);
}

struct Columns {
  std::vector<double> widths;
  std::vector<double> spacings;  // after each column
};

// Resolves the column descriptions to widths. A single adaptive item repeats as often as it fits;
// otherwise each item gives one column, and those that are not fixed share what the fixed ones and
// the gaps leave.
Columns gridColumns(const RNode& n, std::optional<double> width) {
  const auto& items = n.data->columns;
  Columns c;
  if (items.empty()) return c;
  if (items.size() == 1 && items[0].kind == GridItem::Kind::adaptive) {
    const auto& it = items[0];
    int count = 1;
    double w = it.minimum;
    if (isFinite(width)) {
      // Count columns need count - 1 gaps, so one spacing is added to the width before dividing.
      // With width 350, minimum 100 and spacing 10, 360 / 110 gives 3 columns, each (350 - 20) / 3
      // = 110 wide if the maximum allows it. Below the minimum width there is still one column,
      // narrowed to the width.
      count = std::max(1, int(std::floor((*width + it.spacing) / (it.minimum + it.spacing))));
      w = std::min(it.maximum, (*width - it.spacing * (count - 1)) / count);
    }
    c.widths.assign(size_t(count), w);
    c.spacings.assign(size_t(count), it.spacing);
    return c;
  }
  double fixed = 0, spacing = 0;
  int flexible = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind == GridItem::Kind::fixed) fixed += items[i].minimum;
    else ++flexible;
    // The spacing of the last item has no column after it and takes no room.
    if (i + 1 < items.size()) spacing += items[i].spacing;
  }
  double share = 0;
  // -1 marks that no finite width is known, and such columns then fall back to their minimum.
  // Otherwise, width 300 with a fixed column of 100, two others and two gaps of 10 gives each of
  // the two (300 - 100 - 20) / 2 = 90.
  if (flexible > 0) share = isFinite(width) ? std::max(0.0, (*width - fixed - spacing) / flexible) : -1;
  for (const auto& it : items) {
    // The upper bound is raised to at least the minimum because `std::clamp` is undefined when its
    // bounds are reversed.
    double w = it.kind == GridItem::Kind::fixed ? it.minimum
               : share < 0                       ? it.minimum
                                                 : std::clamp(share, it.minimum, std::max(it.minimum, it.maximum));
    c.widths.push_back(w);
    c.spacings.push_back(it.spacing);
  }
  return c;
}

struct GridRows {
  Columns columns;
  std::vector<double> heights;
};

GridRows gridRows(RNode& n, std::optional<double> width, Builder& b) {
  GridRows g;
  g.columns = gridColumns(n, width);
  auto kids = laidOutKids(n);
  size_t perRow = std::max<size_t>(1, g.columns.widths.size());
  for (size_t i = 0; i < kids.size(); i += perRow) {
    // A row is as high as its highest cell, each measured at its column's width with the height
    // left open. The last row may hold fewer cells than there are columns.
    double h = 0;
    for (size_t j = 0; j < perRow && i + j < kids.size(); ++j)
      h = std::max(h, measure(*kids[i + j], Proposal{g.columns.widths[j], std::nullopt}, b).height);
    g.heights.push_back(h);
  }
  return g;
}

double columnsWidth(const Columns& c) {
  double w = 0;
  // Gaps count only between columns: widths 100 and 90 with spacings 10 and 10 make 200, not 210.
  for (size_t i = 0; i < c.widths.size(); ++i) w += c.widths[i] + (i + 1 < c.widths.size() ? c.spacings[i] : 0);
  return w;
}

double rowsHeight(const RNode& n, const std::vector<double>& heights) {
  double h = 0;
  for (size_t i = 0; i < heights.size(); ++i) h += heights[i] + (i + 1 < heights.size() ? n.data->rowSpacing : 0);
  return h;
}

// Infinity is passed through as it stands. That is how a shape reports that it can grow without
// end when a stack probes its flexibility.
double greedy(const std::optional<double>& p, double fallback) { return p ? *p : fallback; }

// Of a first-that-fits's children, the first whose ideal width fits the proposal, else the last.
size_t fittingChild(LaidOutKids& kids, const Proposal& p, Builder& b) {
  // The last child is never measured, as it is the answer when no other fits. Without a finite
  // width the first child is taken. The 1e-9 absorbs rounding, so a child exactly as wide as the
  // room still fits. Callers must rule out an empty list first.
  for (size_t i = 0; i + 1 < kids.size(); ++i)
    if (!isFinite(p.width) || measure(*kids[i], Proposal{std::nullopt, p.height}, b).width <= *p.width + 1e-9)
      return i;
  return kids.size() - 1;
}

// Works out one answer without looking it up or storing it for `n`; go through `measure`, which
// does both. Only measuring the children fills caches below.
Size computeSize(RNode& n, const Proposal& p, Builder& b) {
  const NodeData& d = *n.data;
  switch (d.kind) {
    case NodeKind::empty: return {};
    case NodeKind::text: {
      // The unwrapped size is kept apart from the cached answers because it serves every proposal:
      // a text is measured again only when the offered width is less than its ideal one. The
      // proposed height plays no part.
      if (!n.idealText) n.idealText = measureText(textLayout(n, std::nullopt));
      Size s = *n.idealText;
      if (isFinite(p.width) && s.width > *p.width) s = measureText(textLayout(n, *p.width));
      return s;
    }
    case NodeKind::symbol: return symbolSize(d.text, d.ownFont.value_or(n.env.font));
    case NodeKind::image: {
      auto bitmap = imageNamed(d.text);
      Size natural = bitmap ? bitmap->size() : Size{};
      if (!d.resizable) return natural;
      // This also catches an image that was not found or has no extent, before its size is used as
      // a divisor below.
      if (d.contentMode == ContentMode::stretch || natural.width <= 0 || natural.height <= 0)
        return {p.width.value_or(natural.width), p.height.value_or(natural.height)};
      if (!p.width && !p.height) return natural;
      // A side without a proposal gets an infinite factor, which the next two lines replace by the
      // other side's. For an image of 200 by 100 offered 100 by 100, the factors are 0.5 and 1:
      // fit gives 100 by 50, fill gives 200 by 100.
      double sx = p.width ? *p.width / natural.width : kInfinity, sy = p.height ? *p.height / natural.height : kInfinity;
      if (!std::isfinite(sx)) sx = sy;
      if (!std::isfinite(sy)) sy = sx;
      double k = d.contentMode == ContentMode::fill ? std::max(sx, sy) : std::min(sx, sy);
      // Both factors are still infinite when, say, one side is offered infinity and the other
      // nothing.
      if (!std::isfinite(k)) return natural;
      return {natural.width * k, natural.height * k};
    }
    case NodeKind::shape:
    case NodeKind::canvas:
    case NodeKind::sizeReader:
      return {greedy(p.width, kDefaultShapeSize), greedy(p.height, kDefaultShapeSize)};
    case NodeKind::spacer: {
      if (n.stackAxis) {
        Axis a = *n.stackAxis;
        // Inside a stack a spacer has no extent across the axis, so it never makes the stack
        // thicker.
        return makeSize(a, std::max(d.minLength, along(p, a).value_or(d.minLength)), 0);
      }
      return {std::max(d.minLength, p.width.value_or(0)), std::max(d.minLength, p.height.value_or(0))};
    }
    case NodeKind::divider:
      // In a horizontal stack the line stands upright. In a vertical one, or outside any stack,
      // the unset or different axis compares unequal and the line lies flat.
      if (n.stackAxis == Axis::horizontal) return {1, p.height.value_or(0)};
      return {p.width.value_or(0), 1};
    case NodeKind::stack: return stackSize(n, p, b);
    case NodeKind::frame: {
      // A set side replaces the proposal for the child and is also the answer, even if the child
      // turns out larger. An unset side follows the child.
      Proposal cp{d.width ? d.width : p.width, d.height ? d.height : p.height};
      Size c = n.kids.empty() ? Size{} : measure(*n.kids[0], cp, b);
      return {d.width.value_or(c.width), d.height.value_or(c.height)};
    }
    case NodeKind::flexFrame: {
      const auto& f = *d.flex;
      // An offered length is held within the limits before the child sees it; without an offer the
      // child is asked for the frame's ideal length, if there is one.
      auto childProposal = [](std::optional<double> prop, std::optional<double> mn, std::optional<double> ideal,
                              std::optional<double> mx) -> std::optional<double> {
        if (!prop) return ideal;
        double v = *prop;
        if (mx) v = std::min(v, *mx);
        if (mn) v = std::max(v, *mn);
        return v;
      };
      Proposal cp{childProposal(p.width, f.minWidth, f.idealWidth, f.maxWidth),
                  childProposal(p.height, f.minHeight, f.idealHeight, f.maxHeight)};
      Size c = measure(*n.kids[0], cp, b);
      // A minimum alone lets the frame follow its child, but not past the proposal nor below the
      // minimum. A maximum makes it grow towards the proposal: a child 30 wide with 100 offered
      // and a maximum of 200 gives 100, and an infinite maximum fills whatever is offered.
      auto resolve = [](double child, std::optional<double> prop, std::optional<double> mn,
                        std::optional<double> ideal, std::optional<double> mx) {
        double proposed = prop ? *prop : ideal.value_or(child);
        double r = child;
        if (mn) r = std::max(*mn, std::min(r, proposed));
        if (mx) r = std::min(*mx, std::max(r, proposed));
        if (!prop && ideal && !mn && !mx) r = *ideal;
        return r;
      };
      return {resolve(c.width, p.width, f.minWidth, f.idealWidth, f.maxWidth),
              resolve(c.height, p.height, f.minHeight, f.idealHeight, f.maxHeight)};
    }
    case NodeKind::padding: {
      const auto& in = d.insets;
      double h = in.leading + in.trailing, v = in.top + in.bottom;
      // An unset side stays unset, so the child still answers with its ideal length. The insets
      // are added back in full: with 10 on both sides and a width of 15, the child is offered 0
      // and the result is at least 20.
      Proposal cp{p.width ? std::optional<double>(std::max(0.0, *p.width - h)) : std::nullopt,
                  p.height ? std::optional<double>(std::max(0.0, *p.height - v)) : std::nullopt};
      Size c = measure(*n.kids[0], cp, b);
      return {c.width + h, c.height + v};
    }
    case NodeKind::fixedSize: {
      // Dropping the proposal on a fixed side makes the child answer with its ideal length there,
      // whatever room there is.
      Proposal cp{d.fixedHorizontal ? std::nullopt : p.width, d.fixedVertical ? std::nullopt : p.height};
      return measure(*n.kids[0], cp, b);
    }
    case NodeKind::scroll: {
      // The content may be as long as it likes along the scrolling axis. The area itself takes
      // what it is offered, and the content's length only when nothing is offered.
      Size c = d.axis == Axis::vertical ? measure(*n.kids[0], Proposal{p.width, std::nullopt}, b)
                                        : measure(*n.kids[0], Proposal{std::nullopt, p.height}, b);
      return {greedy(p.width, c.width), greedy(p.height, c.height)};
    }
    case NodeKind::grid: {
      auto g = gridRows(n, p.width, b);
      // With a finite width the grid claims all of it, even if its columns need less; `place` then
      // centres them.
      double w = isFinite(p.width) ? *p.width : columnsWidth(g.columns);
      if (n.data->columns.size() == 1 && n.data->columns[0].kind == GridItem::Kind::adaptive && !isFinite(p.width))
        w = columnsWidth(g.columns);
      return {w, rowsHeight(n, g.heights)};
    }
    case NodeKind::firstThatFits: {
      auto kids = laidOutKids(n);
      return kids.empty() ? Size{} : measure(*kids[fittingChild(kids, p, b)], p, b);
    }
    // The first child alone decides. For a layer this means that a background or overlay never
    // changes the size of what it is attached to.
    default:  // layer, decor, opacity, shadow, clip, offset
      return n.kids.empty() ? Size{} : measure(*n.kids[0], p, b);
  }
}

using Answers = std::vector<std::pair<Proposal, Size>>;

// The answers' storage of the nodes replaced (see `relayoutReplaced`), for nodes that have none:
// a frame of changes replaces about as many nodes as the one before.
std::vector<Answers>& spareAnswers() {
  // One pool for each thread, so it needs no lock.
  thread_local std::vector<Answers> spare;
  return spare;
}

}  // namespace

Size measure(RNode& n, const Proposal& p, Builder& b) {
  // A linear search is enough for the few proposals a node gets. Nothing here notices that a child
  // has changed, so whoever exchanges one must clear the answers of the nodes above it, as
  // `relayoutFrom` does.
  for (const auto& [prop, size] : n.cache)
    if (prop == p) return size;
  Size s = computeSize(n, p, b);
  // No capacity means that this node has never stored an answer or has had its storage moved away.
  // Pooled vectors were emptied before they went in, so no foreign answer can come along.
  if (n.cache.capacity() == 0) {
    if (auto& spare = spareAnswers(); !spare.empty()) {
      n.cache = std::move(spare.back());
      spare.pop_back();
    } else {
      n.cache.reserve(4);
    }
  }
  n.cache.emplace_back(p, s);
  return s;
}

void place(RNode& n, const Rect& rect, Builder& b) {
  // Taken before the frame is overwritten: the size reader below compares it with the new size.
  const Size placedSize = n.frame.size();
  if (!(n.frame == rect)) markRedraw(n);
  n.frame = rect;
  const NodeData& d = *n.data;
  // Children are measured for the size really granted, which can differ from the proposal that led
  // to it.
  Proposal p = Proposal::of(rect.size());
  switch (d.kind) {
    case NodeKind::stack: {
      auto kids = laidOutKids(n);
      if (d.stack.kind == StackLayout::Kind::overlay) {
        for (RNode* k : kids) place(*k, align(measure(*k, p, b), rect, d.stack.alignment), b);
        return;
      }
      Axis axis = d.stack.kind == StackLayout::Kind::horizontal ? Axis::horizontal : Axis::vertical;
      Scratch<Size> sizes(kids.size());
      // The same division as in `stackSize`, now for the granted size, so the children's lengths
      // match what the stack reported when that size is what it was asked about.
      stackChildSizes(n, p, axis, b, sizes);
      double cursor = axis == Axis::horizontal ? rect.x : rect.y;
      for (size_t i = 0; i < kids.size(); ++i) {
        Rect slot = axis == Axis::horizontal ? Rect{cursor, rect.y, sizes[i].width, rect.height}
                                             : Rect{rect.x, cursor, rect.width, sizes[i].height};
        // The slot is exactly as long as its child, so only the alignment across the axis has an
        // effect; the other half is a filler.
        Alignment a = axis == Axis::horizontal ? Alignment{HAlign::leading, d.stack.alignment.vertical}
                                               : Alignment{d.stack.alignment.horizontal, VAlign::top};
        place(*kids[i], align(sizes[i], slot, a), b);
        cursor += along(sizes[i], axis) + spacingOf(n);
      }
      return;
    }
    case NodeKind::frame: {
      Proposal cp{d.width ? d.width : p.width, d.height ? d.height : p.height};
      place(*n.kids[0], align(measure(*n.kids[0], cp, b), rect, d.alignment), b);
      return;
    }
    case NodeKind::flexFrame: {
      const auto& f = *d.flex;
      auto clampTo = [](double v, std::optional<double> mn, std::optional<double> mx) {
        if (mx) v = std::min(v, *mx);
        if (mn) v = std::max(v, *mn);
        return v;
      };
      // Must give what `childProposal` in `computeSize` gives for a set length, or the child would
      // be placed with another size than the frame was measured with.
      Proposal cp{clampTo(rect.width, f.minWidth, f.maxWidth), clampTo(rect.height, f.minHeight, f.maxHeight)};
      place(*n.kids[0], align(measure(*n.kids[0], cp, b), rect, f.alignment), b);
      return;
    }
    case NodeKind::padding: {
      const auto& in = d.insets;
      Rect inner{rect.x + in.leading, rect.y + in.top, std::max(0.0, rect.width - in.leading - in.trailing),
                 std::max(0.0, rect.height - in.top - in.bottom)};
      place(*n.kids[0], align(measure(*n.kids[0], Proposal::of(inner.size()), b), inner, Alignment::center()), b);
      return;
    }
    case NodeKind::layer: {
      place(*n.kids[0], rect, b);
      // The second child is offered the size of the first one's rectangle and may answer with a
      // larger or smaller one, which is then aligned to it.
      RNode& second = *n.kids[1];
      place(second, align(measure(second, p, b), rect, d.alignment), b);
      return;
    }
    case NodeKind::offset:
      // Only the child moves. The node keeps its own frame, so its neighbours are laid out as if
      // there were no offset.
      place(*n.kids[0], rect.offsetBy(d.offset.x, d.offset.y), b);
      return;
    case NodeKind::fixedSize: {
      Proposal cp{d.fixedHorizontal ? std::nullopt : p.width, d.fixedVertical ? std::nullopt : p.height};
      place(*n.kids[0], align(measure(*n.kids[0], cp, b), rect, Alignment::center()), b);
      return;
    }
    case NodeKind::scroll: {
      RNode& content = *n.kids[0];
      Size c = d.axis == Axis::vertical ? measure(content, Proposal{rect.width, std::nullopt}, b)
                                        : measure(content, Proposal{std::nullopt, rect.height}, b);
      if (d.axis == Axis::vertical) c.width = std::max(c.width, 0.0);
      n.contentSize = c;
      double maxX = std::max(0.0, c.width - rect.width), maxY = std::max(0.0, c.height - rect.height);
      // Content may have shrunk since the last pass: with content 500 high in an area of 300, an
      // offset of 250 is pulled back to 200, so no blank room shows past the end.
      n.scrollOffset = {std::clamp(n.scrollOffset.x, 0.0, maxX), std::clamp(n.scrollOffset.y, 0.0, maxY)};
      Rect contentRect{rect.x - n.scrollOffset.x, rect.y - n.scrollOffset.y, c.width, c.height};
      // Content narrower or shorter than the area is centred across the scrolling axis.
      if (d.axis == Axis::vertical && c.width < rect.width) contentRect.x = rect.x + (rect.width - c.width) / 2;
      if (d.axis == Axis::horizontal && c.height < rect.height) contentRect.y = rect.y + (rect.height - c.height) / 2;
      place(content, contentRect, b);
      return;
    }
    case NodeKind::grid: {
      auto g = gridRows(n, rect.width, b);
      auto kids = laidOutKids(n);
      size_t perRow = std::max<size_t>(1, g.columns.widths.size());
      double total = columnsWidth(g.columns);
      // Columns narrower than the grid are centred as a block; wider ones start at the leading
      // edge and run over on the other side.
      double x0 = rect.x + std::max(0.0, (rect.width - total) / 2);
      double y = rect.y;
      for (size_t row = 0; row * perRow < kids.size(); ++row) {
        double x = x0;
        for (size_t j = 0; j < perRow && row * perRow + j < kids.size(); ++j) {
          RNode& k = *kids[row * perRow + j];
          Rect cell{x, y, g.columns.widths[j], g.heights[row]};
          place(k, align(measure(k, Proposal::of(cell.size()), b), cell, d.cellAlignment), b);
          x += g.columns.widths[j] + g.columns.spacings[j];
        }
        y += g.heights[row] + d.rowSpacing;
      }
      return;
    }
    case NodeKind::sizeReader: {
      // Its content is built again only for a new size (or with the view that made it).
      if (n.kids.empty() || !(placedSize == rect.size())) {
        // The new content takes the same path as the old, so the old is released and handed back
        // before the build. The node's cached answers stay right, since a size reader is measured
        // without looking at its content.
        if (!n.kids.empty()) b.release(n.path + "/content");
        for (auto& k : n.kids) b.recycle(std::move(k));
        n.kids.clear();
        Node content = d.build(rect.size());
        n.kids.push_back(b.build(content, n.path + "/content", n.env, &n));
        recountHooks(n);
        markRedraw(n);
      }
      RNode& k = *n.kids[0];
      place(k, align(measure(k, p, b), rect, Alignment::topLeading()), b);
      return;
    }
    case NodeKind::firstThatFits: {
      auto kids = laidOutKids(n);
      if (kids.empty()) return;
      RNode* keep = kids[fittingChild(kids, p, b)];
      // The others are let go: only a build of what holds it chooses again.
      for (auto& k : n.kids)
        if (n.kids.size() > 1 && k.get() == keep) {
          // The kept child is moved out before the list is emptied, or it would go with the
          // others. The loop's own list has changed by then, so the `break` below is required.
          auto kept = std::move(k);
          for (auto& other : n.kids) b.recycle(std::move(other));
          n.kids.clear();
          n.kids.push_back(std::move(kept));
          recountHooks(n);
          markRedraw(n);
          break;
        }
      place(*n.kids[0], align(measure(*n.kids[0], p, b), rect, Alignment::center()), b);
      return;
    }
    case NodeKind::text:
    case NodeKind::symbol:
    case NodeKind::image:
    case NodeKind::shape:
    case NodeKind::canvas:
    case NodeKind::spacer:
    case NodeKind::divider:
    case NodeKind::empty:
      return;
    default:  // decor, opacity, shadow, clip
      if (!n.kids.empty()) place(*n.kids[0], rect, b);
      return;
  }
}

void layoutRoot(RNode& root, const Rect& bounds, Builder& b) {
  // The root may answer with less or more than the bounds, and is then centred in them at its own
  // size.
  Size s = measure(root, Proposal::of(bounds.size()), b);
  place(root, align(s, bounds, Alignment::center()), b);
}

// Takes the answers out of the node and leaves its cache without them, so call it on the node
// about to be replaced, before that happens. The result is what `relayoutReplaced` compares the
// new node with.
Placement placementOf(RNode& n) { return {std::move(n.cache), n.frame, n.kind() == NodeKind::empty}; }

namespace {

void relayoutFrom(RNode& node, Placement& was, const Rect& bounds, Builder& b) {
  for (RNode* n = &node;;) {
    // Layout is a function of the answers: the same answers place everything around alike.
    bool same = !was.answers.empty() && was.empty == (n->kind() == NodeKind::empty);
    // Puts every question the old node was asked to the new one. If a text answered 40 by 20 and
    // its successor does too, the parent cannot tell them apart. With no recorded answers nothing
    // can be compared, and the climb goes on.
    for (size_t i = 0; same && i < was.answers.size(); ++i)
      same = measure(*n, was.answers[i].first, b) == was.answers[i].second;
    if (same) {
      // The surroundings stay as they are, and only this subtree is placed, in the frame the old
      // node had.
      place(*n, was.frame, b);
      return;
    }
    if (!n->parent) {
      layoutRoot(*n, bounds, b);
      return;
    }
    n = n->parent;
    // The parent's answers, in the storage of those before (kept for later measures).
    std::swap(was.answers, n->cache);
    // The parent's answers were built on the child that changed, so they must go before it is
    // measured again. Its other children keep theirs, which keeps each step up cheap.
    n->cache.clear();
    was.frame = n->frame;
    was.empty = false;
  }
}

}  // namespace

void relayoutReplaced(RNode& node, Placement was, const Rect& bounds, Builder& b) {
  // Empty nodes are left out of layout: one that stays empty changes nothing.
  if (!was.empty || node.kind() != NodeKind::empty) relayoutFrom(node, was, bounds, b);
  // Bounds the memory the pool can hold on to; storage beyond that is freed with `was`.
  constexpr size_t kMostSpare = 256;
  if (was.answers.capacity() > 0 && spareAnswers().size() < kMostSpare) {
    was.answers.clear();
    spareAnswers().push_back(std::move(was.answers));
  }
}

}  // namespace orvek::ui
