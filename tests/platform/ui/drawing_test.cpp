/*
 * Renders small view trees in a Host and inspects the draw records they leave, instead of
 * comparing pixels. Each tree gives its root an accessibility identifier, which find uses to reach
 * the element whose fills, strokes, texts or symbols are then checked. Recorded geometry is in
 * host coordinates, so the expected numbers include the centring of the view in the host. Two
 * tests also write a PNG to the test output path.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/controls.h"
#include "platform/ui/host.h"
#include "platform/ui/symbols.h"
#include "ui_test_support.h"

using namespace orvek::ui;

TEST(Drawing, ShapesRecordTheirGeometryPaintAndOpacity) {
  Shape rounded = Shape::roundedRectangle(9, CornerStyle::continuous);
  Paint gradient = Paint::linear({Color::rgb(1, 0, 0), Color::rgb(0, 0, 1, 0.5)}, UnitPoint::top(), UnitPoint::bottom());
  // The modifiers wrap from the inside out: the border is laid over the fill, the frame sizes
  // both, and the identifier on the outside makes both records reachable through "card".
  Node card = Fill(gradient, rounded)
                  .overlay(StrokeBorder(rounded, Color::white(0.2), 2))
                  .frame(100, 40)
                  .opacity(0.5)
                  .accessibilityIdentifier("card");
  Host host(card, {200, 100});
  auto fills = host.find("card").drawings(DrawRecord::Op::fill);
  auto strokes = host.find("card").drawings(DrawRecord::Op::stroke);
  ASSERT_EQ(fills.size(), 1u);
  ASSERT_EQ(strokes.size(), 1u);
  const ShapeInfo& shape = fills[0].path.shape();
  EXPECT_EQ(shape.kind, ShapeInfo::Kind::roundedRectangle);
  EXPECT_EQ(shape.cornerRadius, 9);
  EXPECT_EQ(shape.corners, CornerStyle::continuous);
  // The 100 by 40 card is centred in the 200 by 100 host: (200 - 100) / 2 = 50 and (100 - 40) / 2
  // = 30.
  EXPECT_EQ(shape.rect, (Rect{50, 30, 100, 40}));
  // Gradient end points resolve to the shape's top and bottom edge.
  ASSERT_TRUE(fills[0].paint.isGradient());
  // The x of both points is the middle of the shape, 50 + 100 / 2 = 100, and y runs from 30 to 30
  // + 40 = 70.
  EXPECT_EQ(fills[0].paint.start, (Point{100, 30}));
  EXPECT_EQ(fills[0].paint.end, (Point{100, 70}));
  EXPECT_EQ(fills[0].paint.stops[1].color, Color::rgb(0, 0, 1, 0.5));
  // View opacity is recorded beside the paint and not multiplied into it: the blue stop above
  // keeps its own alpha of 0.5.
  EXPECT_EQ(fills[0].opacity, 0.5);
  // A border is stroked inside the edge: inset by half its width.
  EXPECT_EQ(strokes[0].path.shape().rect, (Rect{51, 31, 98, 38}));
  EXPECT_EQ(strokes[0].stroke.lineWidth, 2);
}

TEST(Drawing, ShadowsAreCastAndRecordedOnWhatCastsThem) {
  Node lit = Fill(Color::rgb(1, 0.5, 0.3), Shape::roundedRectangle(6)).shadow(Color::rgb(1, 0.5, 0.3, 0.46), 7).frame(40, 20);
  Host host(lit.accessibilityIdentifier("lit"), {100, 60});
  host.setBackground(Color::black());
  auto fills = host.find("lit").drawings(DrawRecord::Op::fill);
  // The shadow is a property of the fill that casts it and adds no fill record of its own.
  ASSERT_EQ(fills.size(), 1u);
  ASSERT_TRUE(fills[0].shadow);
  EXPECT_EQ(fills[0].shadow->radius, 7);
  EXPECT_EQ(fills[0].shadow->color, Color::rgb(1, 0.5, 0.3, 0.46));
  EXPECT_TRUE(host.writePNG(orvek::ui::testing::outputPath("ui-shadow.png")));
}

TEST(Drawing, TextAndSymbolsDrawInTheirFontAndForeground) {
  Font font = Font::system(11, FontWeight::bold).monospacedDigit();
  Host host(HStack({Text("Tempo").textCaseUpper(), Symbol("play.fill")})
                .font(font)
                .foreground(Color::rgb(0.9, 0.9, 0.95))
                .accessibilityElement(AccessibilityChildren::combine)
                .accessibilityIdentifier("row"),
            {200, 50});
  Element row = host.find("row");
  EXPECT_EQ(row.label(), "TEMPO");
  auto texts = row.drawings(DrawRecord::Op::text);
  ASSERT_EQ(texts.size(), 1u);
  // The upper-casing shows in the drawn text as well as in the label.
  EXPECT_EQ(texts[0].text, "TEMPO");
  EXPECT_EQ(texts[0].font, font);
  EXPECT_EQ(texts[0].paint.color, Color::rgb(0.9, 0.9, 0.95));
  EXPECT_EQ(row.symbols(), (std::vector<std::string>{"play.fill"}));
}

TEST(Drawing, EverySymbolTheEditorNamesHasItsOwnDrawing) {
  const char* names[] = {"bolt.fill", "bolt", "chevron.left", "chevron.right", "chevron.down", "chevron.up",
                         "square.and.arrow.down", "folder", "music.note.list", "play.fill", "stop.fill",
                         "square.and.pencil", "link", "arrow.uturn.backward", "arrow.uturn.forward", "checkmark",
                         "square.grid.3x3.fill", "waveform", "waveform.path", "waveform.path.ecg", "record.circle.fill",
                         "power", "ellipsis", "magnifyingglass", "xmark.circle.fill", "checkmark.circle.fill", "circle",
                         "die.face.5", "playpause.fill"};
  std::vector<Node> cells;
  for (const char* n : names) {
    EXPECT_TRUE(hasSymbol(n)) << n;
    cells.push_back(Symbol(n).font(Font::system(24, FontWeight::semibold)).frame(40, 40));
  }
  // An unknown name must be refused, otherwise the checks in the loop above would prove nothing.
  EXPECT_FALSE(hasSymbol("no.such.symbol"));
  Host host(Grid({GridItem::adaptive(40, 40, 6)}, cells, 6).padding(10).foreground(Color::white()), {400, 300});
  EXPECT_TRUE(host.writePNG(orvek::ui::testing::outputPath("ui-symbols.png")));
  // A coarse check that the sheet has content. It does not compare the drawings with each other.
  EXPECT_GT(std::filesystem::file_size(orvek::ui::testing::outputPath("ui-symbols.png")), 1000u);
}

TEST(Drawing, CanvasesDrawInTheirOwnCoordinates) {
  // The size passed in is the canvas's own 40 by 40, so the arc is centred at (20, 20) in local
  // coordinates.
  Node canvas = Canvas([](GraphicsContext& g, Size s) {
                  Path arc;
                  // The sweep is 400 - 140 = 260. The end angle is recorded as given, even though
                  // it is above 360.
                  arc.addArc({s.width / 2, s.height / 2}, 10, 140, 400);
                  g.stroke(arc, Color::white(), StrokeStyle{2, LineCap::round});
                  // Filling a line goes in as a fill, so the count of strokes below stays at one.
                  g.fill(Path::line({0, 0}, {s.width, s.height}), Color::white());
                })
                    .frame(40, 40)
                    .accessibilityIdentifier("c");
  Host host(canvas, {100, 100});
  auto strokes = host.find("c").drawings(DrawRecord::Op::stroke);
  ASSERT_EQ(strokes.size(), 1u);
  // The record holds the path after the move into host coordinates: 30 + 20 = 50 on both axes.
  const auto& e = strokes[0].path.elements().at(0);
  EXPECT_EQ(e.kind, Path::Element::Kind::arc);
  EXPECT_EQ(e.center, (Point{50, 50}));  // the canvas sits at (30, 30)
  EXPECT_EQ(e.startAngle, 140);
  EXPECT_EQ(e.endAngle, 400);
  EXPECT_EQ(strokes[0].stroke.cap, LineCap::round);
}
