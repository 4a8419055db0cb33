/*
 * Checks that tint and the enabled state set on a view reach what is built beneath it, and that
 * controls act on them. A small probe view prints what its build context holds, while real
 * controls are judged by the colours and opacities in their draw records. The last test also sends
 * taps and a drag to disabled elements and expects no change in the bound state.
 */
#include <gtest/gtest.h>

#include "platform/ui/controls.h"
#include "platform/ui/host.h"

using namespace orvek::ui;

namespace {

const Color kPurple = Color::rgb(0.674, 0.417, 0.941);

// Reads what its build context hands down.
struct EnvironmentProbe {
  // Turns the context into text the tests can read back. Components become whole thousandths, so a
  // red of 0.674 appears as 674.
  Node body(BuildContext& c) const {
    const Color& t = c.tint();
    return Text(c.isEnabled() ? "on" : "off").accessibilityIdentifier("probe").accessibilityValue(
        std::to_string(int(t.red * 1000)) + "," + std::to_string(int(t.green * 1000)));
  }
};

// Gradients are skipped, since their colour is in their stops. The comparison is exact, so a tint
// drawn with another alpha or shade does not match.
bool paintsWith(const std::vector<DrawRecord>& records, const Color& c) {
  for (const auto& r : records)
    if (!r.paint.isGradient() && r.paint.color == c) return true;
  return false;
}

// Starts from 1, so an element without drawings also yields 1. One dimmed record is enough to
// lower the result.
double smallestOpacity(const std::vector<DrawRecord>& records) {
  double least = 1;
  for (const auto& r : records) least = std::min(least, r.opacity);
  return least;
}

}  // namespace

TEST(Environment, ViewsReadTintAndEnabledThroughTheirBuildContext) {
  Host host(VStack({Node(EnvironmentProbe{}).tint(kPurple).disabled()}), {200, 100});
  EXPECT_EQ(host.find("probe").label(), "off");
  EXPECT_EQ(host.find("probe").value(), "674,417");
}

TEST(Environment, ControlsDrawWithTheTint) {
  double level = 0.5;
  bool on = true;
  // The bindings refer to the locals above by reference, so those are declared before the host and
  // outlive it.
  Binding<double> value{[&] { return level; }, [&](double v) { level = v; }};
  Binding<bool> isOn{[&] { return on; }, [&](bool v) { on = v; }};
  Host host(VStack({Node(Slider{value, 0, 1, {}, "Level"}).accessibilityIdentifier("slider"),
                    Node(Toggle{"Power", isOn}).accessibilityIdentifier("toggle"),
                    Node(Button::titled("Go", [] {}, borderedButtonStyle(true))).accessibilityIdentifier("go")})
                .tint(kPurple),
            {300, 200});
  for (const char* id : {"slider", "toggle", "go"}) EXPECT_TRUE(paintsWith(host.find(id).drawings(), kPurple)) << id;
  // The slider must not also paint with the default tint, which would mean part of it ignores the
  // environment.
  EXPECT_FALSE(paintsWith(host.find("slider").drawings(), Environment{}.tint));
}

TEST(Environment, DisabledControlsAndMenuItemsLookDisabledAndTakeNoInput) {
  int taps = 0;
  double level = 0.5;
  Binding<double> value{[&] { return level; }, [&](double v) { level = v; }};
  bool menuOpen = true;
  Binding<bool> open{[&] { return menuOpen; }, [&](bool v) { menuOpen = v; }};
  MenuItem off = MenuItem::button("Off", [&] { ++taps; }, "off-item");
  // Set before the item is placed in the menu's list below, which takes a copy of it.
  off.disabled = true;
  // Only the first button and the slider are disabled. The enabled button and the "On" item are
  // the controls for comparison, expected at full opacity.
  Host host(VStack({Node(Button::titled("Plain", [&] { ++taps; })).disabled().accessibilityIdentifier("plain"),
                    Node(Button::titled("Enabled", [&] { ++taps; })).accessibilityIdentifier("enabled"),
                    Node(Slider{value, 0, 1, {}, "Level"}).disabled().accessibilityIdentifier("slider")})
                .menu(open, {MenuItem::button("On", [] {}, "on-item"), off}),
            {300, 300});
  EXPECT_DOUBLE_EQ(smallestOpacity(host.find("plain").drawings()), kDisabledOpacity);
  EXPECT_DOUBLE_EQ(smallestOpacity(host.find("enabled").drawings()), 1);
  EXPECT_DOUBLE_EQ(smallestOpacity(host.find("slider").drawings()), kDisabledOpacity);
  EXPECT_DOUBLE_EQ(smallestOpacity(host.find("off-item").drawings()), kDisabledOpacity);
  EXPECT_DOUBLE_EQ(smallestOpacity(host.find("on-item").drawings()), 1);
  EXPECT_FALSE(host.find("off-item").isEnabled());

  host.find("off-item").tap();
  // The menu item is tapped while the menu is open, and the menu is then dismissed before input
  // goes to the controls beneath it.
  host.top().dismiss();
  host.find("plain").tap();
  // A slider that took input would change level through its binding, so the unchanged 0.5 shows
  // that the drag was ignored.
  host.find("slider").drag({80, 0});
  EXPECT_EQ(taps, 0);
  EXPECT_DOUBLE_EQ(level, 0.5);
}
