/*
 * Drives a host directly, without a window, through presses cut short by windowFocusLost. A
 * draggable, focusable box and a button write to one shared log, so the order of entries shows how
 * the gesture, the focus and the action relate.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/host.h"

using namespace orvek::ui;

TEST(WindowFocus, LosingItEndsThePressUnderWayWithoutItsActionAndClearsFocus) {
  std::vector<std::string> log;
  DragGesture drag{0, [&](const DragValue&) { log.push_back("changed"); }, [&](const DragValue&) { log.push_back("ended"); }};
  Node held = Fill(Color::white())
                  .frame(80, 80)
                  .onDrag(drag)
                  .focusable()
                  .onFocusChange([&](bool focused) { log.push_back(focused ? "focused" : "unfocused"); })
                  .accessibilityIdentifier("held");
  Node button = Node(Button::titled("Go", [&] { log.push_back("action"); })).accessibilityIdentifier("go");
  Host host(VStack({held, button}), {200, 200});

  Element element = host.find("held");
  element.press();
  // Focus moves before the gesture's first report; on loss the gesture ends before focus is
  // cleared.
  EXPECT_EQ(log, (std::vector<std::string>{"focused", "changed"}));
  host.windowFocusLost();
  EXPECT_EQ(log, (std::vector<std::string>{"focused", "changed", "ended", "unfocused"}));
  EXPECT_FALSE(host.focusedPath());
  element.release(); // the button comes up after the window lost focus: nothing more
  EXPECT_EQ(log.size(), 4u);

  // A button pressed when the window loses focus does not run.
  log.clear();
  host.find("go").press();
  host.windowFocusLost();
  // This release would normally complete the tap; the press has already been dropped, so "action"
  // is not logged.
  host.find("go").release();
  EXPECT_TRUE(log.empty());
}
