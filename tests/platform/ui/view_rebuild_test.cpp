// A change builds again only the views that read what changed; the rest of the tree, its state,
// subscriptions and decorations stay, and the layout follows the views that changed size.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/runtime/observable.h"
#include "platform/ui/host.h"
#include "platform/ui/observe.h"

using namespace orvek::ui;

namespace {

// Each value reports to the object that holds it, so a view can observe one value or the whole
// object.
struct Controls : platform::runtime::ObservableObject {
  platform::runtime::Published<int> step{*this, 0};
  platform::runtime::Published<int> tempo{*this, 120};
};

using Bodies = std::map<std::string, int>;

// Counts its builds; a tap adds a word to its text, which widens it.
struct Counter {
  std::string name;
  Bodies* bodies;
  Node body(BuildContext& c) const {
    // Counted on entry, so the map shows how often each body ran, whatever it returned.
    ++(*bodies)[name];
    State<int> words = c.state("words", 1);
    std::string text;
    for (int i = 0; i < words.get(); ++i) text += "word ";
    // The closure copies the state handle, so a tap works after this body has returned.
    return Text(text).onTap([words] { words.set(words.get() + 1); }).accessibilityIdentifier(name);
  }
};

// Lit while the step is its own; reads nothing else.
struct StepLight {
  const Controls* controls;
  int own;
  Bodies* bodies;
  Node body(BuildContext& c) const {
    ++(*bodies)["light" + std::to_string(own)];
    // The view is marked only when the result of this test changes: going from step 0 to 2 changes
    // it for lights 0 and 2, not for 1 and 3. The number is copied in because the closure outlives
    // this call.
    observe(c, controls->step, [own = own](int step) { return step == own; });
    return Text(controls->step.get() == own ? "lit" : "dark");
  }
};

struct Panel {
  const Controls* controls;
  Bodies* bodies;
  Node body(BuildContext& c) const {
    ++(*bodies)["panel"];
    // Observes the whole object except the step, so a new tempo builds the panel again and a new
    // step does not.
    observe(c, *controls, {&controls->step});
    std::vector<Node> lights;
    for (int s = 0; s < 4; ++s) lights.push_back(Node(StepLight{controls, s, bodies}).accessibilityIdentifier("light" + std::to_string(s)));
    return VStack({HStack({Node(Counter{"left", bodies}), Node(Counter{"right", bodies})}, 0),
                   HStack(lights, 0), Text(std::to_string(controls->tempo.get())).accessibilityIdentifier("tempo")},
                  0, HAlign::leading);
  }
};

// The host is given the addresses of the other two members, so it must stay declared last: it is
// then made after them and destroyed before them, while the views still observe the controls.
struct Fixture {
  Controls controls;
  Bodies bodies;
  Host host{Node(Panel{&controls, &bodies}), {400, 200}};
  // Builds once up front, so the counts a test copies include the first build.
  Fixture() { host.update(); }
};

}  // namespace

TEST(ViewRebuild, AStateChangeBuildsOnlyItsViewAndTheLayoutFollowsIt) {
  Fixture f;
  // A copy, since the map goes on counting.
  const Bodies before = f.bodies;
  const double rightX = f.host.find("right").frame().x;
  f.host.find("left").tap();
  f.host.update();
  EXPECT_EQ(f.bodies["left"], before.at("left") + 1);
  EXPECT_EQ(f.bodies["right"], before.at("right")) << "a sibling is not built again";
  EXPECT_EQ(f.bodies["panel"], before.at("panel")) << "nor what holds it";
  EXPECT_EQ(f.host.find("left").label(), "word word ");
  EXPECT_GT(f.host.find("right").frame().x, rightX) << "the wider sibling moves it";
  EXPECT_EQ(f.host.find("left").identifier(), "left") << "the decorations around a view stay";

  // The other view's state is its own, and stays; a parent's build keeps both.
  f.host.find("right").tap();
  // The tap and the new tempo wait for the same update, which builds the panel once. The panel
  // makes new Counter values, but their word counts live in the host and carry over.
  f.controls.tempo = 90;
  f.host.update();
  EXPECT_EQ(f.bodies["panel"], before.at("panel") + 1);
  EXPECT_EQ(f.host.find("left").label(), "word word ");
  EXPECT_EQ(f.host.find("right").label(), "word word ");
  EXPECT_EQ(f.host.find("tempo").label(), "90");
}

TEST(ViewRebuild, ObserversHearOnlyWhatTheyRead) {
  Fixture f;
  const Bodies before = f.bodies;
  // Lights 1 and 3 compare false before and after, so they are not built.
  f.controls.step = 2;  // light 0 goes dark, light 2 lights; the panel leaves the step out
  f.host.update();
  EXPECT_EQ(f.bodies["panel"], before.at("panel"));
  EXPECT_EQ(f.bodies["light0"], before.at("light0") + 1);
  EXPECT_EQ(f.bodies["light1"], before.at("light1"));
  EXPECT_EQ(f.bodies["light2"], before.at("light2") + 1);
  EXPECT_EQ(f.host.find("light2").label(), "lit");
  EXPECT_EQ(f.host.find("light0").label(), "dark");

  // Built again, a view subscribes once: the next change builds it once.
  f.controls.step = 3;
  f.host.update();
  f.controls.step = 2;
  f.host.update();
  // One build for each of the three steps: lit at 2, dark at 3, lit again at 2. The update after
  // each assignment matters, as the changes would otherwise be built together.
  EXPECT_EQ(f.bodies["light2"], before.at("light2") + 3);
  EXPECT_FALSE(f.host.needsUpdate());
}

TEST(ViewRebuild, AViewItsParentLeavesOutStopsListeningAndLosesItsState) {
  // Holds a counter and a light only while shown, so one tap removes a view with state and a view
  // with a subscription.
  struct Toggler {
    const Controls* controls;
    Bodies* bodies;
    Node body(BuildContext& c) const {
      State<bool> shown = c.state("shown", true);
      std::vector<Node> rows{Text("toggle").onTap([shown] { shown.set(!shown.get()); }).accessibilityIdentifier("toggle")};
      if (shown.get()) {
        rows.push_back(Node(Counter{"c", bodies}));
        rows.push_back(Node(StepLight{controls, 1, bodies}));
      }
      return VStack(rows, 0);
    }
  };
  Controls controls;
  Bodies bodies;
  Host host(VStack({Node(Toggler{&controls, &bodies}), Node(Counter{"other", &bodies})}, 0), {200, 100});
  host.find("c").tap();
  host.find("other").tap();
  host.update();
  EXPECT_EQ(host.find("c").label(), "word word ");
  // This builds the toggler alone; the counter beside it is outside the change.
  host.find("toggle").tap();
  host.update();
  EXPECT_ANY_THROW(host.find("c"));
  const int lightBuilds = bodies["light1"];
  // Step 1 would light this view if it still listened, so a subscription left behind would mark
  // the host here.
  controls.step = 1;
  EXPECT_FALSE(host.needsUpdate()) << "nothing reads the step any more";
  EXPECT_EQ(bodies["light1"], lightBuilds);
  host.find("toggle").tap();
  // The lookup builds the tree, and the counter is back at its first value of one word.
  EXPECT_EQ(host.find("c").label(), "word ") << "a view that was left out starts afresh";
  EXPECT_EQ(host.find("other").label(), "word word ") << "a view outside the change keeps its state";
}

TEST(ViewRebuild, ChangesPilingUpUnbuiltEndInOneWholeBuild) {
  Fixture f;
  const int panelBuilds = f.bodies["panel"];
  // Steps alternate between 0 and 1 with no update between them and end at 1, as the last i is
  // 2999.
  for (int i = 0; i < 3000; ++i) f.controls.step = i % 2;
  f.host.update();
  // The panel does not listen to the step, so its extra build shows that the whole tree was built
  // and not the lights alone.
  EXPECT_EQ(f.bodies["panel"], panelBuilds + 1);
  EXPECT_EQ(f.host.find("light1").label(), "lit");
}
