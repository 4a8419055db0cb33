/*
 * Checks the icon button and the tab by hosting each one alone, finding it by identifier and
 * reading back its recorded drawings, traits and frame. Pointer input goes through the found
 * element, and a counter captured by the action shows whether it ran. The two snapshot tests only
 * write pictures, so they fail when writing fails and not when the look changes.
 */
#include <gtest/gtest.h>

#include "editor/widgets/pelmar_icon.h"
#include "editor/widgets/pelmar_tab.h"
#include "platform/ui/text.h"
#include "widget_test_support.h"

using namespace orvek::ui;
using namespace widgets_testing;

// The icon takes its frame from the width and height it is given, while the symbol stays at 13
// points in each case. The one title has to serve as both label and help text.
TEST(PelmarIcon, IsASymbolButtonInItsOwnFrameTitledForAccessibilityAndHelp) {
  int runs = 0;
  // Glow raises the active fill from 0.37 down to 0.17 when absent, and an inactive icon ignores
  // the tint and uses the control base at 0.76.
  struct Case {
    bool active, glow;
    double width, height;
    Color fill, symbol;
  } cases[] = {
      {true, true, 39, 41, OrvekPalette::accentOrange.opacity(0.37), OrvekPalette::textPrimary},
      {true, false, 38, 34, OrvekPalette::accentOrange.opacity(0.17), OrvekPalette::textPrimary},
      {false, false, 32, 34, OrvekPalette::controlBase.opacity(0.76), OrvekPalette::textSecondary},
  };
  for (const auto& c : cases) {
    Host host(Node(PelmarIcon{"play.fill", "Play", c.active, OrvekPalette::accentOrange, c.glow, c.width, c.height, [&] { ++runs; }})
                  .accessibilityIdentifier("play"),
              {100, 100});
    Element icon = host.find("play");
    EXPECT_EQ(icon.frame().size(), (Size{c.width, c.height}));
    EXPECT_EQ(icon.label(), "Play");
    EXPECT_EQ(icon.help(), "Play");
    EXPECT_TRUE(icon.hasTrait(Trait::button));
    auto symbols = icon.drawings(DrawRecord::Op::symbol);
    // Fatal on a mismatch, because the lines below index the first symbol.
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0].text, "play.fill");
    EXPECT_EQ(symbols[0].font, Font::system(13, FontWeight::semibold));
    EXPECT_EQ(symbols[0].paint.color, c.symbol);
    // The symbol is centred in the frame.
    EXPECT_NEAR(symbols[0].bounds.midX(), icon.frame().midX(), 1e-9);
    EXPECT_NEAR(symbols[0].bounds.midY(), icon.frame().midY(), 1e-9);
    EXPECT_EQ(icon.drawings(DrawRecord::Op::fill).at(0).paint.color, c.fill);
    icon.tap(Point{1, 1});  // the style's fill covers the frame
  }
  // The counter lives outside the loop, so one tap for each of the three cases adds up to 3.
  EXPECT_EQ(runs, 3);
}

// Mixes active, glowing and plain icons of differing sizes in one row. The actions are empty
// because nothing is tapped.
TEST(PelmarIcon, Snapshot) {
  Host host(HStack({PelmarIcon{"play.fill", "Play", true, OrvekPalette::accentOrange, true, 38, 34, {}},
                    PelmarIcon{"stop.fill", "Stop", false, OrvekPalette::accentOrange, false, 38, 34, {}},
                    PelmarIcon{"square.and.pencil", "Record pads into pattern", true, OrvekPalette::accentPink, false, 38, 34, {}},
                    PelmarIcon{"chevron.left", "Previous kit", false, OrvekPalette::accentOrange, false, 32, 34, {}},
                    PelmarIcon{"arrow.uturn.backward", "Undo step edit", false, OrvekPalette::accentOrange, false, 34, 34, {}},
                    PelmarIcon{"play.fill", "Play", true, OrvekPalette::accentOrange, true, 39, 41, {}}},
                   10)
                .padding(20),
            {360, 90});
  prepare(host);
  snapshot(host, "pelmar-icon");
}

// The title is drawn in capitals, but the accessibility label keeps the spelling it was given.
TEST(PelmarTab, SelectedTabIsBoldInItsTintWithAGlowingUnderline) {
  int runs = 0;
  Host host(Node(PelmarTab{"Sequencer", true, OrvekPalette::accentOrange, [&] { ++runs; }}).accessibilityIdentifier("tab"), {200, 80});
  Element tab = host.find("tab");
  EXPECT_EQ(tab.label(), "Sequencer");
  EXPECT_TRUE(tab.hasTrait(Trait::selected | Trait::button));
  Font bold = Font::system(11, FontWeight::bold);
  auto texts = tab.drawings(DrawRecord::Op::text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "SEQUENCER");
  EXPECT_EQ(texts[0].font, bold);
  EXPECT_EQ(texts[0].paint.color, OrvekPalette::accentOrange);
  // Padded by 12 on each side and at least 30 high.
  Size textSize = measureText({"SEQUENCER", bold});
  // The expected width comes from measuring the drawn capitals in the same bold font, so the check
  // holds whatever the font's metrics are: measured width plus 12 + 12.
  EXPECT_NEAR(tab.frame().width, textSize.width + 24, 1e-9);
  EXPECT_EQ(tab.frame().height, 30);
  auto fills = tab.drawings(DrawRecord::Op::fill);
  ASSERT_EQ(fills.size(), 1u);
  const DrawRecord& underline = fills[0];
  // The underline lies within the tab's 30 points, covering y from 28.5 to 30 over the full padded
  // width.
  EXPECT_EQ(underline.bounds, (Rect{tab.frame().x, tab.frame().maxY() - 1.5, tab.frame().width, 1.5}));
  EXPECT_EQ(underline.paint.color, OrvekPalette::accentOrange);
  ASSERT_TRUE(underline.shadow);
  EXPECT_EQ(*underline.shadow, (Shadow{OrvekPalette::accentOrange.opacity(0.8), 5, 0, 1}));
  // The whole padded rectangle takes the pointer, the underline included.
  tab.tap(Point{1, 1});
  // This lands at y 29.5, inside the underline's band, whereas the tap before it hits the padding
  // near the top left corner.
  tab.tap(Point{tab.frame().width - 1, tab.frame().height - 0.5});
  EXPECT_EQ(runs, 2);
}

// The underline must be missing from the drawings altogether, not merely drawn clear. The weight
// drops from bold to semibold and the tint gives way to the secondary text colour.
TEST(PelmarTab, UnselectedTabHasNoUnderlineAndNoSelectedTrait) {
  Host host(Node(PelmarTab{"Kit", false, OrvekPalette::accentOrange, {}}).accessibilityIdentifier("tab"), {200, 80});
  Element tab = host.find("tab");
  EXPECT_FALSE(tab.hasTrait(Trait::selected));
  EXPECT_TRUE(tab.drawings(DrawRecord::Op::fill).empty());
  auto texts = tab.drawings(DrawRecord::Op::text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "KIT");
  EXPECT_EQ(texts[0].font, Font::system(11, FontWeight::semibold));
  EXPECT_EQ(texts[0].paint.color, OrvekPalette::textSecondary);
}

TEST(PelmarTab, Snapshot) {
  std::vector<Node> tabs;
  const char* titles[] = {"Sequencer", "Kit", "Mixer", "FX", "Patterns"};
  // Only the first tab is selected, so the picture shows one underline beside four plain tabs.
  for (int i = 0; i < 5; ++i) tabs.push_back(PelmarTab{titles[i], i == 0, OrvekPalette::accentOrange, {}});
  Host host(HStack(tabs, 7).padding(EdgeInsets{0, 8, 0, 8}).frame(std::nullopt, 38).background(Fill(OrvekPalette::well)), {460, 38});
  prepare(host);
  snapshot(host, "pelmar-tab");
}

// Disabling has to override the secondary colour that an enabled inactive icon gives its symbol.
TEST(PelmarIcon, ADisabledIconTakesNoInputAndDrawsItsSymbolTertiary) {
  int runs = 0;
  Host host(Node(PelmarIcon{"stop.fill", "Stop", false, OrvekPalette::accentOrange, false, 38, 34, [&] { ++runs; }})
                .disabled()
                .accessibilityIdentifier("stop"),
            {100, 100});
  Element icon = host.find("stop");
  EXPECT_FALSE(icon.isEnabled());
  EXPECT_EQ(icon.drawings(DrawRecord::Op::symbol).at(0).paint.color, OrvekPalette::textTertiary);
  // Both the pointer route and direct activation are tried, and neither may reach the action.
  icon.tap();
  icon.activate();
  EXPECT_EQ(runs, 0);
}
