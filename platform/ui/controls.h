#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/node.h"
#include "platform/ui/state.h"

namespace orvek::ui {

// What a button style is told besides its label.
struct ButtonConfiguration {
  bool pressed = false;
  bool enabled = true;  // the environment's: a disabled button takes no input
  Color tint = {};      // the environment's tint
};

// The look of a button around the label the button supplies, pressed or not.
struct ButtonStyle {
  virtual ~ButtonStyle() = default;
  virtual Node makeBody(const Node& label, bool pressed) const = 0;
  // The look for the whole configuration; the default ignores all but `pressed`.
  virtual Node makeConfiguredBody(const Node& label, const ButtonConfiguration& c) const {
    return makeBody(label, c.pressed);
  }
};

// The opacity of standard controls and plain buttons while disabled.
inline constexpr double kDisabledOpacity = 0.45;
using ButtonStyleRef = std::shared_ptr<const ButtonStyle>;

// The label as it is, dimmed while disabled.
ButtonStyleRef plainButtonStyle();
// A rounded control; prominent ones are filled with the tint. Dimmed while disabled.
ButtonStyleRef borderedButtonStyle(bool prominent = false);

// A button: runs `action` when released inside, or when activated by accessibility or its
// keyboard shortcut. One accessibility element with the button trait, labelled by its texts.
struct Button {
  Node label;
  Callback<void()> action;
  ButtonStyleRef style;  // absent: plain

  Node body(BuildContext& context) const;
  static Node titled(std::string title, Callback<void()> action, ButtonStyleRef style = {});
};

// A menu: a button that opens its items above everything.
struct Menu {
  Node label;
  std::vector<MenuItem> items;
  Node body(BuildContext& context) const;
};

// A switch with a title.
struct Toggle {
  std::string title;
  Binding<bool> isOn;
  Node body(BuildContext& context) const;
};

// A horizontal slider over [lower, upper], as wide as offered.
struct Slider {
  Binding<double> value;
  double lower = 0, upper = 1;
  std::optional<double> step;
  std::string label;
  Node body(BuildContext& context) const;
};

// Minus and plus buttons that step a value within [lower, upper].
struct Stepper {
  Node label;
  Binding<double> value;
  double lower = 0, upper = 1, step = 1;
  Node body(BuildContext& context) const;
};

// One choice of several, shown as joined segments.
struct SegmentedPicker {
  std::string label;
  std::vector<std::string> options;
  Binding<int> selection;
  Node body(BuildContext& context) const;
};

// Where the caret of a text field stands and where its selection began, as byte offsets into
// the UTF-8 text on character boundaries; the selection runs between the two.
struct TextSelection {
  size_t caret = 0, anchor = 0;
  size_t lower() const { return caret < anchor ? caret : anchor; }
  size_t upper() const { return caret < anchor ? anchor : caret; }
  bool empty() const { return caret == anchor; }
  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

// Applies one key event to a one-line text and its selection: typed text replaces the
// selection; backspace and delete; left, right, home, end (with Shift to select); Command-A, -C,
// -X and -V. Returns whether the event edits or moves anything a text field handles.
bool editText(std::string& text, TextSelection& selection, const KeyEvent& event);

// A one-line text field. While it has focus, keys edit the text at its caret: typing, deleting,
// selecting (Shift with the arrows, or dragging), copy, cut and paste; Return runs `onSubmit`.
struct TextField {
  std::string placeholder;
  Binding<std::string> text;
  bool bordered = false;
  HAlign alignment = HAlign::leading;
  std::function<void()> onSubmit = {};
  Node body(BuildContext& context) const;
};

// A text field for a number shown with `fractionDigits` digits; a typed value is committed
// with Return or when focus leaves, and text that is no number is dropped.
struct NumberField {
  std::string title;
  Binding<double> value;
  int fractionDigits = 2;
  HAlign alignment = HAlign::trailing;
  Node body(BuildContext& context) const;
};

std::string formatNumber(double value, int fractionDigits);

}  // namespace orvek::ui
