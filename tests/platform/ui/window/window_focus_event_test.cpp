// The window's focus-lost event reaches the host: run under xvfb-run; skipped without a display.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/window.h"

using namespace orvek::ui;

TEST(WindowFocusOnX, LosingTheWindowsFocusEndsTheHoldAndClearsFocus) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display (run under xvfb-run)";
  // Set before the window is created, and overwriting any driver already chosen in the
  // environment.
  setenv("SDL_VIDEODRIVER", "x11", 1);
  std::vector<std::string> log;
  // With a distance of 0 the press alone logs "down", without any movement.
  DragGesture hold{0, [&](const DragValue&) { log.push_back("down"); }, [&](const DragValue&) { log.push_back("up"); }};
  Host host(Fill(Color::white()).frame(100, 100).onDrag(hold).focusable().accessibilityIdentifier("pad"), {200, 200});
  Window window(host, "Orvek test", {200, 200});
  ASSERT_TRUE(window.step());
  host.find("pad").press();
  // Without focus here, the final check that it is gone would prove nothing.
  ASSERT_TRUE(host.focusedPath());

  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  // Addresses the event to this window by its SDL id.
  event.window.windowID = SDL_GetWindowID(window.sdlWindow());
  event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&event);
  // The queued event is handled during this turn, so the log and focus are read after it.
  ASSERT_TRUE(window.step());
  EXPECT_EQ(log, (std::vector<std::string>{"down", "up"}));
  EXPECT_FALSE(host.focusedPath());
}
