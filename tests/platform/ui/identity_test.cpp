#include <gtest/gtest.h>

#include "platform/ui/controls.h"
#include "platform/ui/host.h"
#include "platform/ui/ui_test_support.h"

using namespace orvek::ui;
using orvek::ui::testing::Counter;

namespace {

// Reports each drag change with the number of changes this view has seen.
struct Dragger {
  std::vector<int>* seen;
  Node body(BuildContext& c) const {
    auto changes = c.state<int>("changes", 0);
    auto out = seen;
    DragGesture drag{0, [changes, out](const DragValue&) {
                       changes.set(changes.get() + 1);
                       out->push_back(changes.get());
                     },
                     {}};
    return Fill(Color::white()).frame(100, 40).onDrag(drag).accessibilityIdentifier("dragger");
  }
};

}  // namespace

// A banner left out of the child list (not replaced by a placeholder) moves its siblings up by
// one; they keep their state, focus and a drag under way.
TEST(Identity, SiblingsLeftOutOfTheListKeepStateFocusAndDrag) {
  bool banner = true;
  std::string name;
  std::vector<int> seen;
  Binding<std::string> text{[&] { return name; }, [&](std::string v) { name = std::move(v); }};
  Host host(SizeReader([&](Size) {
              std::vector<Node> rows;
              if (banner) rows.push_back(Text("Banner"));
              rows.push_back(Counter{"counter"});
              rows.push_back(Node(TextField{"Name", text}).accessibilityIdentifier("name"));
              rows.push_back(Dragger{&seen});
              return VStack(std::move(rows), 4);
            }),
            {300, 300});
  host.find("counter").tap();
  host.find("name").typeText("ab");
  Element dragger = host.find("dragger");
  Point start = dragger.frame().center();
  host.pointerDown(start);

  banner = false;
  host.invalidate();
  host.pointerMove(start + Point{5, 0});
  host.pointerUp(start + Point{5, 0});
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  EXPECT_EQ(host.find("counter").label(), "1");
  host.typeText("c");
  EXPECT_EQ(name, "abc");
}

TEST(Identity, WhenKeepsThePlaceOfAHiddenChildAmongSiblingsOfItsType) {
  bool first = true;
  Host host(SizeReader([&](Size) { return VStack({When(first, Counter{"a"}), Counter{"b"}}); }), {200, 200});
  host.find("b").tap();
  first = false;
  host.invalidate();
  EXPECT_EQ(host.find("b").label(), "1");
  first = true;
  host.invalidate();
  EXPECT_EQ(host.find("a").label(), "0");
  EXPECT_EQ(host.find("b").label(), "1");
}
