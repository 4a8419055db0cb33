/*
 * Checks how long view state lives, what causes a rebuild and when lifecycle callbacks run. Tests
 * change a value, mark the host through invalidate(), a state handle or an invalidator, then look
 * at the result. Looking an element up brings a marked tree up to date first, so many steps need
 * no update() call; the lifecycle test calls it to run the callbacks at known points.
 */
#include <gtest/gtest.h>

#include "platform/ui/controls.h"
#include "platform/ui/host.h"
#include "platform/ui/ui_test_support.h"

using namespace orvek::ui;
using orvek::ui::testing::Counter;

namespace {

struct Model {
  bool showFirst = true;
  bool showSecond = true;
};

}  // namespace

TEST(ViewState, SurvivesRebuildsAndEndsWhenTheViewLeaves) {
  Model model;
  Host host(SizeReader([&](Size) {
              return VStack({When(model.showFirst, Counter{"first"}), When(model.showSecond, Counter{"second"})});
            }),
            {200, 200});
  // Each tap reads the count through the state handle, so the second adds to 1 and not to the
  // value at the first build.
  host.find("first").tap();
  host.find("first").tap();
  host.find("second").activate();
  EXPECT_EQ(host.find("first").label(), "2");
  EXPECT_EQ(host.find("second").label(), "1");

  // Hiding the first keeps the second's state: each lives at its own place in the tree.
  model.showFirst = false;
  host.invalidate();
  EXPECT_FALSE(host.exists("first"));
  EXPECT_EQ(host.find("second").label(), "1");

  // A view that comes back starts afresh.
  model.showFirst = true;
  host.invalidate();
  EXPECT_EQ(host.find("first").label(), "0");
}

TEST(ViewState, SettingStateRebuildsOnlyWhenTheValueChanges) {
  State<int> captured;
  // Hands its state handle out through the pointer, so the test can set the state from outside the
  // view.
  struct Probe {
    State<int>* out;
    Node body(BuildContext& c) const {
      *out = c.state<int>("v", 7);
      return Text(std::to_string(out->get())).accessibilityIdentifier("v");
    }
  };
  Host host(Probe{&captured}, {100, 100});
  EXPECT_EQ(host.find("v").label(), "7");
  unsigned builds = host.buildCount();
  // 7 is already the value, so this must not mark the view.
  captured.set(7);
  host.update();
  EXPECT_EQ(host.buildCount(), builds);
  captured.set(8);
  EXPECT_TRUE(host.needsUpdate());
  EXPECT_EQ(host.find("v").label(), "8");
  // The check and the lookup together cost one build.
  EXPECT_EQ(host.buildCount(), builds + 1);
}

TEST(ViewState, OutsideChangesReachTheViewThroughItsInvalidator) {
  int external = 1;
  std::function<void()> changed;
  // Stores its invalidator again at each build, so the test always calls the one from the latest
  // build.
  struct Reader {
    int* value;
    std::function<void()>* changed;
    Node body(BuildContext& c) const {
      *changed = c.invalidator();
      return Text(std::to_string(*value)).accessibilityIdentifier("v");
    }
  };
  Host host(Reader{&external, &changed}, {100, 100});
  EXPECT_EQ(host.find("v").label(), "1");
  external = 5;
  EXPECT_EQ(host.find("v").label(), "1");  // nothing said it changed
  changed();
  EXPECT_EQ(host.find("v").label(), "5");
}

TEST(Lifecycle, AppearDisappearAndChangeRunAfterTheBuildThatCausedThem) {
  std::vector<std::string> log;
  int value = 1;
  bool shown = true;
  Host host(SizeReader([&](Size) {
              Node watched = Text("w").onChange<int>(value, [&](const int& o, const int& n) {
                log.push_back("change " + std::to_string(o) + "->" + std::to_string(n));
              });
              // Both branches fill the same place in the stack, so hiding the text ends that view
              // without moving the watched one.
              Node child = shown ? Text("x").onAppear([&] { log.push_back("appear"); }).onDisappear([&] { log.push_back("disappear"); })
                                 : Empty();
              return VStack({watched, child});
            }),
            {100, 100});
  // The first build only gives onChange a value to compare later ones with.
  host.update();
  EXPECT_EQ(log, (std::vector<std::string>{"appear"}));  // no change on first appearance
  value = 2;
  host.invalidate();
  host.update();
  host.invalidate();
  host.update();  // same value again: no change
  shown = false;
  host.invalidate();
  host.update();
  // Three builds followed the first, but each callback ran once, on the build where its condition
  // changed.
  EXPECT_EQ(log, (std::vector<std::string>{"appear", "change 1->2", "disappear"}));
}
