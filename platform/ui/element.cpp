// The test and accessibility query API: elements and presentations.

#include <filesystem>
#include <stdexcept>

#include "platform/foundation/atomic_file.h"
#include "platform/ui/host.h"
#include "platform/ui/rnode.h"
#include "platform/ui/text.h"

namespace orvek::ui {

namespace {

// Decides whether a node is an element at all. A text node is one by itself; a decor node becomes
// one through any attribute in this list. A decor carrying just a hint, a help text or taps is
// passed through, and searches go on to its kids.
bool hasAccessibility(const RNode& n) {
  if (n.kind() == NodeKind::text) return true;
  if (n.kind() != NodeKind::decor) return false;
  const auto& a = *n.attributes;
  return a.identifier || a.label || a.value || a.addTraits || a.children || a.activate || a.increment || a.buttonAction;
}

bool isHidden(const RNode& n) { return n.kind() == NodeKind::decor && n.attributes->hidden.value_or(false); }

// Combining and ignoring both make the node a leaf to the outside: what lies below can't be found
// separately. An absent setting equals neither value, so the subtree stays open.
bool closesChildren(const RNode& n) {
  if (n.kind() != NodeKind::decor) return false;
  auto c = n.attributes->children;
  return c == AccessibilityChildren::combine || c == AccessibilityChildren::ignore;
}

std::string displayedText(const RNode& n) { return n.env.uppercase ? uppercased(n.data->text) : n.data->text; }

// Collects in tree order. A text or a labelled decor adds one entry and ends the descent there, so
// a label replaces the texts beneath it instead of being read along with them.
void gatherLabels(const RNode& n, std::vector<std::string>& out) {
  if (isHidden(n)) return;
  if (n.kind() == NodeKind::text) {
    out.push_back(displayedText(n));
    return;
  }
  if (n.kind() == NodeKind::decor && n.attributes->label) {
    out.push_back(*n.attributes->label);
    return;
  }
  for (auto& k : n.kids) gatherLabels(*k, out);
}

// A label of its own wins over gathered texts. A button around the texts "Save" and "All" with no
// label reads "Save, All".
std::string labelOf(const RNode& n) {
  if (n.kind() == NodeKind::text) return displayedText(n);
  if (n.kind() != NodeKind::decor) return {};
  const auto& a = *n.attributes;
  if (a.label) return *a.label;
  // Without a label of its own an element reads the texts inside it, unless it only contains
  // other elements or ignores its children.
  if (a.children != AccessibilityChildren::ignore && a.children != AccessibilityChildren::contain) {
    std::vector<std::string> parts;
    for (auto& k : n.kids) gatherLabels(*k, parts);
    std::string joined;
    for (auto& p : parts) {
      // Skipped before the separator is added, so "A", an empty text and "B" give "A, B" without a
      // doubled comma.
      if (p.empty()) continue;
      if (!joined.empty()) joined += ", ";
      joined += p;
    }
    return joined;
  }
  return {};
}

// Order matters here: removal comes after adding, so it can cancel even the button trait implied
// by an action, while the disabled state is set last and can't be removed.
unsigned traitsOf(const RNode& n) {
  unsigned t = 0;
  if (n.kind() == NodeKind::text) t |= Trait::staticText;
  if (n.kind() == NodeKind::decor) {
    const auto& a = *n.attributes;
    if (a.buttonAction) t |= Trait::button;
    if (a.increment || a.decrement) t |= Trait::adjustable;
    t |= a.addTraits;
    t &= ~a.removeTraits;
  }
  if (!n.env.enabled) t |= Trait::notEnabled;
  return t;
}

// An absent identifier equals no query, so unnamed nodes never match by identifier. Label matching
// compares the whole computed label, joined texts included.
bool matches(const RNode& n, const std::string& q, bool byLabel) {
  if (!hasAccessibility(n)) return false;
  if (byLabel) return labelOf(n) == q;
  return n.kind() == NodeKind::decor && n.attributes->identifier == q;
}

// Walks parents before kids, so an outer match comes before those inside it. A closed element may
// match itself, but its contents are not searched.
void search(RNode& n, const std::string& q, bool byLabel, std::vector<std::string>& out) {
  if (isHidden(n)) return;
  if (matches(n, q, byLabel)) out.push_back(n.path);
  if (closesChildren(n) && hasAccessibility(n)) return;
  for (auto& k : n.kids) search(*k, q, byLabel, out);
}

// Collects the nearest elements below the starting node. `top` marks that node, which is never
// listed itself; a found element ends its branch, so nested elements belong to it and not to the
// caller.
void directElements(RNode& n, std::vector<std::string>& out, bool top) {
  if (isHidden(n) || (top && closesChildren(n))) return;
  if (!top && hasAccessibility(n)) {
    out.push_back(n.path);
    return;
  }
  if (!top && closesChildren(n)) return;
  for (auto& k : n.kids) directElements(*k, out, false);
}

}  // namespace

void Host::searchElements(RNode& n, const std::string& q, bool byLabel, std::vector<std::string>& out) {
  search(n, q, byLabel, out);
}

// Two passes over all trees: identifiers first, labels only when no identifier matched anywhere. A
// label therefore can't shadow an identifier. The trees are walked from last to first, so matches
// in a later tree lead the result.
std::vector<Element> Host::findAll(const std::string& q) {
  update();
  std::vector<std::string> paths;
  auto all = trees();
  for (bool byLabel : {false, true}) {
    for (auto it = all.rbegin(); it != all.rend(); ++it) searchElements(**it, q, byLabel, paths);
    if (!paths.empty()) break;
  }
  std::vector<Element> out;
  for (auto& p : paths) out.emplace_back(this, p);
  return out;
}

// Several matches are no error: the first in findAll's order is taken.
Element Host::find(const std::string& q) {
  auto all = findAll(q);
  if (all.empty()) throw std::runtime_error("no element \"" + q + "\"");
  return all.front();
}

bool Host::exists(const std::string& q) { return !findAll(q).empty(); }

std::vector<Presentation> Host::presentations() {
  std::vector<Presentation> out;
  for (Presented* p : presentedEntries()) out.emplace_back(this, p->key);
  return out;
}

Presentation Host::top() {
  auto all = presentations();
  if (all.empty()) throw std::runtime_error("nothing is presented");
  return all.back();
}

// Element.

RNode& Element::node() const {
  // An element holds a path, not a node pointer, so each access updates the host and looks the
  // path up again. It throws when nothing stands at the path any more; exists() asks the same
  // without throwing.
  host_->update();
  RNode* n = host_->nodeAt(path_);
  if (!n) throw std::runtime_error("element " + path_ + " no longer exists");
  return *n;
}

bool Element::exists() const {
  host_->update();
  return host_->nodeAt(path_) != nullptr;
}

Rect Element::frame() const { return node().frame; }

std::string Element::identifier() const {
  RNode& n = node();
  return n.kind() == NodeKind::decor ? n.attributes->identifier.value_or("") : "";
}

std::string Element::label() const { return labelOf(node()); }

std::string Element::value() const {
  RNode& n = node();
  return n.kind() == NodeKind::decor ? n.attributes->value.value_or("") : "";
}

std::string Element::hint() const {
  RNode& n = node();
  return n.kind() == NodeKind::decor ? n.attributes->hint.value_or("") : "";
}

// Help is inherited: the search starts at the node itself and climbs its parents, and the nearest
// help text wins.
std::string Element::help() const {
  for (RNode* n = &node(); n; n = n->parent)
    if (n->kind() == NodeKind::decor && n->attributes->help) return *n->attributes->help;
  return {};
}

unsigned Element::traits() const { return traitsOf(node()); }

bool Element::isEnabled() const { return node().env.enabled; }

// Needs both actions, whereas traitsOf gives the adjustable trait for either one.
bool Element::isAdjustable() const {
  RNode& n = node();
  return n.kind() == NodeKind::decor && n.attributes->increment && n.attributes->decrement;
}

// Picks the records whose owner lies at or below this path, in drawing order. Records without an
// owner belong to no element.
std::vector<DrawRecord> Element::drawings() const {
  // Called for its effects: the host is brought up to date before its records are read, and a
  // vanished element throws instead of giving an empty list.
  node();
  std::vector<DrawRecord> out;
  for (const auto& r : host_->drawings())
    if (r.owner && pathWithin(*r.owner, path_)) out.push_back(r);
  return out;
}

std::vector<DrawRecord> Element::drawings(DrawRecord::Op op) const {
  std::vector<DrawRecord> out;
  for (auto& r : drawings())
    if (r.op == op) out.push_back(r);
  return out;
}

std::vector<std::string> Element::texts() const {
  std::vector<std::string> out;
  for (auto& r : drawings(DrawRecord::Op::text)) out.push_back(r.text);
  return out;
}

std::vector<std::string> Element::symbols() const {
  std::vector<std::string> out;
  for (auto& r : drawings(DrawRecord::Op::symbol)) out.push_back(r.text);
  return out;
}

// Starts at the kids, so an element never finds itself. As in Host::findAll, labels are tried only
// when no identifier matched.
Element Element::find(const std::string& q) const {
  RNode& n = node();
  std::vector<std::string> paths;
  for (bool byLabel : {false, true}) {
    for (auto& k : n.kids) search(*k, q, byLabel, paths);
    if (!paths.empty()) break;
  }
  if (paths.empty()) throw std::runtime_error("no element \"" + q + "\" inside " + path_);
  return Element(host_, paths.front());
}

// An element that combines or ignores its children has none here.
std::vector<Element> Element::children() const {
  std::vector<std::string> paths;
  directElements(node(), paths, true);
  std::vector<Element> out;
  for (auto& p : paths) out.emplace_back(host_, p);
  return out;
}

// `at` counts from the frame's top left corner: in a frame at (10, 20), the point (3, 4) becomes
// (13, 24). Without it the centre is used.
Point Element::point(std::optional<Point> at) const {
  Rect f = frame();
  return at ? Point{f.x + at->x, f.y + at->y} : f.center();
}

// The point is worked out once, so the release lands where the press did even if the press moves
// the element.
void Element::tap(std::optional<Point> at) const {
  Point p = point(at);
  host_->pointerDown(p);
  host_->advanceTime(0.05);
  host_->pointerUp(p);
}

// The second press reuses the point found before the first tap, so both land on one spot even if
// the first tap changes the layout.
void Element::doubleTap(std::optional<Point> at) const {
  Point p = point(at);
  tap(at);
  host_->advanceTime(0.1);
  host_->pointerDown(p);
  host_->advanceTime(0.05);
  host_->pointerUp(p);
}

// Moves in equal steps, with time passing before each: a translation of 100 in 4 steps visits 25,
// 50, 75 and 100. A step count below 1 is raised to 1, which also keeps the division valid.
void Element::drag(Point translation, int steps, std::optional<Point> from) const {
  Point start = point(from);
  host_->pointerDown(start);
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    host_->advanceTime(0.016);
    host_->pointerMove({start.x + translation.x * i / steps, start.y + translation.y * i / steps});
  }
  host_->pointerUp({start.x + translation.x, start.y + translation.y});
}

void Element::press(std::optional<Point> at) const { host_->pointerDown(point(at)); }

void Element::release() const {
  // Releases at the last known pointer position; with no pointer down this does nothing.
  if (host_->pointer_) host_->pointerUp(host_->pointer_->last);
}

void Element::hover() const { host_->pointerHover(point(std::nullopt)); }

// One action runs at most, by precedence: the accessibility action, then the button's, then the
// first single tap that has one. Disabled elements ignore the call silently.
void Element::activate() const {
  RNode& n = node();
  if (!n.env.enabled || n.kind() != NodeKind::decor) return;
  // Copied because the action may change the tree, and the attributes it is called from must
  // outlive the call.
  Attributes a = *n.attributes;
  if (a.activate) a.activate();
  else if (a.buttonAction) a.buttonAction();
  else
    for (auto& t : a.taps)
      if (t.count == 1 && t.action) {
        t.action();
        break;
      }
}

void Element::increment() const {
  RNode& n = node();
  if (n.env.enabled && n.kind() == NodeKind::decor && n.attributes->increment) {
    // Copied out of the node for the same reason as in activate().
    auto f = n.attributes->increment;
    f();
  }
}

void Element::decrement() const {
  RNode& n = node();
  if (n.env.enabled && n.kind() == NodeKind::decor && n.attributes->decrement) {
    auto f = n.attributes->decrement;
    f();
  }
}

void Element::focus() const { host_->focus(path_); }

void Element::key(const std::string& key, unsigned modifiers, KeyPhase phase) const {
  // Focus moves only if it lies outside this element, so a field inside that already has it keeps
  // it.
  if (!host_->focusedPath() || !pathWithin(*host_->focusedPath(), path_)) focus();
  // A key of one byte is also the text it types; longer key names carry no text.
  KeyEvent e{key, modifiers, phase, key.size() == 1 ? key : std::string()};
  host_->key(e);
}

void Element::typeText(const std::string& text) const {
  if (!host_->focusedPath() || !pathWithin(*host_->focusedPath(), path_)) focus();
  host_->typeText(text);
}

// Presentation.

const Presented& Presentation::entry() const {
  // Presentations are looked up by key on each access, as elements are by path, so a handle may
  // outlive what it names and then throws.
  host_->update();
  Presented* p = host_->presented(key_);
  if (!p) throw std::runtime_error("presentation " + key_ + " is not shown");
  return *p;
}

bool Presentation::exists() const {
  host_->update();
  return host_->presented(key_) != nullptr;
}

PresentationRequest::Kind Presentation::kind() const { return entry().request.kind; }
std::string Presentation::title() const { return entry().request.title; }
bool Presentation::titleVisible() const { return entry().request.titleVisible; }
std::string Presentation::message() const { return entry().request.message; }
Rect Presentation::frame() const { return entry().card; }

std::vector<std::string> Presentation::buttons() const {
  std::vector<std::string> out;
  for (auto& b : entry().request.buttons) out.push_back(b.title);
  return out;
}

// Flattens the menu, with submenu titles as path prefixes: a submenu "Export" holding "PDF" gives
// "Export" and "Export/PDF". Dividers appear as "-" without a prefix.
std::vector<std::string> Presentation::menuItems() const {
  std::vector<std::string> out;
  std::function<void(const std::vector<MenuItem>&, const std::string&)> walk = [&](const auto& items, const std::string& prefix) {
    for (auto& i : items) {
      if (i.kind == MenuItem::Kind::divider) out.push_back("-");
      else out.push_back(prefix + i.title);
      if (i.kind == MenuItem::Kind::submenu) walk(i.items, prefix + i.title + "/");
    }
  };
  walk(entry().request.items, "");
  return out;
}

// The button's action runs before the dismissal, the reverse of choose(). A disabled button does
// neither.
void Presentation::press(const std::string& button) const {
  const auto& request = entry().request;
  for (auto& b : request.buttons)
    if (b.title == button) {
      if (b.disabled) return;
      // Copied because the request that holds the button may not outlive what the action does.
      auto action = b.action;
      if (action) action();
      host_->dismiss(key_);
      return;
    }
  // Reached when the request lists no such button: these two names then just dismiss.
  if (button == "Cancel" || button == "OK") {
    host_->dismiss(key_);
    return;
  }
  throw std::runtime_error("no button \"" + button + "\" in " + request.title);
}

void Presentation::dismiss() const {
  // Called for its check: dismissing something not shown throws.
  entry();
  host_->dismiss(key_);
}

// Accepts the path form that menuItems() lists, or an item's identifier; the first match in menu
// order wins. Disabled submenus are not entered, so their items count as missing, while a disabled
// item is found and ignored.
void Presentation::choose(const std::string& item) const {
  const MenuItem* found = nullptr;
  std::function<void(const std::vector<MenuItem>&, const std::string&)> walk = [&](const auto& items, const std::string& prefix) {
    for (auto& i : items) {
      if (found) return;
      if (i.kind == MenuItem::Kind::button && (prefix + i.title == item || (!i.identifier.empty() && i.identifier == item)))
        found = &i;
      if (i.kind == MenuItem::Kind::submenu && !i.disabled) walk(i.items, prefix + i.title + "/");
    }
  };
  walk(entry().request.items, "");
  if (!found) throw std::runtime_error("no menu item \"" + item + "\"");
  if (found->disabled) return;
  // `found` points into the request, so the action is copied before the dismissal, and then runs
  // with the menu already gone.
  auto action = found->action;
  host_->dismiss(key_);
  if (action) action();
}

std::vector<FileType> Presentation::allowedTypes() const { return entry().request.types; }
bool Presentation::allowsMultiple() const { return entry().request.allowsMultiple; }

void Presentation::chooseFiles(std::vector<std::string> paths) const {
  // Taken before the dismissal, which may destroy the request. The completion then runs with the
  // presentation closed.
  auto completion = entry().request.onCompletion;
  host_->dismiss(key_);
  if (completion) completion(FileResult{std::move(paths), std::nullopt});
}

void Presentation::fail(std::string description) const {
  auto completion = entry().request.onCompletion;
  host_->dismiss(key_);
  if (completion) completion(FileResult{{}, std::move(description)});
}

std::optional<std::vector<std::uint8_t>> Presentation::bytes() const { return entry().request.bytes; }

// The first listed type stands for the file; an empty list falls back to plain data.
FileType Presentation::contentType() const {
  const auto& t = entry().request.types;
  return t.empty() ? FileType::data() : t.front();
}

std::string Presentation::defaultName() const { return entry().request.defaultName; }

// Absent bytes write an empty file. Failures come back as a result, not an exception, and the
// message names just the last path component: "/tmp/a.csv" is reported as "a.csv".
FileResult writeExportedFile(const std::string& path, const std::optional<std::vector<std::uint8_t>>& bytes) {
  try {
    std::vector<std::uint8_t> data = bytes.value_or(std::vector<std::uint8_t>{});
    platform::writeFileAtomically(path, data);
    return FileResult{{path}, std::nullopt};
  } catch (const std::exception&) {
    std::string name = std::filesystem::path(path).filename().string();
    return FileResult{{}, "The file \u201c" + name + "\u201d couldn\u2019t be saved."};
  }
}

void Presentation::saveTo(const std::string& path) const {
  const auto& request = entry().request;
  // Both copies are needed after the dismissal: the bytes for writing, the completion for passing
  // on success or failure.
  auto completion = request.onCompletion;
  auto data = request.bytes;
  host_->dismiss(key_);
  FileResult result = writeExportedFile(path, data);
  if (completion) completion(result);
}

// Writes through the field's binding; without a field or a setter nothing happens.
void Presentation::setText(const std::string& text) const {
  const auto& request = entry().request;
  if (request.textField && request.textField->text.set) request.textField->text.set(text);
}

// Starts at the root of the presentation's tree, so unlike Element::find the root itself can
// match.
Element Presentation::find(const std::string& q) const {
  const Presented& e = entry();
  std::vector<std::string> paths;
  for (bool byLabel : {false, true}) {
    search(*e.tree, q, byLabel, paths);
    if (!paths.empty()) break;
  }
  if (paths.empty()) throw std::runtime_error("no element \"" + q + "\" in the presentation");
  return Element(host_, paths.front());
}

}  // namespace orvek::ui
