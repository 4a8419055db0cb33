// The real SDL2 window on an X server: run under xvfb-run (scripts/test.sh does); skipped
// without a display.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <thread>

#include "platform/runtime/run_loop.h"
#include "platform/ui/controls.h"
#include "platform/ui/window.h"

using namespace orvek::ui;
namespace runtime = platform::runtime;

namespace {

void requireDisplay() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display (run under xvfb-run)";
  setenv("SDL_VIDEODRIVER", "x11", 1);
}

}  // namespace

TEST(WindowOnX, ItsTurnsDrainTheMainRunLoopAndRedrawWhatChanged) {
  requireDisplay();
  int count = 0;
  Host host(SizeReader([&](Size) { return Text(std::to_string(count)).accessibilityIdentifier("count"); }), {320, 200});
  Window window(host, "Orvek test", {320, 200});
  ASSERT_TRUE(window.step());
  unsigned builds = host.buildCount();

  // Work posted from another thread and a timer that is due both run in the next turn.
  std::thread worker([&] { runtime::postToMain([&] { ++count; host.invalidate(); }); });
  worker.join();
  auto timer = runtime::RunLoop::main().after(std::chrono::nanoseconds(0), [&] { ++count; host.invalidate(); });
  ASSERT_TRUE(window.step());
  EXPECT_EQ(count, 2);
  EXPECT_GT(host.buildCount(), builds);
  EXPECT_EQ(host.find("count").label(), "2");

  // A turn without changes draws nothing new.
  builds = host.buildCount();
  ASSERT_TRUE(window.step());
  EXPECT_EQ(host.buildCount(), builds);

  // Closing ends the loop.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_FALSE(window.step());
  window.run();  // returns at once: the window is closed
}

TEST(WindowOnX, RunReturnsWhenAPostedClosureClosesTheWindow) {
  requireDisplay();
  int ticks = 0;
  Host host(Text("run"), {200, 100});
  Window window(host, "Orvek test", {200, 100});
  runtime::postToMain([&] { window.close(); });
  window.run([&] { ++ticks; }, 10);
  EXPECT_TRUE(window.isClosed());
  EXPECT_EQ(ticks, 0);
}
