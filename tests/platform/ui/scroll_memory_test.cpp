// Scroll positions are kept by place: a scroll view built again, wherever it is built (in a size
// reader's content, in a view built again on its own, in a presentation), shows what the one
// before it showed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/host.h"

using namespace orvek::ui;

namespace {

Node rows(const std::string& prefix) {
  std::vector<Node> list;
  for (int i = 0; i < 20; ++i)
    list.push_back(Fill(Color::white()).frame(50, 30).accessibilityIdentifier(prefix + std::to_string(i)));
  return ScrollView(VStack(list, 10)).frame(100, 100);
}

// A view with state of its own, so that a tap builds it (and the scroll view in it) again.
struct Scroller {
  Node body(BuildContext& c) const {
    State<int> taps = c.state("taps", 0);
    return VStack({Text("taps " + std::to_string(taps.get())).onTap([taps] { taps.set(taps.get() + 1); })
                       .accessibilityIdentifier("tapper"),
                   rows("row")},
                  0);
  }
};

double top(Host& host, const std::string& id) { return host.find(id).frame().y; }

}  // namespace

TEST(ScrollMemory, AScrollViewBuiltAgainKeepsItsPosition) {
  struct Case {
    const char* name;
    Node root;
  };
  std::vector<Case> cases;
  cases.push_back({"plain", Node(Scroller{})});
  cases.push_back({"in a size reader", SizeReader([](Size) { return Node(Scroller{}); })});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(c.root, {100, 200});
    const double rowsTop = top(host, "row0");
    host.scroll({50, rowsTop + 50}, 0, 55);
    EXPECT_EQ(top(host, "row0"), rowsTop - 55);
    const unsigned builds = host.buildCount();
    host.find("tapper").tap();  // the view holding it builds again
    EXPECT_EQ(host.find("tapper").label(), "taps 1");
    EXPECT_GT(host.buildCount(), builds);
    EXPECT_EQ(top(host, "row0"), rowsTop - 55);
    host.invalidate();  // everything builds again
    EXPECT_EQ(top(host, "row0"), rowsTop - 55);
  }
}

TEST(ScrollMemory, APositionIsClampedToTheContentBuiltAgain) {
  int count = 20;
  Host host(SizeReader([&count](Size) {
              std::vector<Node> list;
              for (int i = 0; i < count; ++i)
                list.push_back(Fill(Color::white()).frame(50, 30).accessibilityIdentifier("row" + std::to_string(i)));
              return ScrollView(VStack(list, 10)).frame(100, 100);
            }),
            {100, 100});
  host.scroll({50, 50}, 0, 10000);
  EXPECT_EQ(host.find("row19").frame().maxY(), 100);
  count = 5;  // 5 * 40 - 10 = 190 points: at most 90 scrolled
  host.invalidate();
  EXPECT_EQ(host.find("row0").frame().y, -90);
  count = 20;  // the position kept is the clamped one
  host.invalidate();
  EXPECT_EQ(host.find("row0").frame().y, -90);
}

TEST(ScrollMemory, AScrollViewInAPresentationKeepsItsPosition) {
  bool shown = true;
  Binding<bool> binding{[&shown] { return shown; }, [&shown](bool v) { shown = v; }};
  Host host(Text("below").sheet(binding, [] { return rows("sheet-row"); }), {400, 400});
  const double rowsTop = top(host, "sheet-row0");
  const Rect card = host.top().frame();
  host.scroll({card.midX(), card.midY()}, 0, 55);
  EXPECT_EQ(top(host, "sheet-row0"), rowsTop - 55);
  host.invalidate();
  EXPECT_EQ(top(host, "sheet-row0"), rowsTop - 55);
}
