#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "platform/ui/controls.h"
#include "platform/ui/window.h"

using namespace orvek::ui;

// The window path runs on SDL's offscreen driver, so no display is needed.
TEST(Window, DrawsTheHostAndDeliversPointerAndKeyInput) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  int taps = 0, keys = 0;
  Host host(VStack({Node(Button{Fill(Color::white()).frame(200, 150), [&] { ++taps; }, {}}),
                    Node(Button::titled("k", [&] { ++keys; })).keyboardShortcut("escape")}, 0),
            {200, 200});
  Window window(host, "Orvek", {200, 200});
  window.present(true);

  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 100;
  e.button.y = 50;
  SDL_PushEvent(&e);
  e.type = SDL_MOUSEBUTTONUP;
  SDL_PushEvent(&e);
  SDL_Event k{};
  k.type = SDL_KEYDOWN;
  k.key.keysym.sym = SDLK_ESCAPE;
  SDL_PushEvent(&k);
  EXPECT_TRUE(window.processEvents());
  window.present();
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(keys, 1);
  EXPECT_EQ(keyName(SDLK_z), "z");
  EXPECT_EQ(keyName(SDLK_SPACE), "space");
}
