/*
 * Lays out small trees in a window of known size and compares the frames with sums that can be
 * checked by hand. Frames are in window coordinates, and a root smaller than the window is centred
 * in it, so expected positions include that offset. Some tests then replace the root or the window
 * size, and the frames read afterwards follow the new layout. Text is measured with real fonts, so
 * its checks compare measurements with each other or allow a margin.
 */
#include <gtest/gtest.h>

#include "platform/ui/host.h"
#include "platform/ui/text.h"
#include "ui_test_support.h"

using namespace orvek::ui;

namespace {

Node box(double w, double h, std::string id) { return Fill(Color::white()).frame(w, h).accessibilityIdentifier(std::move(id)); }

Rect frameOf(Host& host, const std::string& id) { return host.find(id).frame(); }

}  // namespace

TEST(Layout, StacksPlaceChildrenWithSpacingAndAlignment) {
  Host host(HStack({box(10, 20, "a"), box(30, 40, "b")}, 5, VAlign::bottom).accessibilityIdentifier("row"), {200, 100});
  // The row is 10 + 5 + 30 = 45 wide and as tall as its tallest child, 40. Centring puts it at
  // (200 - 45) / 2 = 77.5 and (100 - 40) / 2 = 30. Bottom alignment drops the shorter box to 30 +
  // 40 - 20 = 50.
  EXPECT_EQ(frameOf(host, "row"), (Rect{77.5, 30, 45, 40}));
  EXPECT_EQ(frameOf(host, "a"), (Rect{77.5, 50, 10, 20}));
  EXPECT_EQ(frameOf(host, "b"), (Rect{92.5, 30, 30, 40}));

  host.setRoot(VStack({box(10, 20, "a"), Empty(), box(30, 40, "b")}, std::nullopt, HAlign::leading));
  // Empty children take no room and no spacing; the default spacing is 8.
  EXPECT_EQ(frameOf(host, "a"), (Rect{85, 16, 10, 20}));
  // One gap is counted, not two: the column is 20 + 8 + 40 = 68 tall and starts at 16, so this box
  // starts at 16 + 20 + 8 = 44.
  EXPECT_EQ(frameOf(host, "b"), (Rect{85, 44, 30, 40}));
}

TEST(Layout, SpacersTakeTheRoomLeftAndKeepTheirMinimum) {
  Host host(HStack({box(10, 10, "a"), Spacer(), box(10, 10, "b")}, 0).frame(100, 10), {100, 10});
  EXPECT_EQ(frameOf(host, "a").x, 0);
  // The spacer takes 100 - 10 - 10 = 80.
  EXPECT_EQ(frameOf(host, "b").x, 90);

  host.setRoot(HStack({box(60, 10, "a"), Spacer(30), box(60, 10, "b")}, 0).accessibilityIdentifier("row"));
  host.setSize({100, 10});
  // The sum 60 + 30 + 60 is kept although the window offers only 100.
  EXPECT_EQ(frameOf(host, "row").width, 150);  // too wide: the spacer keeps its 30
}

TEST(Layout, FlexibleChildrenShareWhatTheRigidOnesLeave) {
  Node grow = Fill(Color::white()).accessibilityIdentifier("grow");
  Host host(HStack({box(40, 10, "fixed"), grow, Fill(Color::white()).accessibilityIdentifier("grow2")}, 10).frame(200, 10),
            {200, 10});
  // The fixed box and two gaps of 10 leave 200 - 40 - 20 = 140, split evenly.
  EXPECT_EQ(frameOf(host, "grow").width, 70);
  EXPECT_EQ(frameOf(host, "grow2").width, 70);
}

TEST(Layout, FramesFixMinimumMaximumAndAlign) {
  struct Case {
    const char* name;
    Node node;
    Rect expected;  // of the child "c" in a 200 × 100 root
  };
  Node child = box(20, 10, "c");
  Node text = Text("x").accessibilityIdentifier("c");
  // A 100 by 50 frame is centred at (50, 25), so a top-leading child starts there and a
  // bottom-trailing one at 50 + 100 - 20 = 130 and 25 + 50 - 10 = 65. In the last two cases the
  // identifier is on the outer frame, so that frame is what gets measured.
  Case cases[] = {
      {"fixed, top-leading", child.frame(100, 50, Alignment::topLeading()), {50, 25, 20, 10}},
      {"fixed, bottom-trailing", child.frame(100, 50, Alignment::bottomTrailing()), {130, 65, 20, 10}},
      {"unbounded width fills", Fill(Color::white()).frame(FlexFrame{.maxWidth = kInfinity}).frame(std::nullopt, 10).accessibilityIdentifier("c"),
       {0, 45, 200, 10}},
      {"maximum caps a greedy child", Fill(Color::white()).frame(FlexFrame{.maxWidth = 60, .maxHeight = 30}).accessibilityIdentifier("c"),
       {70, 35, 60, 30}},
  };
  for (auto& c : cases) {
    Host host(c.node, {200, 100});
    EXPECT_EQ(frameOf(host, "c"), c.expected) << c.name;
  }
  // A minimum grows a small child's frame; the child keeps its size, aligned inside.
  Host host(child.frame(FlexFrame{.minWidth = 50, .minHeight = 30, .alignment = Alignment::leading()}).accessibilityIdentifier("f"),
            {200, 100});
  EXPECT_EQ(frameOf(host, "f"), (Rect{75, 35, 50, 30}));
  // Leading alignment keeps the child at the frame's left edge and centres it vertically: 35 + (30
  // - 10) / 2 = 45.
  EXPECT_EQ(frameOf(host, "c"), (Rect{75, 45, 20, 10}));
  (void)text;
}

TEST(Layout, PaddingBackgroundAndOverlayFollowTheContent) {
  Node back = Fill(Color::white()).accessibilityIdentifier("back");
  Node over = Fill(Color::white()).frame(4, 4).accessibilityIdentifier("over");
  Host host(box(20, 10, "c").padding(EdgeInsets{1, 2, 3, 4}).background(back).overlay(over, Alignment::topTrailing()),
            {100, 100});
  // The insets run top, leading, bottom, trailing, so the padded box is 20 + 2 + 4 = 26 by 10 + 1
  // + 3 = 14. Background and overlay are applied after the padding and follow that larger box: the
  // overlay's left edge is 37 + 26 - 4 = 59, while the content sits at 37 + 2 and 43 + 1.
  EXPECT_EQ(frameOf(host, "back"), (Rect{37, 43, 26, 14}));
  EXPECT_EQ(frameOf(host, "c"), (Rect{39, 44, 20, 10}));
  EXPECT_EQ(frameOf(host, "over"), (Rect{59, 43, 4, 4}));
}

TEST(Layout, TrackedTextOfferedItsOwnWidthStaysOnOneLine) {
  for (double tracking : {1.0, 3.0}) {
    Font font = Font::system(15, FontWeight::bold).tracked(tracking);
    Size natural = measureText({"ORVEK", font});
    // Offering the measured width back must not cause a wrap. If measuring and wrapping counted
    // the tracking differently, the text would break and grow taller.
    Size offered = measureText({"ORVEK", font, natural.width});
    EXPECT_EQ(offered.height, natural.height) << "tracking " << tracking;
  }
}

TEST(Layout, TextIsMeasuredWithTheRealFontAndWraps) {
  Size one = measureText({"Sequencer", Font::system(11, FontWeight::semibold)});
  Size bold = measureText({"Sequencer", Font::system(11, FontWeight::bold)});
  Size big = measureText({"Sequencer", Font::system(22, FontWeight::semibold)});
  EXPECT_GT(one.width, 40);
  EXPECT_LT(one.width, 70);
  EXPECT_GT(bold.width, one.width);
  EXPECT_NEAR(big.width, 2 * one.width, 1.5);
  EXPECT_NEAR(one.height, 11 * 1.21, 1.5);
  // Monospaced digits give every digit one width.
  Font digits = Font::system(10).monospacedDigit();
  EXPECT_EQ(measureText({"111", digits}).width, measureText({"888", digits}).width);
  EXPECT_NE(measureText({"111", Font::system(10)}).width, measureText({"888", Font::system(10)}).width);

  Host host(Text("Drums and bass together").accessibilityIdentifier("t").frame(60, std::nullopt), {200, 200});
  Rect wrapped = frameOf(host, "t");
  EXPECT_LE(wrapped.width, 60);
  // The text must take about two lines or more; the 1 taken off allows for rounding.
  EXPECT_GT(wrapped.height, 2 * measureText({"Drums", Font::body()}).height - 1);
  host.setRoot(Text("Drums and bass together").lineLimit(1).accessibilityIdentifier("t").frame(60, std::nullopt));
  EXPECT_NEAR(frameOf(host, "t").height, measureText({"Drums", Font::body()}).height, 0.01);
}

TEST(Layout, RootWidthClassesComeFromTheExactOfferedWidth) {
  auto root = SizeReader([](Size s) {
    // Both limits belong to the wider class. The case 619.9 would become "regular" if the width
    // were rounded before it got here.
    std::string cls = s.width < 620 ? "compact" : s.width >= 980 ? "wide" : "regular";
    return Text(cls).accessibilityIdentifier("class");
  });
  struct Case {
    double width;
    const char* expected;
  } cases[] = {{619.9, "compact"}, {620, "regular"}, {979, "regular"}, {980, "wide"}};
  for (auto& c : cases) {
    Host host(root, {c.width, 700});
    EXPECT_EQ(host.find("class").label(), c.expected) << c.width;
  }
}

TEST(Layout, AdaptiveGridFitsAsManyColumnsAsTheWidthAllows) {
  std::vector<Node> cells;
  for (int i = 0; i < 3; ++i)
    cells.push_back(Fill(Color::white()).frame(FlexFrame{.maxWidth = kInfinity}).frame(std::nullopt, 20)
                        .accessibilityIdentifier("cell" + std::to_string(i)));
  Node grid = Grid({GridItem::adaptive(104, kInfinity, 7)}, cells, 7);
  // Two columns need 104 + 7 + 104 = 215, which just fits. The third cell then starts a new row,
  // 20 + 7 = 27 further down.
  Host host(grid.frame(215, std::nullopt), {300, 300});
  EXPECT_EQ(frameOf(host, "cell0").width, 104);
  EXPECT_EQ(frameOf(host, "cell1").x - frameOf(host, "cell0").x, 111);
  EXPECT_EQ(frameOf(host, "cell2").y - frameOf(host, "cell0").y, 27);
  host.setRoot(grid.frame(214, std::nullopt));
  // One unit less leaves room for a single column, which stretches to the whole width.
  EXPECT_EQ(frameOf(host, "cell0").width, 214);
  EXPECT_EQ(frameOf(host, "cell1").y - frameOf(host, "cell0").y, 27);

  // Four flexible columns share the width.
  host.setRoot(Grid({GridItem::flexible(10, kInfinity, 7), GridItem::flexible(10, kInfinity, 7),
                     GridItem::flexible(10, kInfinity, 7), GridItem::flexible(10, kInfinity, 7)},
                    cells, 7)
                   .frame(233, std::nullopt));
  // Three gaps leave 233 - 21 = 212, or 53 for each column; two columns with their gaps make 2 *
  // (53 + 7) = 120.
  EXPECT_EQ(frameOf(host, "cell0").width, 53);
  EXPECT_EQ(frameOf(host, "cell2").x - frameOf(host, "cell0").x, 120);
}

TEST(Layout, FirstThatFitsPicksTheFirstLayoutWhoseIdealWidthFits) {
  Node wide = HStack({box(80, 10, "a"), box(80, 10, "b")}, 10).accessibilityIdentifier("row");
  Node narrow = VStack({box(80, 10, "a"), box(80, 10, "b")}, 10).accessibilityIdentifier("column");
  // The row's ideal width is 80 + 10 + 80 = 170, so it still fits at exactly 170 and no longer at
  // 169.9.
  Host host(FirstThatFits({wide, narrow}), {170, 100});
  EXPECT_TRUE(host.exists("row"));
  EXPECT_FALSE(host.exists("column"));
  host.setSize({169.9, 100});
  EXPECT_FALSE(host.exists("row"));
  EXPECT_TRUE(host.exists("column"));
}

TEST(Layout, ScrollViewOffersItsContentItsIdealHeightAndScrolls) {
  std::vector<Node> rows;
  for (int i = 0; i < 20; ++i) rows.push_back(box(50, 30, "row" + std::to_string(i)));
  Host host(ScrollView(VStack(rows, 10)).frame(100, 100), {100, 100});
  EXPECT_EQ(frameOf(host, "row0").y, 0);
  // Rows are 30 tall with gaps of 10, so each starts 40 below the last, even far outside the 100
  // tall view.
  EXPECT_EQ(frameOf(host, "row19").y, 19 * 40);
  // Taken after frames have been read, so that the first build is already counted.
  const unsigned builds = host.buildCount();
  host.scroll({50, 50}, 0, 55);
  EXPECT_EQ(frameOf(host, "row0").y, -55);
  host.scroll({50, 50}, 0, 10000);  // clamped to the end
  // The content is 20 * 30 + 19 * 10 = 790 tall, so scrolling stops at 790 - 100 = 690 and the
  // last row ends at the view's bottom edge.
  EXPECT_EQ(frameOf(host, "row19").maxY(), 100);
  EXPECT_EQ(host.buildCount(), builds) << "scrolling lays out again; it builds nothing";
}
