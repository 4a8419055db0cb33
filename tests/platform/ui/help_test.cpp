/*
 * Drives a tooltip with a simulated pointer and a clock the test moves: hovering arms it,
 * advancing time shows it, and a press, a hover elsewhere or the pointer leaving takes it away.
 * The host's drawing records tell where it appears.
 */
#include <gtest/gtest.h>

#include "platform/ui/controls.h"
#include "platform/ui/host.h"

using namespace orvek::ui;

TEST(Help, ShowsBesideThePointerAfterAMomentAndHidesOnPressOrLeaving) {
  int taps = 0;
  Host host(HStack({Node(Button::titled("Play", [&] { ++taps; })).help("Start playback").accessibilityIdentifier("play"),
                    Text("plain").accessibilityIdentifier("plain")},
                   20),
            {300, 100});
  Element play = host.find("play");
  EXPECT_EQ(play.help(), "Start playback");
  play.hover();
  // Hovering alone shows nothing until the delay has passed on the host's clock.
  EXPECT_FALSE(host.tooltip());
  host.advanceTime(Host::kTooltipDelay);
  EXPECT_EQ(host.tooltip(), "Start playback");
  // It is drawn above everything, beside the pointer.
  bool drawn = false;
  for (const auto& r : host.drawings())
    if (r.op == DrawRecord::Op::text && r.text == "Start playback") drawn = r.bounds.x > play.frame().midX();
  EXPECT_TRUE(drawn);

  play.tap();
  EXPECT_FALSE(host.tooltip());
  // The press that hides the tooltip still reaches the button.
  EXPECT_EQ(taps, 1);
  play.hover();
  host.advanceTime(1);
  EXPECT_TRUE(host.tooltip());
  host.find("plain").hover();
  EXPECT_FALSE(host.tooltip());
  play.hover();
  host.advanceTime(1);
  host.pointerExited();
  EXPECT_FALSE(host.tooltip());
}
