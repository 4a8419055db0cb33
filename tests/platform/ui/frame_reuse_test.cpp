// A change that builds only some views again lays out, records and paints the frame as a
// whole build would: subtrees that neither changed nor moved keep their layout and records, the
// rest follows what changed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/host.h"
#include "ui_test_support.h"

using namespace orvek::ui;
using orvek::ui::testing::Surface;

namespace {

// A tile with a state of its own: its colour, and how many words it shows (which widens it).
struct Tile {
  std::string id;
  Node body(BuildContext& c) const {
    auto lit = c.state<bool>("lit", false);
    auto words = c.state<int>("words", 1);
    std::string text;
    for (int i = 0; i < words.get(); ++i) text += "word ";
    return Text(text)
        .padding(4)
        .background(Fill(lit.get() ? Color::rgb(1, 0.5, 0.3) : Color::white(0.15), Shape::roundedRectangle(4)))
        .accessibilityIdentifier(id)
        .accessibilityAction([lit] { lit.set(!lit.get()); })
        .accessibilityAdjustable([words] { words.set(words.get() + 1); }, [words] { words.set(words.get() - 1); });
  }
};

// Rows of tiles in a translucent group, a drawing group, a shadow and a scrolled clip.
Node scene() {
  auto row = [](const std::string& name) {
    std::vector<Node> tiles;
    for (int i = 0; i < 4; ++i) tiles.push_back(Tile{name + std::to_string(i)});
    return HStack(std::move(tiles), 4);
  };
  std::vector<Node> scrolled;
  for (int i = 0; i < 8; ++i) scrolled.push_back(Tile{"s" + std::to_string(i)});
  return VStack({row("a").opacity(0.7), row("b").padding(6).background(Fill(Color::white(0.05))).drawingGroup(),
                 row("c").shadow(Color::black(0.8), 6),
                 ScrollView(VStack(std::move(scrolled), 4)).frame(std::nullopt, 60).accessibilityIdentifier("scroll")},
                8, HAlign::leading)
      .padding(10);
}

struct Recorded {
  std::vector<DrawRecord> records;
  std::vector<Rect> frames;
};

Recorded recorded(Host& host) {
  Recorded r{host.drawings(), {}};
  for (const auto& id : {"a0", "a3", "b1", "b3", "c2", "c3", "s0", "s7"}) r.frames.push_back(host.find(id).frame());
  return r;
}

}  // namespace

TEST(FrameReuse, AFrameOfChangesDrawsAndRecordsWhatAWholeFrameDoes) {
  struct Change {
    const char* what;
    std::function<void(Host&)> apply;
  } changes[] = {
      {"a colour in a translucent group", [](Host& h) { h.find("a1").activate(); }},
      {"a colour in a drawing group", [](Host& h) { h.find("b2").activate(); }},
      {"a tile widens and moves those after it", [](Host& h) { h.find("b0").increment(); }},
      {"a tile under a shadow narrows", [](Host& h) { h.find("c1").decrement(); }},
      {"two rows at once", [](Host& h) {
         h.find("a0").increment();
         h.find("c3").activate();
       }},
      {"the scrolled content moves", [](Host& h) { h.scroll(h.find("scroll").frame().center(), 0, 30); }},
      {"a colour in the scrolled clip", [](Host& h) { h.find("s2").activate(); }},
      {"nothing", [](Host&) {}},
  };
  for (double scale : {1.0, 2.0}) {
    Host host(scene(), {360, 220});
    Surface frame(int(360 * scale), int(220 * scale));
    host.renderChanges(frame.cr, scale);
    for (const auto& c : changes) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(scale));
      const unsigned bodies = host.viewBodyCount();
      c.apply(host);
      host.renderChanges(frame.cr, scale);
      EXPECT_LE(host.viewBodyCount() - bodies, 2u) << "only the tiles changed build again";
      const Recorded changed = recorded(host);

      Surface full(int(360 * scale), int(220 * scale));
      host.render(full.cr, scale);
      EXPECT_LE(frame.largestDifference(full), 2);
      const Recorded whole = recorded(host);
      EXPECT_EQ(changed.frames, whole.frames);
      ASSERT_EQ(changed.records.size(), whole.records.size());
      for (size_t i = 0; i < whole.records.size(); ++i) {
        EXPECT_TRUE(changed.records[i].drawsLike(whole.records[i])) << "record " << i;
        EXPECT_EQ(*changed.records[i].owner, *whole.records[i].owner) << "record " << i;
      }
      // The next frame of changes starts from the whole frame's records.
      host.renderChanges(frame.cr, scale);
    }
  }
}

// A fresh host laid out with the same state agrees with one laid out change by change.
TEST(FrameReuse, ChangeByChangeLayoutMatchesAFreshLayout) {
  Host host(scene(), {360, 220});
  host.update();
  host.find("a1").increment();
  host.find("a1").increment();
  host.find("b3").increment();
  host.find("a1").decrement();
  host.find("c0").increment();
  const Recorded changed = recorded(host);

  Host fresh(scene(), {360, 220});
  fresh.update();
  fresh.find("a1").increment();
  fresh.find("b3").increment();
  fresh.find("c0").increment();
  fresh.invalidate();  // everything built and laid out at once
  EXPECT_EQ(recorded(fresh).frames, changed.frames);
}
