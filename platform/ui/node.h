#pragma once

#include <algorithm>
#include <any>
#include <array>
#include <concepts>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/ui/accessibility_types.h"
#include "platform/ui/binding.h"
#include "platform/ui/block_lists.h"
#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/geometry.h"
#include "platform/ui/input_types.h"
#include "platform/ui/path.h"
#include "platform/ui/presentation_types.h"
#include "platform/ui/shared_value.h"

namespace orvek::ui {

class BuildContext;
class GraphicsContext;
class Node;

// A view: any value with `Node body(BuildContext&) const`. Its body is built from what it reads;
// the runtime builds it again when that changes.
template <class V>
concept ViewType = requires(const V& v, BuildContext& c) {
  { v.body(c) } -> std::convertible_to<Node>;
};

// The letters, digits and underscores of a type's (mangled) name: enough to tell views apart.
std::string viewTypeTag(const char* typeName);

struct AnyView {
  virtual ~AnyView() = default;
  virtual Node body(BuildContext& context) const = 0;
  // The view's type, as `viewTypeTag` gives it.
  virtual const std::string& typeName() const = 0;
};

template <class V>
struct ViewBox final : AnyView {
  explicit ViewBox(V v) : view(std::move(v)) {}
  Node body(BuildContext& context) const override;
  const std::string& typeName() const override {
    static const std::string tag = viewTypeTag(typeid(V).name());
    return tag;
  }
  V view = {};
};

enum class NodeKind {
  empty, text, symbol, shape, canvas, spacer, divider, stack, frame, flexFrame, padding,
  layer,      // background or overlay: the child sizes it, the secondary follows
  decor,      // attributes: accessibility, gestures, keys, focus, lifecycle, presentations
  environment, opacity, shadow, clip, fixedSize, offset, scroll, grid, sizeReader,
  firstThatFits, view, image
};

// How a resizable image fills what it is offered.
enum class ContentMode { stretch, fit, fill };

struct StackLayout {
  enum class Kind { horizontal, vertical, overlay };
  Kind kind = Kind::vertical;
  Alignment alignment = {};
  std::optional<double> spacing = {};  // absent: default spacing
};

struct FlexFrame {
  std::optional<double> minWidth = {}, idealWidth = {}, maxWidth = {};
  std::optional<double> minHeight = {}, idealHeight = {}, maxHeight = {};
  Alignment alignment = {};
};

struct ShapeStroke {
  Paint paint = {};
  double lineWidth = 1;
  bool inside = false;  // stroke border: inset by half the width
};

struct GridItem {
  enum class Kind { fixed, flexible, adaptive };
  Kind kind = Kind::flexible;
  double minimum = 10, maximum = kInfinity;  // fixed: minimum is the size
  double spacing = 8;                         // space after this column
  static GridItem fixed(double size, double spacing = 8) { return {Kind::fixed, size, size, spacing}; }
  static GridItem flexible(double min = 10, double max = kInfinity, double spacing = 8) {
    return {Kind::flexible, min, max, spacing};
  }
  static GridItem adaptive(double min, double max = kInfinity, double spacing = 8) {
    return {Kind::adaptive, min, max, spacing};
  }
};

struct EnvironmentChange {
  std::optional<Font> font = {};
  std::function<Font(Font)> fontTransform = {};
  std::optional<Paint> foreground = {};
  std::optional<Color> tint = {};
  std::optional<bool> disabled = {};
  std::optional<int> lineLimit = {};
  std::optional<bool> uppercase = {};
  std::optional<HAlign> textAlignment = {};
  std::optional<double> hueRotation = {};  // degrees, added to the one around
};

// Runs `action` after a build in which `value` differs from the one of the build before; not
// on the first build that shows it.
struct ChangeWatch {
  std::any value = {};
  std::function<bool(const std::any&, const std::any&)> equal = {};
  std::function<void(const std::any& oldValue, const std::any& newValue)> action = {};
};

struct Attributes {
  // Accessibility.
  std::optional<std::string> identifier, label, value, hint, help = {};
  unsigned addTraits = 0, removeTraits = 0;
  std::optional<bool> hidden = {};
  std::optional<AccessibilityChildren> children = {};
  Callback<void()> activate = {}, increment = {}, decrement = {};
  // Hit testing.
  std::optional<bool> hitTesting = {};
  std::optional<Shape> contentShape = {};
  // Gestures.
  std::vector<TapGesture> taps = {};
  std::vector<DragGesture> drags = {};
  std::vector<LongPressGesture> holds = {};
  Callback<void()> buttonAction = {};          // a button: runs on release inside
  Callback<void(bool)> onButtonPressed = {};   // the button's pressed look
  // Keyboard and focus.
  std::vector<KeyShortcut> shortcuts;  // run buttonAction (or activate)
  std::vector<KeyPressHandler> keyHandlers = {};
  std::optional<bool> focusable = {};
  Callback<void(bool)> onFocusChange = {};
  // Lifecycle.
  Callback<void()> onAppear = {}, onDisappear = {};
  std::vector<ChangeWatch> changes = {};
  // Presentations shown above everything while their flag is set.
  std::vector<PresentationRequest> presentations = {};
};

struct NodeData;

// A node of the view tree: an immutable value; modifiers return a new node around this one.
class Node {
 public:
  Node();
  explicit Node(std::shared_ptr<const NodeData> data) : data_(std::move(data)) {}
  template <ViewType V>
    requires(!std::same_as<V, Node>)
  Node(V view);  // NOLINT: a view is a node

  const NodeData& data() const { return *data_; }
  std::shared_ptr<const NodeData> shared() const { return data_; }
  bool isEmpty() const;

  // Layout.
  Node padding(double all) const { return padding(EdgeInsets::all(all)); }
  Node padding(EdgeInsets insets) const;
  Node paddingHorizontal(double v) const { return padding(EdgeInsets::horizontal(v)); }
  Node paddingVertical(double v) const { return padding(EdgeInsets::vertical(v)); }
  Node frame(std::optional<double> width, std::optional<double> height,
             Alignment alignment = Alignment::center()) const;
  Node frame(FlexFrame request) const;
  Node fixedSize(bool horizontal = true, bool vertical = true) const;
  Node offset(double x, double y) const;
  Node background(Node content, Alignment alignment = Alignment::center()) const;
  Node overlay(Node content, Alignment alignment = Alignment::center()) const;
  Node id(std::string identity) const;

  // Images (no effect on other nodes).
  Node resizable() const;
  Node scaledToFill() const;
  Node scaledToFit() const;

  // Drawing.
  Node opacity(double value) const;
  // Draws the view and what it holds into one picture, kept while its drawings stay the same:
  // for a large, layered part that seldom changes (a panel with its contents).
  Node drawingGroup() const;
  // Turns the hue of the images inside by `degrees`.
  Node hueRotation(double degrees) const;
  Node shadow(Color color, double radius, double x = 0, double y = 0) const;
  Node clipShape(Shape shape) const;
  Node clipped() const { return clipShape(Shape::rectangle()); }

  // Environment.
  Node font(Font f) const;
  Node fontTransform(std::function<Font(Font)> transform) const;
  Node foreground(Paint paint) const;
  Node tint(Color color) const;
  Node disabled(bool isDisabled = true) const;
  Node lineLimit(int lines) const;
  Node textCaseUpper(bool upper = true) const;
  Node multilineTextAlignment(HAlign alignment) const;

  // Hit testing.
  Node allowsHitTesting(bool allows) const;
  Node contentShape(Shape shape = Shape::rectangle()) const;

  // Accessibility and help.
  Node accessibilityIdentifier(std::string id) const&;
  Node accessibilityIdentifier(std::string id) &&;
  Node accessibilityLabel(std::string label) const&;
  Node accessibilityLabel(std::string label) &&;
  Node accessibilityValue(std::string value) const&;
  Node accessibilityValue(std::string value) &&;
  Node accessibilityHint(std::string hint) const;
  Node accessibilityAddTraits(unsigned traits) const&;
  Node accessibilityAddTraits(unsigned traits) &&;
  Node accessibilityRemoveTraits(unsigned traits) const;
  Node accessibilityHidden(bool hidden = true) const;
  Node accessibilityElement(AccessibilityChildren children) const;
  Node accessibilityAction(Callback<void()> activate) const&;
  Node accessibilityAction(Callback<void()> activate) &&;
  Node accessibilityAdjustable(Callback<void()> increment, Callback<void()> decrement) const;
  Node help(std::string text) const;

  // Gestures.
  Node onTap(Callback<void()> action, int count = 1) const;
  Node onDrag(DragGesture gesture) const;
  Node onLongPress(LongPressGesture gesture) const;
  Node onButton(Callback<void()> action, Callback<void(bool)> onPressed) const;

  // Keyboard and focus.
  Node keyboardShortcut(std::string key, unsigned modifiers = 0) const;
  Node onKeyPress(KeyPressHandler handler) const;
  Node focusable(bool isFocusable = true) const;
  Node onFocusChange(Callback<void(bool)> action) const;

  // Lifecycle.
  Node onAppear(Callback<void()> action) const;
  Node onDisappear(Callback<void()> action) const;
  template <class T>
  Node onChange(const T& value, std::function<void(const T& oldValue, const T& newValue)> action) const;

  // Presentations.
  Node alert(Binding<bool> isPresented, std::string title, std::vector<DialogButton> buttons,
             std::string message = {}, std::optional<DialogTextField> field = {}) const;
  Node confirmationDialog(Binding<bool> isPresented, std::string title, bool titleVisible,
                          std::vector<DialogButton> buttons, std::string message = {}) const;
  Node sheet(Binding<bool> isPresented, std::function<Node()> content,
             std::function<void()> onDismiss = {}) const;
  Node popover(Binding<bool> isPresented, std::function<Node()> content) const;
  Node menu(Binding<bool> isPresented, std::vector<MenuItem> items) const;
  Node fileImporter(Binding<bool> isPresented, std::vector<FileType> types, bool allowsMultiple,
                    std::function<void(const FileResult&)> onCompletion) const;
  Node fileExporter(Binding<bool> isPresented, std::optional<std::vector<std::uint8_t>> bytes,
                    FileType type, std::string defaultName,
                    std::function<void(const FileResult&)> onCompletion) const;

  // Applies a modifier: any callable from a node to a node.
  template <class M>
  Node modifier(const M& m) const { return m(*this); }

  // Adds attributes in a decoration node (merged with one directly below; edited in place when
  // this is the only node that holds that one).
  Node decorate(const std::function<void(Attributes&)>& edit) const&;
  Node decorate(const std::function<void(Attributes&)>& edit) &&;

 private:
  std::shared_ptr<const NodeData> data_ = {};
};

// The children of a node: a list, or the one or two nodes a modifier or a layer holds, held in
// place.
class Children {
 public:
  Children() = default;
  Children(std::vector<Node> list) : list_(std::move(list)) {}  // NOLINT: a list is children
  // One or two are held in place, more in a list.
  Children(std::initializer_list<Node> nodes) {
    if (nodes.size() > held_.size()) {
      list_.assign(nodes.begin(), nodes.end());
      return;
    }
    std::copy(nodes.begin(), nodes.end(), held_.begin());
    heldCount_ = nodes.size();
  }
  explicit Children(Node only) : held_{std::move(only), Node(nullptr)}, heldCount_(1) {}
  Children(Node first, Node second) : held_{std::move(first), std::move(second)}, heldCount_(2) {}

  size_t size() const { return heldCount_ ? heldCount_ : list_.size(); }
  bool empty() const { return size() == 0; }
  const Node* begin() const { return heldCount_ ? held_.data() : list_.data(); }
  const Node* end() const { return begin() + size(); }
  const Node& operator[](size_t i) const { return begin()[i]; }

 private:
  std::array<Node, 2> held_{Node(nullptr), Node(nullptr)};  // places past heldCount_ hold no data
  size_t heldCount_ = 0;
  std::vector<Node> list_;
};

struct NodeData {
  NodeKind kind = NodeKind::empty;
  Children children = {};
  Node secondary() const { return children.size() > 1 ? children[1] : Node(); }

  std::string text = {};                 // text; symbol name
  std::optional<Font> ownFont = {};      // symbol, text
  StackLayout stack = {};
  Axis axis = Axis::vertical;       // scroll
  bool showsIndicators = true;      // scroll
  double minLength = 0;             // spacer
  std::optional<double> width, height = {};  // fixed frame
  SharedValue<FlexFrame> flex = {};
  Alignment alignment = {};              // frame, layer
  bool overlayLayer = false;        // layer: overlay (else background)
  EdgeInsets insets = {};
  double amount = 1;                // opacity
  bool drawingGroup = false;        // opacity 1: drawn once into a picture, then copied
  Point offset = {};
  Shadow shadowStyle = {};
  Shape shape = {};
  std::optional<Paint> fill = {};
  std::optional<ShapeStroke> stroke = {};
  bool fixedHorizontal = true, fixedVertical = true;
  std::vector<GridItem> columns = {};
  double rowSpacing = 8;
  Alignment cellAlignment = {};
  std::function<void(GraphicsContext&, Size)> draw = {};   // canvas
  std::function<Node(Size)> build = {};                     // size reader
  SharedValue<EnvironmentChange> environment = {};
  SharedValue<Attributes> attributes = {};
  std::shared_ptr<const AnyView> view = {};
  std::string identity = {};             // explicit id
  std::string placeholderTag = {};       // empty: the content tag of the child it stands in for
  bool resizable = false;                // image
  ContentMode contentMode = ContentMode::stretch;  // image, resizable
};

// Identity. A child of a stack, grid or other container is known by its `.id()`, else by what
// it holds (the view type or kind of content under its modifiers) and how many earlier siblings
// hold the same; so a sibling of another type that comes or goes leaves its state, focus and a
// drag under way in place. Show a child conditionally with `When`, which keeps its place while it
// is hidden, also among siblings of its own type.
Node When(bool condition, Node content);

// Primitives.
Node Empty();
Node Text(std::string text);
Node Symbol(std::string name);
// A bitmap registered by `registerImage` (platform/ui/image.h), at its own size unless resizable.
Node Image(std::string name);
Node HStack(std::vector<Node> children, std::optional<double> spacing = {}, VAlign alignment = VAlign::center);
Node VStack(std::vector<Node> children, std::optional<double> spacing = {}, HAlign alignment = HAlign::center);
Node ZStack(std::vector<Node> children, Alignment alignment = Alignment::center());
// The same for children written out, held in place when there are one or two.
Node HStack(std::initializer_list<Node> children, std::optional<double> spacing = {},
            VAlign alignment = VAlign::center);
Node VStack(std::initializer_list<Node> children, std::optional<double> spacing = {},
            HAlign alignment = HAlign::center);
Node ZStack(std::initializer_list<Node> children, Alignment alignment = Alignment::center());
Node Spacer(double minLength = 0);
Node Divider();
Node Fill(Paint paint, Shape shape = Shape::rectangle());
Node Stroke(Shape shape, Paint paint, double lineWidth = 1);
Node StrokeBorder(Shape shape, Paint paint, double lineWidth = 1);
Node ShapeNode(Shape shape, std::optional<Paint> fill, std::optional<ShapeStroke> stroke);
Node Canvas(std::function<void(GraphicsContext&, Size)> draw);
Node ScrollView(Node content, Axis axis = Axis::vertical, bool showsIndicators = true);
Node Grid(std::vector<GridItem> columns, std::vector<Node> cells, double rowSpacing = 8,
          Alignment cellAlignment = Alignment::center());
// Builds its content for the size it is given (a geometry reader); takes all offered space.
Node SizeReader(std::function<Node(Size)> build);
// The first child whose ideal size fits the offered width (else the last).
Node FirstThatFits(std::vector<Node> children);

template <class V>
Node ViewBox<V>::body(BuildContext& context) const {
  return Node(view.body(context));
}

template <ViewType V>
  requires(!std::same_as<V, Node>)
Node::Node(V view) {
  auto d = recycledShared<NodeData>();
  d->kind = NodeKind::view;
  d->view = recycledShared<ViewBox<V>>(std::move(view));
  data_ = std::move(d);
}

template <class T>
Node Node::onChange(const T& value, std::function<void(const T&, const T&)> action) const {
  return decorate([&](Attributes& a) {
    ChangeWatch w = {};
    w.value = value;
    w.equal = [](const std::any& x, const std::any& y) {
      const T* px = std::any_cast<T>(&x);
      const T* py = std::any_cast<T>(&y);
      return px && py && *px == *py;
    };
    w.action = [action](const std::any& o, const std::any& n) {
      const T* po = std::any_cast<T>(&o);
      const T* pn = std::any_cast<T>(&n);
      if (po && pn) action(*po, *pn);
    };
    a.changes.push_back(std::move(w));
  });
}

}  // namespace orvek::ui
