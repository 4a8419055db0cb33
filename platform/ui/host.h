#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/environment.h"
#include "platform/ui/graphics.h"
#include "platform/ui/node.h"
#include "platform/ui/state.h"

typedef struct _cairo cairo_t;

namespace orvek::ui {

struct RNode;
struct Presented;
class Builder;
class Host;

// An accessibility element found in a host, named by its place in the tree. Reads and actions
// bring the host up to date first; an element that a rebuild removed no longer exists.
class Element {
 public:
  Element(Host* host, std::string path) : host_(host), path_(std::move(path)) {}

  bool exists() const;
  const std::string& path() const { return path_; }
  Rect frame() const;
  std::string identifier() const;
  std::string label() const;
  std::string value() const;
  std::string hint() const;
  std::string help() const;
  unsigned traits() const;
  bool hasTrait(unsigned trait) const { return (traits() & trait) == trait; }
  bool isEnabled() const;
  bool isAdjustable() const;
  // What was drawn inside the element, in drawing order.
  std::vector<DrawRecord> drawings() const;
  std::vector<DrawRecord> drawings(DrawRecord::Op op) const;
  std::vector<std::string> texts() const;
  std::vector<std::string> symbols() const;
  // Elements inside this one.
  Element find(const std::string& identifierOrLabel) const;
  std::vector<Element> children() const;

  // Pointer input at the element's centre (or `at`, relative to its top-leading corner).
  void tap(std::optional<Point> at = {}) const;
  void doubleTap(std::optional<Point> at = {}) const;
  void drag(Point translation, int steps = 4, std::optional<Point> from = {}) const;
  void press(std::optional<Point> at = {}) const;
  void release() const;
  // Rests the pointer on the element (it shows its help text once the host's time moves on).
  void hover() const;
  // Accessibility actions.
  void activate() const;
  void increment() const;
  void decrement() const;
  // Focuses the element and sends it a key.
  void focus() const;
  void key(const std::string& key, unsigned modifiers = 0, KeyPhase phase = KeyPhase::down) const;
  // Focuses the element and types the characters into it.
  void typeText(const std::string& text) const;

 private:
  RNode& node() const;
  Point point(std::optional<Point> at) const;
  Host* host_;
  std::string path_;
};

// A presentation shown above the rest (alert, dialog, sheet, popover, menu, file dialog).
class Presentation {
 public:
  Presentation(Host* host, std::string key) : host_(host), key_(std::move(key)) {}

  bool exists() const;
  PresentationRequest::Kind kind() const;
  std::string title() const;
  bool titleVisible() const;
  std::string message() const;
  std::vector<std::string> buttons() const;
  std::vector<std::string> menuItems() const;
  Rect frame() const;
  // Presses an alert's or dialog's button by title; it runs and closes the presentation.
  void press(const std::string& button) const;
  // Closes it some other way (escape, a click outside), running nothing but the dismissal.
  void dismiss() const;
  // Chooses a menu item by title (or identifier); submenus are named "Submenu/Item".
  void choose(const std::string& item) const;
  // File importer: the types it accepts; answer with chosen files or a failure.
  std::vector<FileType> allowedTypes() const;
  bool allowsMultiple() const;
  void chooseFiles(std::vector<std::string> paths) const;
  void fail(std::string description) const;
  // File exporter: what it writes; saving writes the bytes to `path` and completes.
  std::optional<std::vector<std::uint8_t>> bytes() const;
  FileType contentType() const;
  std::string defaultName() const;
  void saveTo(const std::string& path) const;
  // The alert's text field.
  void setText(const std::string& text) const;
  Element find(const std::string& identifierOrLabel) const;

 private:
  const Presented& entry() const;
  Host* host_;
  std::string key_;
};

struct Presented {
  Presented();
  ~Presented();
  std::string key;
  PresentationRequest request;
  Rect anchor;
  Rect card;
  std::unique_ptr<RNode> tree;
  bool modal() const;
};

// Runs a view tree: builds it from its views, lays it out for a size, draws it, delivers input
// and answers queries. Everything happens on the calling (main) thread.
class Host {
 public:
  explicit Host(Node root, Size size = {800, 600});
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  void setRoot(Node root);
  void setSize(Size size);
  Size size() const { return size_; }
  void setEnvironment(Environment env);
  void setBackground(Color color) { background_ = color; }
  // Something every view may read changed: build the whole tree again at the next update.
  void invalidate();
  // Called whenever the host needs a new build (for a window's redraw).
  void setOnInvalidate(std::function<void()> callback);
  // Builds again what changed (only the views that read it, where a view's change says so) and
  // lays the tree out, then runs appearance, disappearance and change actions, repeating while
  // those change state.
  void update();
  bool needsUpdate() const;
  unsigned buildCount() const { return buildCount_; }
  // How many view bodies the builds so far ran.
  unsigned viewBodyCount() const;

  // Drawing. render() draws everything; renderChanges() draws into the frame it drew last
  // (on the same surface at the same scale) only the areas whose drawing changed since, and
  // returns them in points (everything the first time, or after a change of size or scale),
  // valid until it is called again.
  void render(cairo_t* cr, double scale);
  const std::vector<Rect>& renderChanges(cairo_t* cr, double scale);
  bool writePNG(const std::string& path, double scale = 2);
  const std::vector<DrawRecord>& drawings();

  // Input, in points; times in seconds on the host's clock.
  void pointerDown(Point p);  // also hides a help text
  void pointerMove(Point p);
  void pointerUp(Point p);
  void scroll(Point p, double dx, double dy);
  // The pointer moved with no button held, or left the window. Resting on an element with a
  // help text for a moment shows that text beside the pointer.
  void pointerHover(Point p);
  void pointerExited();
  // The window lost the keyboard focus: a press under way ends without its action (drags end,
  // holds and buttons are no longer pressed) and the focused element loses focus.
  void windowFocusLost();
  std::optional<std::string> tooltip() const;
  static constexpr double kTooltipDelay = 0.6;
  bool key(const KeyEvent& event);
  // Characters typed (text input): only the focused element's key handlers see them, as a key
  // event without a key name.
  bool typeText(const std::string& text);
  void advanceTime(double seconds);
  double time() const { return time_; }
  void setTime(double t);

  // Queries.
  Element find(const std::string& identifierOrLabel);
  std::vector<Element> findAll(const std::string& identifierOrLabel);
  bool exists(const std::string& identifierOrLabel);
  std::vector<Presentation> presentations();
  // The top presentation; throws when none is shown.
  Presentation top();
  std::optional<std::string> focusedPath() const { return focused_; }
  void focus(const std::string& path);
  void clearFocus();

  // The folder file importers and exporters open in (initially the home folder).
  const std::string& fileDialogDirectory() const { return fileDialogDirectory_; }
  void setFileDialogDirectory(std::string folder) { fileDialogDirectory_ = std::move(folder); }
  // Called when a file importer or exporter opens, so an interactive host can answer it.
  void setFileDialogHandler(std::function<void(Presentation)> handler) { fileDialogHandler_ = std::move(handler); }

  // Internal: used by elements and presentations.
  RNode* nodeAt(const std::string& path);
  Presented* presented(const std::string& key);
  std::vector<Presented*> presentedEntries();
  void dismiss(const std::string& key);
  void runAction(const std::function<void()>& action);

 private:
  void rebuild();
  // Builds only the views that changed, and lays the tree out again; false where it cannot.
  bool rebuildViews(PlaceList& views);
  void relayout();
  // Scroll positions are kept by place across builds: after a layout, a scroll view new to
  // `tree` is placed again at its place's position, and every one's position is noted.
  void keepScrollOffsets(RNode& tree);
  void drawAll(GraphicsContext& g);
  void paintBackground(cairo_t* cr);
  void collectPresentations();
  void runLifecycle();
  void applyFocus(std::optional<std::string> path);
  RNode* hitTest(Point p, RNode** treeRoot);
  void dispatchLongPress();
  std::vector<RNode*> trees();
  void searchElements(RNode& n, const std::string& q, bool byLabel, std::vector<std::string>& out);

  Node root_;
  Size size_;
  Environment env_;
  Color background_ = Color::rgb(0.1, 0.1, 0.11);
  std::shared_ptr<Invalidator> invalidator_;
  StateStore store_;
  KeptTokens kept_;
  std::unique_ptr<Builder> builder_;
  std::unique_ptr<RNode> tree_;
  std::vector<std::unique_ptr<Presented>> presented_;
  std::vector<DrawRecord> records_;
  bool recordsValid_ = false;
  bool recordsAreFrame_ = false;  // the valid records are those of the last frame drawn
  std::optional<std::pair<Size, double>> painted_;  // the size and scale of the last frame drawn
  std::vector<DrawRecord> frameRecords_;            // what that frame shows
  std::vector<DrawRecord> spareRecords_;            // the frame's before, kept for its storage
  std::vector<Rect> changedAreas_;                  // what renderChanges() drew last
  bool recordingsNoted_ = false;  // the trees noted where their records lie in frameRecords_
  unsigned buildCount_ = 0;
  bool updating_ = false;
  // Storage kept from update to update: the views that asked to build again, and their roots.
  PlaceList changedViews_;
  std::vector<RNode*> rebuiltRoots_;

  double time_ = 0;
  struct Pointer {
    std::string target;
    Point start, last;
    double startTime = 0;
    std::vector<bool> dragging;
    bool pressedInside = false;
    bool holdFired = false;
    bool holdCancelled = false;
    bool tapCancelled = false;
  };
  std::optional<Pointer> pointer_;
  struct Hover {
    Point at;
    std::string help;
    double since = 0;
  };
  std::optional<Hover> hover_;
  bool tooltipShown_ = false;
  void drawTooltip(GraphicsContext& g);
  void updateTooltip();
  std::string lastTapTarget_;
  double lastTapTime_ = -1;
  int tapCount_ = 0;
  std::optional<std::string> focused_;
  // What the last round of lifecycle actions saw at each place with appearance or change
  // actions.
  struct Lifecycle {
    unsigned round = 0;  // the last round the place was seen in
    bool shown = false;  // it had appearance or disappearance actions
    SharedValue<Attributes> shownBy;                 // the attributes that had them
    std::optional<SharedValue<Attributes>> leaving;  // those of what went while the place stayed
    std::vector<std::any> watched;                   // the values its change actions watch
  };
  std::map<std::string, Lifecycle> lifecycle_;
  unsigned lifecycleRound_ = 0;
  std::map<std::string, Point> scrollOffsets_;
  std::function<void(Presentation)> fileDialogHandler_;
  std::string fileDialogDirectory_;
  std::function<void()> onInvalidate_;

  friend class Element;
  friend class Presentation;
};

}  // namespace orvek::ui
