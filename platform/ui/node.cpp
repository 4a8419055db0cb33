/*
 * Builds the immutable descriptions from which a user interface is laid out and drawn. Free
 * functions such as `Text` or `HStack` fill a fresh `NodeData` and seal it in a `Node`, and
 * modifiers return a new node while the receiver stays usable. Most modifiers wrap the receiver in
 * a further node, so the order of calls decides the nesting. Those for input, accessibility and
 * presentations collect in one `decor` node as long as they follow each other directly. Callbacks
 * and content builders are only stored here, not called.
 */
#include "platform/ui/node.h"

#include <algorithm>

#include "platform/ui/block_lists.h"

namespace orvek::ui {

namespace {

// The data can be changed only until a `Node` takes it over, so every field has to be set before
// that.
std::shared_ptr<NodeData> make(NodeKind kind, Children children = {}) {
  auto d = recycledShared<NodeData>();
  d->kind = kind;
  d->children = std::move(children);
  return d;
}

// Callers edit the copy, since the original may be held by other nodes.
std::shared_ptr<NodeData> copyOf(const NodeData& data) { return recycledShared<NodeData>(data); }

// Calls `edit` exactly once and before returning. The modifiers rely on this when their lambdas
// capture arguments by reference and move out of them.
template <class Edit>
Node wrap(const Node& child, NodeKind kind, const Edit& edit) {
  auto d = make(kind, Children(child));
  edit(*d);
  return Node(std::move(d));
}

// Changes what the environment hands down below `child`.
template <class Edit>
Node changed(const Node& child, const Edit& edit) {
  // Adds a node of its own for each call, with only the field that `edit` sets; nothing is merged
  // with an environment node already there.
  return wrap(child, NodeKind::environment, [&](NodeData& d) { edit(d.environment.edit()); });
}

}  // namespace

Node::Node() {
  // Nodes are immutable: every empty node shares one.
  static const std::shared_ptr<const NodeData> empty = make(NodeKind::empty);
  // Default construction thus costs no allocation, and `data_` is set from the start, which
  // `isEmpty` depends on.
  data_ = empty;
}

// Also true for the placeholder that `When` returns for a false condition.
bool Node::isEmpty() const { return data_->kind == NodeKind::empty; }

// Since this wraps, its place in a chain matters: padding applied before a background lies inside
// the coloured area, padding applied after it lies outside.
Node Node::padding(EdgeInsets insets) const {
  return wrap(*this, NodeKind::padding, [&](NodeData& d) { d.insets = insets; });
}

Node Node::frame(std::optional<double> width, std::optional<double> height, Alignment alignment) const {
  // A side left unset takes its length from the child in layout, so `frame(100, nullopt)` fixes
  // the width alone.
  return wrap(*this, NodeKind::frame, [&](NodeData& d) {
    d.width = width;
    d.height = height;
    d.alignment = alignment;
  });
}

Node Node::frame(FlexFrame request) const {
  return wrap(*this, NodeKind::flexFrame, [&](NodeData& d) { d.flex = request; });
}

Node Node::fixedSize(bool horizontal, bool vertical) const {
  return wrap(*this, NodeKind::fixedSize, [&](NodeData& d) {
    d.fixedHorizontal = horizontal;
    d.fixedVertical = vertical;
  });
}

Node Node::offset(double x, double y) const {
  return wrap(*this, NodeKind::offset, [&](NodeData& d) { d.offset = {x, y}; });
}

Node Node::background(Node content, Alignment alignment) const {
  // The receiver goes first and the content second. Layout takes the size from the first child and
  // offers it to the second, so swapping them would let the background decide the size.
  auto d = make(NodeKind::layer, Children(*this, std::move(content)));
  d->alignment = alignment;
  d->overlayLayer = false;
  return Node(d);
}

Node Node::overlay(Node content, Alignment alignment) const {
  auto d = make(NodeKind::layer, Children(*this, std::move(content)));
  d->alignment = alignment;
  // This flag is all that sets an overlay apart from a background; layout treats both alike.
  d->overlayLayer = true;
  return Node(d);
}

Node Node::id(std::string identity) const {
  // Copies the data where other modifiers wrap, so the identity sits on the node itself and no
  // level is added.
  auto d = copyOf(*data_);
  d->identity = std::move(identity);
  return Node(d);
}

Node Node::opacity(double value) const {
  return wrap(*this, NodeKind::opacity, [&](NodeData& d) { d.amount = value; });
}

Node Node::drawingGroup() const {
  // Shares the node kind of `opacity` but leaves `amount` at its default; only the flag is set.
  return wrap(*this, NodeKind::opacity, [](NodeData& d) { d.drawingGroup = true; });
}

Node Node::shadow(Color color, double radius, double x, double y) const {
  return wrap(*this, NodeKind::shadow, [&](NodeData& d) { d.shadowStyle = {color, radius, x, y}; });
}

Node Node::clipShape(Shape shape) const {
  return wrap(*this, NodeKind::clip, [&](NodeData& d) { d.shape = shape; });
}

Node Node::font(Font f) const {
  return changed(*this, [&](EnvironmentChange& e) { e.font = f; });
}

Node Node::fontTransform(std::function<Font(Font)> transform) const {
  // Kept in a field apart from a fixed font, so one change can carry either.
  return changed(*this, [&](EnvironmentChange& e) { e.fontTransform = std::move(transform); });
}

Node Node::foreground(Paint paint) const {
  return changed(*this, [&](EnvironmentChange& e) { e.foreground = std::move(paint); });
}

Node Node::tint(Color color) const {
  return changed(*this, [&](EnvironmentChange& e) { e.tint = color; });
}

Node Node::disabled(bool isDisabled) const {
  return changed(*this, [&](EnvironmentChange& e) { e.disabled = isDisabled; });
}

Node Node::lineLimit(int lines) const {
  return changed(*this, [&](EnvironmentChange& e) { e.lineLimit = lines; });
}

Node Node::textCaseUpper(bool upper) const {
  return changed(*this, [&](EnvironmentChange& e) { e.uppercase = upper; });
}

Node Node::multilineTextAlignment(HAlign alignment) const {
  return changed(*this, [&](EnvironmentChange& e) { e.textAlignment = alignment; });
}

// The copy shares its data with the receiver, so the count is at least 2 and the overload below
// cannot edit in place. That is what keeps a named node unchanged.
Node Node::decorate(const std::function<void(Attributes&)>& edit) const& { return Node(*this).decorate(edit); }

// Gathers attributes in one node where it can. In
// `Text("a").accessibilityLabel("x").accessibilityValue("y")` the first call wraps the text in a
// `decor` node, and the second finds that node held by the temporary alone and edits it there,
// without another copy or level.
Node Node::decorate(const std::function<void(Attributes&)>& edit) && {
  if (data_->kind == NodeKind::decor) {
    if (data_.use_count() == 1) {
      // No other node holds this one (made here, never shared): edit it as it stands.
      edit(const_cast<NodeData&>(*data_).attributes.edit());
      return std::move(*this);
    }
    // Someone else holds this node too, so the edit goes to a copy. The result is still a single
    // `decor` level.
    auto d = copyOf(*data_);
    edit(d->attributes.edit());
    return Node(d);
  }
  return wrap(*this, NodeKind::decor, [&](NodeData& d) { edit(d.attributes.edit()); });
}

Node Node::allowsHitTesting(bool allows) const {
  return decorate([&](Attributes& a) { a.hitTesting = allows; });
}

Node Node::contentShape(Shape shape) const {
  return decorate([&](Attributes& a) { a.contentShape = shape; });
}

Node Node::accessibilityIdentifier(std::string id) const& { return Node(*this).accessibilityIdentifier(std::move(id)); }

// The pairs of overloads exist for chains: this one passes a temporary on as a temporary, which
// allows the edit in place, while the const one works on a second handle.
Node Node::accessibilityIdentifier(std::string id) && {
  return std::move(*this).decorate([&](Attributes& a) { a.identifier = std::move(id); });
}

Node Node::accessibilityLabel(std::string label) const& { return Node(*this).accessibilityLabel(std::move(label)); }

Node Node::accessibilityLabel(std::string label) && {
  return std::move(*this).decorate([&](Attributes& a) { a.label = std::move(label); });
}

Node Node::accessibilityValue(std::string value) const& { return Node(*this).accessibilityValue(std::move(value)); }

Node Node::accessibilityValue(std::string value) && {
  return std::move(*this).decorate([&](Attributes& a) { a.value = std::move(value); });
}

Node Node::accessibilityHint(std::string hint) const {
  return decorate([&](Attributes& a) { a.hint = std::move(hint); });
}

Node Node::accessibilityAddTraits(unsigned traits) const& { return Node(*this).accessibilityAddTraits(traits); }

Node Node::accessibilityAddTraits(unsigned traits) && {
  return std::move(*this).decorate([&](Attributes& a) {
    // Setting a bit in one mask clears it in the other, so the last call wins: adding trait 4 and
    // then removing it leaves 4 in `removeTraits` and 0 in `addTraits`.
    a.addTraits |= traits;
    a.removeTraits &= ~traits;
  });
}

Node Node::accessibilityRemoveTraits(unsigned traits) const {
  return decorate([&](Attributes& a) {
    a.removeTraits |= traits;
    a.addTraits &= ~traits;
  });
}

Node Node::accessibilityHidden(bool hidden) const {
  return decorate([&](Attributes& a) { a.hidden = hidden; });
}

Node Node::accessibilityElement(AccessibilityChildren children) const {
  return decorate([&](Attributes& a) { a.children = children; });
}

Node Node::accessibilityAction(Callback<void()> activate) const& { return Node(*this).accessibilityAction(std::move(activate)); }

Node Node::accessibilityAction(Callback<void()> activate) && {
  return std::move(*this).decorate([&](Attributes& a) { a.activate = std::move(activate); });
}

Node Node::accessibilityAdjustable(Callback<void()> increment, Callback<void()> decrement) const {
  // The trait is set together with the callbacks, so callers need not add it themselves.
  return decorate([&](Attributes& a) {
    a.increment = std::move(increment);
    a.decrement = std::move(decrement);
    a.addTraits |= Trait::adjustable;
  });
}

Node Node::help(std::string text) const {
  return decorate([&](Attributes& a) { a.help = std::move(text); });
}

Node Node::onTap(Callback<void()> action, int count) const {
  // Appended, not replaced: a single and a double tap can sit on the same node, told apart by
  // their counts.
  return decorate([&](Attributes& a) { a.taps.push_back({count, std::move(action)}); });
}

Node Node::onDrag(DragGesture gesture) const {
  return decorate([&](Attributes& a) { a.drags.push_back(std::move(gesture)); });
}

Node Node::onLongPress(LongPressGesture gesture) const {
  return decorate([&](Attributes& a) { a.holds.push_back(std::move(gesture)); });
}

Node Node::onButton(Callback<void()> action, Callback<void(bool)> onPressed) const {
  // There is one slot for a button, unlike the list of taps, so a second call on the same `decor`
  // node replaces both callbacks of the first.
  return decorate([&](Attributes& a) {
    a.buttonAction = std::move(action);
    a.onButtonPressed = std::move(onPressed);
  });
}

Node Node::keyboardShortcut(std::string key, unsigned modifiers) const {
  return decorate([&](Attributes& a) { a.shortcuts.push_back({std::move(key), modifiers}); });
}

Node Node::onKeyPress(KeyPressHandler handler) const {
  return decorate([&](Attributes& a) { a.keyHandlers.push_back(std::move(handler)); });
}

Node Node::focusable(bool isFocusable) const {
  return decorate([&](Attributes& a) { a.focusable = isFocusable; });
}

Node Node::onFocusChange(Callback<void(bool)> action) const {
  return decorate([&](Attributes& a) { a.onFocusChange = std::move(action); });
}

Node Node::onAppear(Callback<void()> action) const {
  // Also a single slot: two calls in a row keep the later action. With a wrapping modifier such as
  // `padding` between them, each lands on a `decor` node of its own and both are kept.
  return decorate([&](Attributes& a) { a.onAppear = std::move(action); });
}

Node Node::onDisappear(Callback<void()> action) const {
  return decorate([&](Attributes& a) { a.onDisappear = std::move(action); });
}

namespace {

// Requests are appended, so a node can carry an alert and a sheet side by side, each with its own
// binding.
Node present(const Node& n, PresentationRequest request) {
  return n.decorate([&](Attributes& a) { a.presentations.push_back(std::move(request)); });
}

}  // namespace

Node Node::alert(Binding<bool> isPresented, std::string title, std::vector<DialogButton> buttons,
                 std::string message, std::optional<DialogTextField> field) const {
  PresentationRequest s;
  s.kind = PresentationRequest::Kind::alert;
  s.isPresented = std::move(isPresented);
  s.title = std::move(title);
  s.buttons = std::move(buttons);
  s.message = std::move(message);
  s.textField = std::move(field);
  return present(*this, std::move(s));
}

Node Node::confirmationDialog(Binding<bool> isPresented, std::string title, bool titleVisible,
                              std::vector<DialogButton> buttons, std::string message) const {
  PresentationRequest s;
  s.kind = PresentationRequest::Kind::confirmationDialog;
  s.isPresented = std::move(isPresented);
  s.title = std::move(title);
  s.titleVisible = titleVisible;
  s.buttons = std::move(buttons);
  s.message = std::move(message);
  return present(*this, std::move(s));
}

// The content is passed as a function and stored unbuilt, so describing a sheet that is not
// presented does not build its nodes.
Node Node::sheet(Binding<bool> isPresented, std::function<Node()> content, std::function<void()> onDismiss) const {
  PresentationRequest s;
  s.kind = PresentationRequest::Kind::sheet;
  s.isPresented = std::move(isPresented);
  s.content = std::move(content);
  s.onDismiss = std::move(onDismiss);
  return present(*this, std::move(s));
}

Node Node::popover(Binding<bool> isPresented, std::function<Node()> content) const {
  PresentationRequest s;
  s.kind = PresentationRequest::Kind::popover;
  s.isPresented = std::move(isPresented);
  s.content = std::move(content);
  return present(*this, std::move(s));
}

Node Node::menu(Binding<bool> isPresented, std::vector<MenuItem> items) const {
  PresentationRequest s;
  s.kind = PresentationRequest::Kind::menu;
  s.isPresented = std::move(isPresented);
  s.items = std::move(items);
  return present(*this, std::move(s));
}

Node Node::fileImporter(Binding<bool> isPresented, std::vector<FileType> types, bool allowsMultiple,
                        std::function<void(const FileResult&)> onCompletion) const {
  PresentationRequest s;
  s.kind = PresentationRequest::Kind::fileImporter;
  s.title = "Open";
  s.isPresented = std::move(isPresented);
  s.types = std::move(types);
  s.allowsMultiple = allowsMultiple;
  s.onCompletion = std::move(onCompletion);
  return present(*this, std::move(s));
}

Node Node::fileExporter(Binding<bool> isPresented, std::optional<std::vector<std::uint8_t>> bytes,
                        FileType type, std::string defaultName,
                        std::function<void(const FileResult&)> onCompletion) const {
  PresentationRequest s;
  s.kind = PresentationRequest::Kind::fileExporter;
  s.title = "Save";
  s.isPresented = std::move(isPresented);
  s.bytes = std::move(bytes);
  // An export has exactly one type, kept in the same list that an import fills with all the types
  // it accepts.
  s.types = {std::move(type)};
  s.defaultName = std::move(defaultName);
  s.onCompletion = std::move(onCompletion);
  return present(*this, std::move(s));
}

Node Empty() { return Node(); }

std::string contentTag(const Node& child);

// The content is an argument, so it has been built whatever the condition says; a false condition
// only drops it.
Node When(bool condition, Node content) {
  if (condition) return content;
  // Needs data of its own and not the shared empty node, because it carries a tag derived from the
  // content left out. Layout skips it like any empty node.
  auto d = make(NodeKind::empty);
  d->placeholderTag = contentTag(content);
  return Node(d);
}

Node Text(std::string text) {
  auto d = make(NodeKind::text);
  d->text = std::move(text);
  return Node(d);
}

Node Image(std::string name) {
  auto d = make(NodeKind::image);
  // The name goes into the same field as the characters of a text; the node kind decides whether
  // it is read as a name. `Symbol` does likewise.
  d->text = std::move(name);
  return Node(d);
}

namespace {

Node editedImage(const Node& n, const std::function<void(NodeData&)>& edit) {
  // Any other node is returned as it is, so these modifiers have to come before those that wrap:
  // `Image("a").padding(insets).resizable()` has no effect, as the outermost node is then the
  // padding.
  if (n.data().kind != NodeKind::image) return n;
  auto d = copyOf(n.data());
  edit(*d);
  return Node(d);
}

}  // namespace

Node Node::resizable() const {
  return editedImage(*this, [](NodeData& d) { d.resizable = true; });
}

Node Node::scaledToFill() const {
  // Setting `resizable` as well is required, since layout returns the natural size of an image
  // without it and never looks at the content mode.
  return editedImage(*this, [](NodeData& d) { d.resizable = true; d.contentMode = ContentMode::fill; });
}

Node Node::scaledToFit() const {
  return editedImage(*this, [](NodeData& d) { d.resizable = true; d.contentMode = ContentMode::fit; });
}

Node Node::hueRotation(double degrees) const {
  return changed(*this, [&](EnvironmentChange& e) { e.hueRotation = degrees; });
}

Node Symbol(std::string name) {
  auto d = make(NodeKind::symbol);
  d->text = std::move(name);
  return Node(d);
}

namespace {

// An unset spacing is passed on as unset and becomes 8 in layout; an explicit 0 stays 0.
Node stack(StackLayout::Kind kind, Children children, std::optional<double> spacing, Alignment alignment) {
  auto d = make(NodeKind::stack, std::move(children));
  d->stack = {kind, alignment, spacing};
  return Node(d);
}

}  // namespace

Node HStack(std::vector<Node> children, std::optional<double> spacing, VAlign alignment) {
  // Layout reads only the vertical alignment of a horizontal stack, so the horizontal half is a
  // filler. `VStack` is the mirror image.
  return stack(StackLayout::Kind::horizontal, std::move(children), spacing, {HAlign::center, alignment});
}

Node VStack(std::vector<Node> children, std::optional<double> spacing, HAlign alignment) {
  return stack(StackLayout::Kind::vertical, std::move(children), spacing, {alignment, VAlign::center});
}

Node ZStack(std::vector<Node> children, Alignment alignment) {
  // Overlaid children have no gaps, and layout does not read the spacing of this kind.
  return stack(StackLayout::Kind::overlay, std::move(children), 0.0, alignment);
}

Node HStack(std::initializer_list<Node> children, std::optional<double> spacing, VAlign alignment) {
  return stack(StackLayout::Kind::horizontal, children, spacing, {HAlign::center, alignment});
}

Node VStack(std::initializer_list<Node> children, std::optional<double> spacing, HAlign alignment) {
  return stack(StackLayout::Kind::vertical, children, spacing, {alignment, VAlign::center});
}

Node ZStack(std::initializer_list<Node> children, Alignment alignment) {
  return stack(StackLayout::Kind::overlay, children, 0.0, alignment);
}

Node Spacer(double minLength) {
  auto d = make(NodeKind::spacer);
  d->minLength = minLength;
  return Node(d);
}

Node Divider() { return Node(make(NodeKind::divider)); }

// Both the fill and the stroke may be left out. `Fill` sets only the first, `Stroke` and
// `StrokeBorder` only the second, and those two differ in the last field of the stroke alone.
Node ShapeNode(Shape shape, std::optional<Paint> fill, std::optional<ShapeStroke> stroke) {
  auto d = make(NodeKind::shape);
  d->shape = shape;
  d->fill = std::move(fill);
  d->stroke = std::move(stroke);
  return Node(d);
}

Node Fill(Paint paint, Shape shape) { return ShapeNode(shape, std::move(paint), std::nullopt); }

Node Stroke(Shape shape, Paint paint, double lineWidth) {
  return ShapeNode(shape, std::nullopt, ShapeStroke{std::move(paint), lineWidth, false});
}

Node StrokeBorder(Shape shape, Paint paint, double lineWidth) {
  return ShapeNode(shape, std::nullopt, ShapeStroke{std::move(paint), lineWidth, true});
}

Node Canvas(std::function<void(GraphicsContext&, Size)> draw) {
  auto d = make(NodeKind::canvas);
  d->draw = std::move(draw);
  return Node(d);
}

Node ScrollView(Node content, Axis axis, bool showsIndicators) {
  // Exactly one child, which layout relies on; several views have to be put in a stack first.
  auto d = make(NodeKind::scroll, Children(std::move(content)));
  d->axis = axis;
  d->showsIndicators = showsIndicators;
  return Node(d);
}

Node Grid(std::vector<GridItem> columns, std::vector<Node> cells, double rowSpacing, Alignment cellAlignment) {
  // Cells are a flat list that layout breaks into rows by the number of resolved columns: 7 cells
  // in 3 columns make rows of 3, 3 and 1.
  auto d = make(NodeKind::grid, std::move(cells));
  d->columns = std::move(columns);
  d->rowSpacing = rowSpacing;
  d->cellAlignment = cellAlignment;
  return Node(d);
}

Node SizeReader(std::function<Node(Size)> build) {
  auto d = make(NodeKind::sizeReader);
  // Stored for the placing pass, the first moment at which the final size is known. It runs again
  // when that size changes, so it can be called many times.
  d->build = std::move(build);
  return Node(d);
}

// The order of the children is the order of preference: the first whose ideal width fits is shown,
// so put the widest first and the one to fall back on last.
Node FirstThatFits(std::vector<Node> children) {
  return Node(make(NodeKind::firstThatFits, std::move(children)));
}

// The two general identifiers accept every path, even one without an extension. Otherwise only
// what follows the last dot counts: "Photo.PNG" is compared as "png", and "a.tar.gz" as "gz".
// Entries in `extensions` must therefore be lower-case and without a dot.
bool FileType::accepts(const std::string& path) const {
  if (identifier == "public.data" || identifier == "public.item") return true;
  auto dot = path.find_last_of('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  // The parameter is an unsigned char because `std::tolower` is undefined for negative values,
  // which a plain char can hold for bytes outside ASCII.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

}  // namespace orvek::ui
