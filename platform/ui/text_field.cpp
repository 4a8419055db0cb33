// Text fields: editing at a caret with a selection, drawing the caret and the selection.

#include <algorithm>
#include <cmath>

#include "platform/ui/clipboard.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/text.h"

namespace orvek::ui {

namespace {

const Color kFieldFill = Color::white(0.06);
const Color kFieldBorder = Color::white(0.16);
const Color kPlaceholder = Color::white(0.35);
const Color kSelection = Color::rgb(0.25, 0.45, 0.85, 0.55);
// The padding around the text. The press handler in body subtracts the horizontal inset again to
// find where the text starts, so both have to use this constant.
constexpr double kInsetX = 6, kInsetY = 4;

// In UTF-8 the second and later bytes of a character have the form 10xxxxxx. The cast keeps the
// test independent of whether char is signed.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Steps back one code point, not one byte: in "é", stored as two bytes, offset 2 goes to 0. At the
// start it stays at 0.
size_t previousBoundary(const std::string& s, size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && continuation(s[i])) --i;
  return i;
}

// Steps forward one code point and stays at the size once there, so loops over it need their own
// end test.
size_t nextBoundary(const std::string& s, size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && continuation(s[i])) ++i;
  return i;
}

// Clamps an offset to the text, then moves it back to the start of the character it falls in.
// Offsets outlive the text they were made for, since the bound value can change between two keys.
size_t onBoundary(const std::string& s, size_t i) {
  i = std::min(i, s.size());
  while (i > 0 && i < s.size() && continuation(s[i])) --i;
  return i;
}

// One line: line breaks and other control characters are dropped.
std::string oneLine(const std::string& typed) {
  std::string out;
  for (char c : typed)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  return out;
}

// Puts the new text over the selection and leaves an empty selection after it: "hello" with 1 to 4
// selected, given "ey", becomes "heyo" with the caret at 3. With nothing selected it inserts at
// the caret.
void replaceSelection(std::string& text, TextSelection& sel, const std::string& with) {
  size_t lo = sel.lower(), hi = sel.upper();
  text.replace(lo, hi - lo, with);
  sel.caret = sel.anchor = lo + with.size();
}

// The anchor is the fixed end of a selection. Leaving it in place extends the selection; moving it
// along with the caret empties the selection.
void moveTo(TextSelection& sel, size_t to, bool extend) {
  sel.caret = to;
  if (!extend) sel.anchor = to;
}

bool isPrintableKey(const std::string& key) { return key.size() == 1 || key == "space"; }

// The byte offset of the character boundary nearest to `x` points from the text's start.
size_t offsetAt(const std::string& text, const Font& font, double x) {
  // Offset 0 is the first candidate, then each prefix is measured from the start of the text, so
  // kerning between letters counts. With prefix widths 8 and 15, x = 12 is 12, 4 and 3 away, and
  // the second boundary wins. On a tie the earlier one stays.
  size_t best = 0;
  double bestDistance = std::abs(x);
  for (size_t i = nextBoundary(text, 0); i <= text.size(); i = nextBoundary(text, i)) {
    double w = measureText(TextLayout{text.substr(0, i), font}).width;
    if (std::abs(x - w) < bestDistance) {
      bestDistance = std::abs(x - w);
      best = i;
    }
    // Needed to end the loop, as nextBoundary keeps returning the size from here on.
    if (i == text.size()) break;
  }
  return best;
}

}  // namespace

// Applies one key event to the text and selection. True means the field has taken the event; false
// leaves it to whoever else handles keys. Command keys are decided before typed text, so a
// shortcut's letter is not inserted.
bool editText(std::string& text, TextSelection& sel, const KeyEvent& e) {
  sel.caret = onBoundary(text, sel.caret);
  sel.anchor = onBoundary(text, sel.anchor);
  // The release of a typing key is taken as its press was, without editing anything.
  if (e.phase == KeyPhase::up) return isPrintableKey(e.key) && !(e.modifiers & Modifier::command);
  bool command = e.modifiers & Modifier::command;
  bool shift = e.modifiers & Modifier::shift;
  if (command) {
    if (e.key == "a") {
      sel.anchor = 0;
      sel.caret = text.size();
      return true;
    }
    if (e.key == "c" || e.key == "x") {
      // With nothing selected, copy and cut leave the clipboard as it is but still take the key.
      if (sel.empty()) return true;
      setClipboardText(text.substr(sel.lower(), sel.upper() - sel.lower()));
      if (e.key == "x") replaceSelection(text, sel, "");
      return true;
    }
    if (e.key == "v") {
      // Pasted line breaks are dropped rather than turned into spaces: "a\nb" arrives as "ab".
      replaceSelection(text, sel, oneLine(clipboardText()));
      return true;
    }
    // Undo and redo belong to the field while it has the focus: it keeps no history, so they
    // do nothing, and never reach a shortcut of the view around it.
    if (e.key == "z") return true;
    return false;
  }
  if (!e.text.empty()) {
    std::string typed = oneLine(e.text);
    // Input made of control characters alone must not wipe the selection, yet the event still
    // counts as taken.
    if (!typed.empty()) replaceSelection(text, sel, typed);
    return true;
  }
  if (e.key == "backspace" || e.key == "delete") {
    // An empty selection is first stretched over one neighbouring character, so both cases share
    // the removal below. At the edge of the text it stays empty and nothing is removed.
    if (sel.empty()) {
      if (e.key == "backspace") sel.anchor = previousBoundary(text, sel.caret);
      else sel.anchor = nextBoundary(text, sel.caret);
    }
    replaceSelection(text, sel, "");
    return true;
  }
  if (e.key == "left" || e.key == "right") {
    bool left = e.key == "left";
    // Without shift, an arrow collapses a selection to its edge instead of stepping: with 2 to 5
    // selected, left goes to 2 and right to 5.
    if (!shift && !sel.empty()) moveTo(sel, left ? sel.lower() : sel.upper(), false);
    else moveTo(sel, left ? previousBoundary(text, sel.caret) : nextBoundary(text, sel.caret), shift);
    return true;
  }
  if (e.key == "home" || e.key == "up") {
    moveTo(sel, 0, shift);
    return true;
  }
  if (e.key == "end" || e.key == "down") {
    moveTo(sel, text.size(), shift);
    return true;
  }
  // A printable key whose characters follow as text input.
  return isPrintableKey(e.key);
}

// Builds the field from the bound text and the kept focus and selection. The closures below hold
// copies of this build's values, while the key handler reads the binding again.
Node TextField::body(BuildContext& context) const {
  auto focused = context.state<bool>("focused", false);
  auto selection = context.state<TextSelection>("selection", {});
  auto binding = text;
  auto submit = onSubmit;
  std::string current = binding.get ? binding.get() : std::string();
  bool isFocused = focused.get();
  TextSelection sel = *selection;
  // Without focus both ends sit at the end of the text, so a stale selection has no effect here.
  sel.caret = onBoundary(current, isFocused ? sel.caret : current.size());
  sel.anchor = onBoundary(current, isFocused ? sel.anchor : current.size());
  bool empty = current.empty();
  Font font = context.environment().font;
  HAlign align = alignment;

  Node shown = Text(empty ? placeholder : current).lineLimit(1);
  if (empty) shown = shown.foreground(kPlaceholder);
  if (isFocused && !empty && !sel.empty()) {
    // Measuring the prefixes up to both ends places the highlight where the glyphs really fall. It
    // goes in the background, so the letters stay on top.
    double x0 = measureText(TextLayout{current.substr(0, sel.lower()), font}).width;
    double x1 = measureText(TextLayout{current.substr(0, sel.upper()), font}).width;
    shown = shown.background(Canvas([x0, x1](GraphicsContext& g, Size s) {
      g.fill(Path::rectangle({x0, 0, x1 - x0, s.height}), kSelection);
    }));
  }
  if (isFocused) {
    double x = empty ? (align == HAlign::trailing ? -1.0 : 0.0)
                     : measureText(TextLayout{current.substr(0, sel.caret), font}).width;
    if (empty && align == HAlign::trailing) shown = shown.foreground(kPlaceholder);
    Paint caretPaint = context.environment().foreground;
    shown = shown.overlay(Canvas([x, empty, align, caretPaint](GraphicsContext& g, Size s) {
      // The caret is one point wide. In an empty trailing field it stands just inside the
      // placeholder's right edge; otherwise it is kept from passing the width of the text.
      double at = empty && align == HAlign::trailing ? s.width - 1 : empty ? 0 : std::min(x, s.width);
      g.fill(Path::rectangle({at, 0, 1, s.height}), caretPaint);
    }));
  }
  std::vector<Node> row;
  // Spacers push the text: one before it for trailing, one after it for leading, both for centred.
  if (align != HAlign::leading) row.push_back(Spacer(0));
  row.push_back(shown);
  if (align != HAlign::trailing) row.push_back(Spacer(0));
  Node field = HStack(std::move(row), 0)
                   .padding(EdgeInsets::symmetric(kInsetX, kInsetY))
                   .frame(FlexFrame{.minWidth = 60, .maxWidth = kInfinity});
  if (bordered)
    field = field.background(Fill(kFieldFill, Shape::roundedRectangle(5)))
                .overlay(StrokeBorder(Shape::roundedRectangle(5), kFieldBorder, 1).allowsHitTesting(false));
  if (!context.isEnabled()) field = field.opacity(kDisabledOpacity);

  // A press places the caret; dragging selects from there.
  auto caretAt = [current, font, align](const DragValue& d) {
    // Turns a press in the field into an x within the text. Trailing, in a field 200 wide with
    // text 50 wide, the text starts at 200 - 6 - 50 = 144, so a press at 160 is 16 into it.
    double textWidth = measureText(TextLayout{current, font}).width;
    double origin = align == HAlign::trailing ? d.size.width - kInsetX - textWidth
                    : align == HAlign::center ? (d.size.width - textWidth) / 2
                                              : kInsetX;
    return offsetAt(current, font, d.location.x - origin);
  };
  DragGesture select{0,
                     [selection, caretAt](const DragValue& d) {
                       TextSelection s = *selection;
                       s.caret = caretAt(d);
                       // No movement yet means this is the press itself, which sets both ends.
                       // Later moves change the caret alone, and the anchor stays where the press
                       // was.
                       if (d.translation.x == 0 && d.translation.y == 0) s.anchor = s.caret;
                       selection.set(s);
                     },
                     {}};
  return field.contentShape()
      .focusable()
      .onFocusChange([focused, selection, current](bool f) {
        focused.set(f);
        // Gaining the focus puts the caret after the last character, with nothing selected.
        if (f) selection.set({current.size(), current.size()});
      })
      .onDrag(select)
      .onKeyPress(KeyPressHandler{"", {KeyPhase::down, KeyPhase::repeat, KeyPhase::up},
                                  [binding, selection, submit](const KeyEvent& e) {
                                    // Submitting on the first press alone keeps a held return key
                                    // from submitting again on each repeat.
                                    if (e.key == "return" && e.phase == KeyPhase::down && submit) {
                                      submit();
                                      return true;
                                    }
                                    if (!binding.get || !binding.set) return false;
                                    // Read afresh rather than from the copy made at build time, so
                                    // a second key arriving before a rebuild edits the latest
                                    // text.
                                    std::string s = binding.get();
                                    TextSelection next = *selection;
                                    if (!editText(s, next, e)) return false;
                                    // Caret moves and copying leave the text equal, and the
                                    // binding's setter is then not called.
                                    if (s != binding.get()) binding.set(s);
                                    selection.set(next);
                                    return true;
                                  }})
      .accessibilityElement(AccessibilityChildren::ignore)
      .accessibilityLabel(placeholder)
      .accessibilityValue(current);
}

}  // namespace orvek::ui
