/*
 * Checks text editing at two levels: editText applied straight to a string and a selection, then
 * fields in a host without a window, driven by keys, typed text and pointer presses. A field's
 * edits travel through a binding into a local variable, which the test reads back. The clipboard
 * is reached through free functions rather than passed in, so its test cuts or sets the text it
 * needs before each paste.
 */
#include <gtest/gtest.h>

#include "platform/ui/clipboard.h"
#include "platform/ui/controls.h"
#include "platform/ui/host.h"

using namespace orvek::ui;

TEST(TextEditing, KeysEditAtTheCaretAndSelection) {
  struct Case {
    std::string text;
    // Offsets count bytes, and the first of the pair is the end that moves: shift+right takes {1,
    // 1} to {2, 1}. Either order is accepted, as {1, 3} and {2, 0} show.
    TextSelection before;
    KeyEvent key;
    std::string after;
    TextSelection selection;
  } cases[] = {
      {"abc", {1, 1}, {"", 0, KeyPhase::down, "X"}, "aXbc", {2, 2}},
      {"abc", {1, 3}, {"", 0, KeyPhase::down, "X"}, "aX", {2, 2}},       // typing replaces the selection
      {"abc", {3, 3}, {"backspace"}, "ab", {2, 2}},
      {"abc", {0, 0}, {"backspace"}, "abc", {0, 0}},
      {"abc", {1, 1}, {"delete"}, "ac", {1, 1}},
      {"abc", {3, 3}, {"delete"}, "abc", {3, 3}},
      {"abc", {2, 0}, {"backspace"}, "c", {0, 0}},                          // deletes the selection
      {"h\u00e9!", {3, 3}, {"backspace"}, "h!", {1, 1}},                    // a whole two-byte character
      {"h\u00e9!", {1, 1}, {"right"}, "h\u00e9!", {3, 3}},
      {"abc", {1, 1}, {"right", Modifier::shift}, "abc", {2, 1}},
      {"abc", {3, 1}, {"left"}, "abc", {1, 1}},                             // collapses to the start
      {"abc", {1, 1}, {"end", Modifier::shift}, "abc", {3, 1}},
      {"abc", {2, 2}, {"home"}, "abc", {0, 0}},
      {"abc", {1, 1}, {"a", Modifier::command}, "abc", {3, 0}},
      {"abc", {1, 1}, {"", 0, KeyPhase::down, "\n\t"}, "abc", {1, 1}},      // control characters are dropped
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    TextSelection sel = c.before;
    // The result tells whether the key was consumed, not whether the text changed: backspace at
    // {0, 0} leaves "abc" alone and still returns true.
    EXPECT_TRUE(editText(text, sel, c.key)) << c.text << " " << c.key.key;
    EXPECT_EQ(text, c.after) << c.text << " " << c.key.key;
    EXPECT_EQ(sel, c.selection) << c.text << " " << c.key.key;
  }
  std::string text = "abc";
  TextSelection sel{1, 1};
  // Undo and redo stay with the field (which keeps no history); other command keys are left
  // to the shortcuts.
  EXPECT_TRUE(editText(text, sel, {"z", Modifier::command}));
  EXPECT_TRUE(editText(text, sel, {"z", Modifier::command | Modifier::shift}));
  EXPECT_EQ(text, "abc");
  EXPECT_FALSE(editText(text, sel, {"s", Modifier::command}));
  EXPECT_FALSE(editText(text, sel, {"tab"}));
}

TEST(TextEditing, CopyCutAndPasteGoThroughTheClipboard) {
  std::string text = "drum loop";
  // A backwards selection over bytes 5 to 8, "loop". Cutting leaves the caret after "drum ", so
  // the pastes below need no new selection.
  TextSelection sel{9, 5};
  EXPECT_TRUE(editText(text, sel, {"x", Modifier::command}));
  EXPECT_EQ(text, "drum ");
  EXPECT_EQ(clipboardText(), "loop");
  EXPECT_TRUE(editText(text, sel, {"v", Modifier::command}));
  EXPECT_TRUE(editText(text, sel, {"v", Modifier::command}));
  EXPECT_EQ(text, "drum looploop");
  sel = {0, 4};
  EXPECT_TRUE(editText(text, sel, {"c", Modifier::command}));
  EXPECT_EQ(clipboardText(), "drum");
  // Pasting drops the newline as typing does, so "twolines" goes in at offset 0.
  setClipboardText("two\nlines");
  sel = {0, 0};
  editText(text, sel, {"v", Modifier::command});
  EXPECT_EQ(text, "twolinesdrum looploop");
}

TEST(TextField, TypesAtTheCaretAndKeepsTypedKeysFromShortcuts) {
  std::string name = "Kick";
  int plays = 0, submits = 0;
  Binding<std::string> text{[&] { return name; }, [&](std::string v) { name = std::move(v); }};
  Host host(VStack({Node(TextField{"Name", text, true, HAlign::leading, [&] { ++submits; }}).accessibilityIdentifier("name"),
                    Node(Button::titled("Play", [&] { ++plays; })).keyboardShortcut("space")}),
            {300, 100});
  Element field = host.find("name");
  field.focus();
  // Focus left the caret at the end, offset 4 of "Kick"; two steps bring it to 2, between "Ki" and
  // "ck".
  field.key("left");
  field.key("left");
  field.key("space");           // the key press of a typed space: the field takes it
  field.typeText(" ");
  field.key("return");
  EXPECT_EQ(name, "Ki ck");
  EXPECT_EQ(plays, 0);
  EXPECT_EQ(submits, 1);
  EXPECT_EQ(field.value(), "Ki ck");

  // A press places the caret at the nearest character boundary.
  Rect f = field.frame();
  // Half a point past the 6 point inset, the nearest boundary is offset 0, so ">" lands in front.
  host.pointerDown({f.x + 6 + 0.5, f.midY()});
  host.pointerUp({f.x + 6 + 0.5, f.midY()});
  field.typeText(">");
  EXPECT_EQ(name, ">Ki ck");
  host.clearFocus();
  // With no field focused the same key reaches the button, so the zero plays above were the
  // field's doing.
  host.key({"space"});
  EXPECT_EQ(plays, 1);
}

TEST(TextField, RightAlignedTextEndsAtTheTrailingInset) {
  double value = 12.5;
  Binding<double> v{[&] { return value; }, [&](double x) { value = x; }};
  Host host(Node(NumberField{"Gain", v, 1}).frame(200, 30).accessibilityIdentifier("gain"), {200, 30});
  Element field = host.find("gain");
  auto texts = field.drawings(DrawRecord::Op::text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "12.5");
  EXPECT_NEAR(texts[0].bounds.maxX(), field.frame().maxX() - 6, 0.01);

  field.focus();
  // "12.5" becomes "12.", then "75" makes it "12.75".
  field.key("backspace");
  field.typeText("75");
  field.key("return");
  EXPECT_DOUBLE_EQ(value, 12.75);
}
