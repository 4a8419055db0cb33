/*
 * Drives a window by putting SDL events into the queue and letting processEvents() hand them to
 * the host, then checks which buttons ran. The video driver is chosen through the environment,
 * which has to happen before the window is created. The tests also check how SDL key codes and
 * modifier bits map to the names and modifiers that shortcuts use.
 */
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
  // The white button is 200 by 150 at the top of the stack, so (100, 50) is inside it.
  e.button.x = 100;
  e.button.y = 50;
  SDL_PushEvent(&e);
  // SDL copies an event when it is pushed, so the same one can be changed and pushed again as the
  // release, at the same point.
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

// One press of Space arrives as a key press and as typed text; it plays once. Ctrl is the
// command modifier of shortcuts.
TEST(Window, SpaceRunsItsShortcutOnceAndCtrlIsTheCommandModifier) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  int plays = 0, undos = 0, redos = 0;
  Host host(HStack({Node(Button::titled("Play", [&] { ++plays; })).keyboardShortcut("space"),
                    Node(Button::titled("Undo", [&] { ++undos; })).keyboardShortcut("z", Modifier::command),
                    Node(Button::titled("Redo", [&] { ++redos; })).keyboardShortcut("z", Modifier::command | Modifier::shift)}),
            {300, 100});
  Window window(host, "Orvek", {300, 100});
  // Sets only the fields these tests need; the rest stay zero.
  auto push = [](Uint32 type, SDL_Keycode sym, Uint16 mod) {
    SDL_Event k{};
    k.type = type;
    k.key.keysym.sym = sym;
    k.key.keysym.mod = mod;
    SDL_PushEvent(&k);
  };
  push(SDL_KEYDOWN, SDLK_SPACE, 0);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  // The event was cleared, so the byte after the space ends the string.
  text.text.text[0] = ' ';
  SDL_PushEvent(&text);
  push(SDL_KEYUP, SDLK_SPACE, 0);
  push(SDL_KEYDOWN, SDLK_z, KMOD_LCTRL);
  // Shift is held too, so this must run Redo and leave Undo at one.
  push(SDL_KEYDOWN, SDLK_z, KMOD_LCTRL | KMOD_LSHIFT);
  // The GUI key is not the command modifier: with it, z runs neither shortcut and both counts stay
  // at one.
  push(SDL_KEYDOWN, SDLK_z, KMOD_LGUI);
  EXPECT_TRUE(window.processEvents());
  EXPECT_EQ(plays, 1);
  EXPECT_EQ(undos, 1);
  EXPECT_EQ(redos, 1);
  // The left and right keys count alike.
  EXPECT_EQ(modifiersOf(KMOD_RCTRL | KMOD_LALT), Modifier::command | Modifier::option);
}
