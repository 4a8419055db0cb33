// A view built again takes up what it kept (its subscriptions) and the builder's storage from
// the build before: what it takes up follows what the new build asks, never the old one's.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/runtime/observable.h"
#include "platform/ui/host.h"
#include "platform/ui/observe.h"

using namespace orvek::ui;

namespace {

struct Controls : platform::runtime::ObservableObject {
  platform::runtime::Published<int> step{*this, 0};
  platform::runtime::Published<int> tempo{*this, 120};
};

}  // namespace

TEST(BuildReuse, AWatchTakenUpAgainDerivesWithTheNewBuildsFunction) {
  // Lit while the step reaches its limit; a tap raises the limit, which builds it again.
  struct Gauge {
    const Controls* controls;
    int* builds;
    Node body(BuildContext& c) const {
      ++*builds;
      State<int> limit = c.state("limit", 2);
      const int at = limit.get();
      observe(c, controls->step, [at](int step) { return step >= at; });
      return Text(controls->step.get() >= at ? "lit" : "dark").onTap([limit] { limit.set(limit.get() + 2); })
          .accessibilityIdentifier("gauge");
    }
  };
  Controls controls;
  int builds = 0;
  Host host(Node(Gauge{&controls, &builds}), {200, 100});
  host.update();
  host.find("gauge").tap();  // the limit is 4 now
  host.update();
  const int before = builds;
  controls.step = 3;  // under the new limit, over the old one
  EXPECT_FALSE(host.needsUpdate()) << "the old limit no longer decides";
  controls.step = 4;
  host.update();
  EXPECT_EQ(builds, before + 1);
  EXPECT_EQ(host.find("gauge").label(), "lit");
}

TEST(BuildReuse, AWatchOfAnObjectGoneIsNotTakenUpForANewOneAtItsAddress) {
  struct Holder {
    std::optional<Controls> controls{std::in_place};
  };
  // A tap builds it again on its own.
  struct Tempo {
    const Holder* holder;
    Node body(BuildContext& c) const {
      State<int> taps = c.state("taps", 0);
      observe(c, holder->controls->tempo);
      return Text(std::to_string(holder->controls->tempo.get())).onTap([taps] { taps.set(taps.get() + 1); })
          .accessibilityIdentifier("tempo");
    }
  };
  Holder holder;
  Host host(Node(Tempo{&holder}), {200, 100});
  host.update();
  holder.controls.emplace();  // a new object where the old one was
  host.find("tempo").tap();
  host.update();
  holder.controls->tempo = 90;
  EXPECT_TRUE(host.needsUpdate());
  EXPECT_EQ(host.find("tempo").label(), "90");
}

TEST(BuildReuse, AnObjectsWatchFollowsWhatTheNewBuildLeavesOut) {
  // Leaves out the step or, after a tap, the tempo.
  struct Reader {
    const Controls* controls;
    int* builds;
    Node body(BuildContext& c) const {
      ++*builds;
      State<bool> ignoresTempo = c.state("tempo", false);
      if (ignoresTempo.get()) observe(c, *controls, {&controls->tempo});
      else observe(c, *controls, {&controls->step});
      return Text("reader").onTap([ignoresTempo] { ignoresTempo.set(true); }).accessibilityIdentifier("reader");
    }
  };
  Controls controls;
  int builds = 0;
  Host host(Node(Reader{&controls, &builds}), {200, 100});
  host.update();
  controls.step = 1;
  EXPECT_FALSE(host.needsUpdate());
  host.find("reader").tap();
  host.update();
  const int before = builds;
  controls.tempo = 90;
  EXPECT_FALSE(host.needsUpdate()) << "it leaves out the tempo now";
  controls.step = 2;
  host.update();
  EXPECT_EQ(builds, before + 1) << "and hears the step, once";
}

TEST(BuildReuse, TwoWatchesOfOneValueInOneBodyStayTwo) {
  struct Pair {
    const Controls* controls;
    int* builds;
    Node body(BuildContext& c) const {
      ++*builds;
      observe(c, controls->step, [](int step) { return step == 1; });
      observe(c, controls->step, [](int step) { return step == 3; });
      return Text("pair");
    }
  };
  Controls controls;
  int builds = 0;
  Host host(Node(Pair{&controls, &builds}), {200, 100});
  host.update();
  for (int step : {1, 2, 3, 4}) {
    controls.step = step;
    host.update();
  }
  EXPECT_EQ(builds, 1 + 4) << "each step enters or leaves what one of them shows";
  controls.step = 5;
  EXPECT_FALSE(host.needsUpdate());
}

TEST(BuildReuse, AHiddenChildWithAnIdentityKeepsTheCountOfItsSiblingsWithThatIdentity) {
  // The second of two children known by one identity keeps its place, and so its state, while
  // the first is hidden.
  struct Counter {
    Node body(BuildContext& c) const {
      State<int> taps = c.state("taps", 0);
      return Text(std::to_string(taps.get())).onTap([taps] { taps.set(taps.get() + 1); })
          .accessibilityIdentifier("counter");
    }
  };
  struct Row {
    Node body(BuildContext& c) const {
      State<bool> first = c.state("first", true);
      auto twin = [] { return Node(Counter{}).padding(1).id("twin").padding(2); };
      return HStack({When(first.get(), twin()), twin(),
                     Text("hide").onTap([first] { first.set(!first.get()); }).accessibilityIdentifier("hide")});
    }
  };
  Host host(Node(Row{}), {300, 100});
  host.update();
  host.findAll("counter").back().tap();
  host.update();
  ASSERT_EQ(host.findAll("counter").back().label(), "1");
  host.find("hide").tap();
  host.update();
  ASSERT_EQ(host.findAll("counter").size(), 1u);
  EXPECT_EQ(host.find("counter").label(), "1");
}
