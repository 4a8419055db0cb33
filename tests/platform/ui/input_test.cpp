/*
 * Feeds a host simulated pointer, key and accessibility input and checks which handlers run, with
 * what values and in what order. Handlers count or log through captured references, so an expected
 * log also fixes the order of calls. Tests advance the clock themselves, which separates two
 * single taps from a double tap and lets a hold come due. Input goes either to the host, by
 * position or key, or to an element found by identifier or label.
 */
#include <gtest/gtest.h>

#include "platform/ui/controls.h"
#include "platform/ui/host.h"

using namespace orvek::ui;

namespace {

// Alone in a 200 by 200 host, a pad is centred and covers 50 to 150 in both directions.
Node pad(std::string id) { return Fill(Color::white()).frame(100, 100).accessibilityIdentifier(std::move(id)); }

}  // namespace

TEST(Gestures, TapsAndDoubleTapsCountQuickRepeats) {
  int singles = 0, doubles = 0;
  Host host(pad("p").onTap([&] { ++singles; }).onTap([&] { ++doubles; }, 2), {200, 200});
  Element p = host.find("p");
  p.tap();
  // Without this pause the next tap would follow quickly enough to count as the second of a double
  // tap.
  host.advanceTime(1);
  p.tap();
  EXPECT_EQ(singles, 2);
  EXPECT_EQ(doubles, 0);
  host.advanceTime(1);
  p.doubleTap();
  // A double tap runs both handlers once: its first tap counts as a single, its second only as a
  // double.
  EXPECT_EQ(singles, 3);
  EXPECT_EQ(doubles, 1);
}

TEST(Gestures, DragsStartAtTheirMinimumDistanceAndReportLocalTranslations) {
  std::vector<DragValue> changes;
  int ended = 0;
  DragGesture g{10, [&](const DragValue& v) { changes.push_back(v); }, [&](const DragValue&) { ++ended; }};
  Host host(pad("p").onDrag(g), {200, 200});
  host.pointerDown({60, 60});
  host.pointerMove({65, 60});
  // The pointer has moved 5, short of the minimum of 10.
  EXPECT_TRUE(changes.empty());
  host.pointerMove({75, 52});
  host.pointerUp({80, 50});
  // The move to (75, 52) is 17 from the press and starts the drag. The release at (80, 50) is
  // reported as a second change before the end. Translations count from the press, not from where
  // the drag was recognised: 80 - 60 = 20 and 50 - 60 = -10.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes.back().translation, (Point{20, -10}));
  EXPECT_EQ(changes.back().startLocation, (Point{10, 10}));  // the pad's top-leading corner is (50, 50)
  EXPECT_EQ(changes.back().size, (Size{100, 100}));
  EXPECT_EQ(ended, 1);

  // A minimum distance of 0 reports the press itself.
  changes.clear();
  host.setRoot(pad("p").onDrag(DragGesture{0, [&](const DragValue& v) { changes.push_back(v); }, {}}));
  host.pointerDown({70, 70});
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].translation, (Point{0, 0}));
  host.pointerUp({70, 70});
}

TEST(Gestures, HoldFiresAfterItsDurationUnlessThePointerWanders) {
  std::vector<std::string> log;
  LongPressGesture hold{0.5, 10, [&] { log.push_back("hold"); }, [&](bool p) { log.push_back(p ? "down" : "up"); }};
  Host host(pad("p").onLongPress(hold), {200, 200});
  host.pointerDown({100, 100});
  host.advanceTime(0.4);
  EXPECT_EQ(log, (std::vector<std::string>{"down"}));
  // This completes the 0.5 of the hold, which fires while the pointer is still down; the release
  // then adds only "up".
  host.advanceTime(0.1);
  host.pointerUp({100, 100});
  EXPECT_EQ(log, (std::vector<std::string>{"down", "hold", "up"}));
  log.clear();
  host.pointerDown({100, 100});
  // Moving 30 exceeds the 10 allowed and gives up the hold, so the time that follows brings no
  // "hold".
  host.pointerMove({130, 100});
  host.advanceTime(1);
  host.pointerUp({130, 100});
  EXPECT_EQ(log, (std::vector<std::string>{"down", "up"}));
}

TEST(Buttons, ShowPressedWhileHeldAndRunOnlyWhenReleasedInside) {
  int runs = 0;
  struct PressProbe final : ButtonStyle {
    // Puts the pressed state into the accessibility value, where the test can read it from the
    // element without looking at pixels.
    Node makeBody(const Node& label, bool pressed) const override {
      return label.accessibilityValue(pressed ? "pressed" : "idle");
    }
  };
  auto style = std::make_shared<PressProbe>();
  Host host(Node(Button{Fill(Color::white()).frame(80, 30), [&] { ++runs; }, style}).accessibilityIdentifier("b"), {200, 200});
  Element b = host.find("b");
  EXPECT_EQ(b.value(), "idle");
  b.press();
  EXPECT_EQ(b.value(), "pressed");
  host.pointerMove({199, 199});  // dragged away
  EXPECT_EQ(b.value(), "idle");
  b.release();
  // The pointer was still outside when it was released. The earlier press doesn't linger either:
  // the next full tap counts one run.
  EXPECT_EQ(runs, 0);
  b.tap();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(b.hasTrait(Trait::button));
}

TEST(HitTesting, ContentTakesThePointerUnlessAShapeOrHitTestingSaysOtherwise) {
  int hits = 0;
  auto tapped = [&] { ++hits; };
  // Only the text's own frame takes input ...
  Host host(Text("tap").frame(100, 100).onTap(tapped).accessibilityIdentifier("t"), {100, 100});
  // This point lies in the empty margin of the 100 by 100 frame, away from the centred text.
  host.find("t").tap(Point{2, 2});
  EXPECT_EQ(hits, 0);
  host.find("t").tap();
  EXPECT_EQ(hits, 1);
  // ... unless the whole rectangle is made the content shape.
  host.setRoot(Text("tap").frame(100, 100).contentShape().onTap(tapped).accessibilityIdentifier("t"));
  host.find("t").tap(Point{2, 2});
  EXPECT_EQ(hits, 2);
  // An overlay that takes no hits lets them through to what lies below.
  host.setRoot(pad("p").onTap(tapped).overlay(Fill(Color::black()).onTap([] {}).allowsHitTesting(false)));
  host.find("p").tap();
  EXPECT_EQ(hits, 3);
  // Disabled controls swallow input without acting.
  host.setRoot(pad("p").onTap(tapped).disabled());
  host.find("p").tap();
  // Activation comes through accessibility instead of the pointer, and being disabled stops it as
  // well.
  host.find("p").activate();
  EXPECT_EQ(hits, 3);
  EXPECT_TRUE(host.find("p").hasTrait(Trait::notEnabled));
}

TEST(Keys, ShortcutsMatchKeyAndModifiersExactly) {
  std::vector<std::string> log;
  Node undo = Node(Button::titled("Undo", [&] { log.push_back("undo"); })).keyboardShortcut("z", Modifier::command);
  Node redo = Node(Button::titled("Redo", [&] { log.push_back("redo"); })).keyboardShortcut("z", Modifier::command | Modifier::shift);
  Node off = Node(Button::titled("Off", [&] { log.push_back("off"); })).keyboardShortcut("x").disabled();
  Host host(VStack({undo, redo, off}), {200, 200});
  EXPECT_TRUE(host.key({"z", Modifier::command}));
  // Undo shares the key and one of the modifiers, yet must not run: the set of modifiers has to be
  // equal, not merely included.
  EXPECT_TRUE(host.key({"z", Modifier::command | Modifier::shift}));
  EXPECT_FALSE(host.key({"z", 0}));
  // The key matches, but the button is disabled, so the key is reported as not handled.
  EXPECT_FALSE(host.key({"x", 0}));
  EXPECT_EQ(log, (std::vector<std::string>{"undo", "redo"}));
}

TEST(Keys, TheFocusedElementGetsKeysFirstAndHearsWhenFocusMoves) {
  std::vector<std::string> log;
  // The handlers capture the id by value because they outlive this call, and the log by reference
  // so that both fields write to one list.
  auto field = [&](std::string id) {
    return pad(id)
        .focusable()
        .onFocusChange([&log, id](bool f) { log.push_back(id + (f ? " focused" : " blurred")); })
        .onKeyPress(KeyPressHandler{"space", {KeyPhase::down, KeyPhase::up}, [&log, id](const KeyEvent& e) {
                                      log.push_back(id + (e.phase == KeyPhase::down ? " space down" : " space up"));
                                      return true;
                                    }});
  };
  Host host(HStack({field("a"), field("b")}), {300, 200});
  host.find("a").tap();
  host.key({"space", 0, KeyPhase::down});
  host.key({"space", 0, KeyPhase::repeat});  // not asked for: not delivered
  // Tab moves the focus on, and the old field hears of it before the new one. The key release that
  // follows goes to the field focused by then, although the other field got the press.
  host.key({"tab", 0});
  host.key({"space", 0, KeyPhase::up});
  EXPECT_EQ(log, (std::vector<std::string>{"a focused", "a space down", "a blurred", "b focused", "b space up"}));
}

TEST(Accessibility, ActionsAndAdjustmentsReachTheElement) {
  int value = 5, activations = 0;
  Host host(SizeReader([&](Size) {
              return Text(std::to_string(value))
                  .accessibilityElement(AccessibilityChildren::ignore)
                  .accessibilityLabel("Level")
                  .accessibilityValue(std::to_string(value))
                  .accessibilityAdjustable([&] { ++value; }, [&] { --value; })
                  .accessibilityAction([&] { ++activations; })
                  .accessibilityIdentifier("level");
            }),
            {200, 100});
  Element e = host.find("Level");  // by label
  EXPECT_EQ(e.identifier(), "level");
  EXPECT_TRUE(e.isAdjustable());
  e.increment();
  e.increment();
  e.decrement();
  e.activate();
  // The handlers change a plain variable that the host doesn't watch, so the tree must be built
  // again before the value reads 5 + 1 + 1 - 1 = 6. The element found earlier stays usable across
  // that rebuild.
  host.invalidate();
  EXPECT_EQ(e.value(), "6");
  EXPECT_EQ(activations, 1);
  EXPECT_TRUE(e.hasTrait(Trait::adjustable));
  // Its children are not elements of their own.
  EXPECT_FALSE(host.exists("6"));
}

TEST(Accessibility, CombinedElementsReadTheirTextsAndHiddenOnesAreNotFound) {
  Host host(VStack({HStack({Text("Kick"), Text("A1")}).accessibilityElement(AccessibilityChildren::combine).accessibilityIdentifier("pad"),
                    Text("secret").accessibilityHidden(), Text("plain")}),
            {200, 100});
  // The texts are joined in child order with a comma and a space.
  EXPECT_EQ(host.find("pad").label(), "Kick, A1");
  EXPECT_FALSE(host.exists("secret"));
  EXPECT_TRUE(host.find("plain").hasTrait(Trait::staticText));
}
