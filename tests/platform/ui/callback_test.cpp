/*
 * Checks when a callback counts as empty, how its copies share one callable, and how gradient
 * stops are spaced and compared. Lifetime is watched from outside, through a shared pointer's use
 * count or a captured string read after its holder was reset.
 */
#include "platform/ui/callback.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/color.h"

using namespace orvek::ui;

TEST(Callback, EmptyFunctionsMakeEmptyCallbacks) {
  EXPECT_FALSE(Callback<void()>());
  EXPECT_FALSE(Callback<void()>(nullptr));
  EXPECT_FALSE(Callback<void()>(std::function<void()>()));
  // A null function pointer is its own type, distinct from nullptr, and has to be recognised as
  // empty too.
  void (*none)() = nullptr;
  EXPECT_FALSE(Callback<void()>(none));
  EXPECT_THROW(Callback<void()>()(), std::bad_function_call);
  EXPECT_TRUE(Callback<void()>(std::function<void()>([] {})));
}

TEST(Callback, CopiesShareTheCallableAndPassArgumentsAndResults) {
  auto calls = std::make_shared<int>(0);
  Callback<int(int, const std::string&)> add = [calls](int a, const std::string& b) {
    ++*calls;
    return a + int(b.size());
  };
  // One reference is the test's own, the other sits in the lambda's capture.
  EXPECT_EQ(calls.use_count(), 2);
  std::vector<Callback<int(int, const std::string&)>> copies(8, add);
  EXPECT_EQ(calls.use_count(), 2) << "the copies hold the one callable";
  EXPECT_EQ(copies[3](4, "abc"), 7);
  EXPECT_EQ(add(1, ""), 1);
  EXPECT_EQ(*calls, 2);
  copies.clear();
  add = nullptr;
  EXPECT_EQ(calls.use_count(), 1) << "the last copy let go of it";
}

// A handler that lets go of what holds it (a button whose action builds its view again) runs
// to its end with what it captured.
TEST(Callback, ACallableOutlivesItsOwnCallbackWhileItRuns) {
  std::optional<Callback<void()>> held;
  std::string seen;
  held = [&held, &seen, text = std::string(64, 'x')] {
    // Empties the optional that holds the callback now running; the captured text is read only
    // afterwards, so the callable must still be alive then.
    held.reset();
    seen = text;
  };
  (*held)();
  EXPECT_FALSE(held.has_value());
  EXPECT_EQ(seen, std::string(64, 'x'));
}

TEST(GradientStops, ColoursSpreadEvenlyFromStartToEnd) {
  const Color a = Color::white(), b = Color::black(), c = Color::rgb(1, 0, 0);
  struct Case {
    std::vector<Color> colors;
    std::vector<double> locations;
  };
  // With n colours, stop i lies at i / (n - 1), so four colours give 0, 1/3, 2/3 and 1. A single
  // colour sits at 0, where that formula would divide zero by zero.
  const std::vector<Case> cases = {
      {{}, {}},
      {{a}, {0}},
      {{a, b}, {0, 1}},
      {{a, b, c, a}, {0, 1.0 / 3, 2.0 / 3, 1}},
      {{a, b, c, a, b, c}, {0, 0.2, 0.4, 0.6, 0.8, 1}},  // more than are held in place
  };
  for (const auto& t : cases) {
    const Paint p = Paint::linear(t.colors, UnitPoint::top(), UnitPoint::bottom());
    // Asserted rather than expected, because the loop below indexes the stops by the number of
    // colours.
    ASSERT_EQ(p.stops.size(), t.colors.size());
    for (size_t i = 0; i < t.colors.size(); ++i) {
      EXPECT_EQ(p.stops[i].color, t.colors[i]);
      EXPECT_DOUBLE_EQ(p.stops[i].location, t.locations[i]);
    }
    std::vector<GradientStop> written(p.stops.begin(), p.stops.end());
    EXPECT_EQ(Paint::linear(written, UnitPoint::top(), UnitPoint::bottom()), p) << "equal stops, equal paints";
  }
  EXPECT_NE(Paint::linear({a, b}, UnitPoint::top(), UnitPoint::bottom()),
            Paint::linear({a, c}, UnitPoint::top(), UnitPoint::bottom()));
}
