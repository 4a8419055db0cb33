#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/host.h"

struct SDL_Window;
struct SDL_Rect;
typedef struct _cairo_surface cairo_surface_t;

namespace orvek::ui {

// Shows a host in an SDL2 window and feeds it the window's pointer, wheel and key input.
class Window {
 public:
  // Throws std::runtime_error when SDL cannot open a window.
  Window(Host& host, const std::string& title, Size size);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Handles the events that arrived, waiting up to `timeoutSeconds` for the first; false once
  // the window was closed.
  bool processEvents(double timeoutSeconds = 0);
  // Draws the host when it changed since the last frame.
  void present(bool force = false);
  // One turn of the event loop: the window's events (waiting up to `maxWait` seconds for the
  // first), then the closures, timers and finished tasks of the main run loop, then a frame if
  // anything changed. False once the window was closed.
  bool step(double maxWait = 0);
  // Runs turns until the window closes or close() is called, calling `tick` every `interval`
  // seconds on this thread; the main run loop is drained at least every few milliseconds.
  void run(const std::function<void()>& tick = {}, double interval = 1.0 / 24);
  // Makes run() return after its current turn.
  void close() { closed_ = true; }
  bool isClosed() const { return closed_; }
  SDL_Window* sdlWindow() const { return window_; }

 private:
  Host& host_;
  SDL_Window* window_ = nullptr;
  cairo_surface_t* frame_ = nullptr;
  std::vector<Rect> changed_;     // what a present drew again, kept for its storage
  std::vector<SDL_Rect> rects_;  // the same in pixels
  bool dirty_ = true;
  bool repaint_ = true;
  bool closed_ = false;
};

// The host's modifiers for SDL's: Shift, Ctrl as the command modifier, Alt as option.
unsigned modifiersOf(unsigned sdlMod);
// The host's name for an SDL key code ("a", "space", "escape", …); empty for keys it ignores.
std::string keyName(int sdlKeycode);

}  // namespace orvek::ui
