/*
 * Connects a host to an SDL window: events go in as pointer, scroll, key and text calls, and
 * frames come out through a cairo image that is copied to the window's surface. A turn handles
 * events, drains the main run loop and then presents, so changes made by either can show in the
 * same turn. Two flags decide whether a frame is due: one is set when the host reports a change,
 * and the other asks for a full redraw after a window event. The host is held by reference and has
 * to outlive the window.
 */
#include "platform/ui/window.h"

#include "platform/runtime/run_loop.h"
#include "platform/ui/clipboard.h"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>
#include <stdexcept>

namespace orvek::ui {

namespace {

}  // namespace

// SDL's masks cover the left and right keys alike. Bits for other modifiers, such as caps lock,
// are dropped.
unsigned modifiersOf(unsigned sdlMod) {
  // On Linux the Ctrl key is the command modifier of shortcuts (Ctrl-Z undoes).
  unsigned m = 0;
  if (sdlMod & KMOD_SHIFT) m |= Modifier::shift;
  if (sdlMod & KMOD_CTRL) m |= Modifier::command;
  if (sdlMod & KMOD_ALT) m |= Modifier::option;
  return m;
}

namespace {

// SDL's clock counts milliseconds since SDL started, so it is good for intervals but is not the
// time of day.
double seconds() { return double(SDL_GetTicks64()) / 1000.0; }

}  // namespace

std::string keyName(int code) {
  switch (code) {
    case SDLK_SPACE: return "space";
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return "return";
    case SDLK_ESCAPE: return "escape";
    case SDLK_TAB: return "tab";
    case SDLK_BACKSPACE: return "backspace";
    case SDLK_DELETE: return "delete";
    case SDLK_LEFT: return "left";
    case SDLK_RIGHT: return "right";
    case SDLK_UP: return "up";
    case SDLK_DOWN: return "down";
    case SDLK_HOME: return "home";
    case SDLK_END: return "end";
    case SDLK_PAGEUP: return "pageup";
    case SDLK_PAGEDOWN: return "pagedown";
    default: break;
  }
  // Printable ASCII names itself, in lower case. Function keys and letters outside ASCII have
  // codes beyond this range and get no name; such letters can still arrive as text input.
  if (code > 32 && code < 127) return std::string(1, char(std::tolower(code)));
  return {};
}

Window::Window(Host& host, const std::string& title, Size size) : host_(host) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    throw std::runtime_error(std::string("SDL video: ") + SDL_GetError());
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(size.width),
                             int(size.height), SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) throw std::runtime_error(std::string("SDL window: ") + SDL_GetError());
  host_.setSize(size);
  host_.setTime(seconds());
  // Marks a frame as due without drawing, so many changes in one turn cost one present. It
  // captures this, which is why the destructor takes it back.
  host_.setOnInvalidate([this] { dirty_ = true; });
  // SDL sends text input events, from which the typed characters come, while text input is on.
  SDL_StartTextInput();
  setClipboardBackend(
      [] {
        // SDL hands over a string the caller has to free, so it is copied first.
        char* text = SDL_GetClipboardText();
        std::string out = text ? text : "";
        SDL_free(text);
        return out;
      },
      [](const std::string& text) { SDL_SetClipboardText(text.c_str()); });
}

Window::~Window() {
  if (frame_) cairo_surface_destroy(frame_);
  // The clipboard functions and the host's callback are dropped before the window goes. The host
  // can outlive this object and would otherwise call into a destroyed one.
  setClipboardBackend({}, {});
  host_.setOnInvalidate({});
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Window::processEvents(double timeoutSeconds) {
  SDL_Event e;
  bool first = true;
  // Waits for the first event alone, then empties the queue without waiting. The timeout is cut to
  // whole milliseconds: 0.0025 seconds waits 2, and anything under 0.001 just polls.
  while (first ? SDL_WaitEventTimeout(&e, int(timeoutSeconds * 1000)) : SDL_PollEvent(&e)) {
    first = false;
    // Set before each event is passed on, so the host handles it with the current time.
    host_.setTime(seconds());
    switch (e.type) {
      case SDL_QUIT: closed_ = true; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
        if (e.window.event == SDL_WINDOWEVENT_LEAVE) host_.pointerExited();
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) host_.windowFocusLost();
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          host_.setSize({double(e.window.data1), double(e.window.data2)});
        dirty_ = true;
        repaint_ = true;  // uncovered, resized or moved: the window's pixels are drawn again
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) host_.pointerDown({double(e.button.x), double(e.button.y)});
        break;
      case SDL_MOUSEMOTION:
        // Motion with the left button held is a drag; without it, a hover.
        if (e.motion.state & SDL_BUTTON_LMASK) host_.pointerMove({double(e.motion.x), double(e.motion.y)});
        else host_.pointerHover({double(e.motion.x), double(e.motion.y)});
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) host_.pointerUp({double(e.button.x), double(e.button.y)});
        break;
      case SDL_MOUSEWHEEL: {
        int x = 0, y = 0;
        // The pointer position is asked for separately, to tell the host where the scroll takes
        // place.
        SDL_GetMouseState(&x, &y);
        // One wheel notch is 20 points. The sign is turned: a notch away from the user, +1 in SDL,
        // becomes -20.
        host_.scroll({double(x), double(y)}, -e.wheel.preciseX * 20, -e.wheel.preciseY * 20);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // Every key arrives here once per press, repeat and release; the characters it types
        // follow as text input, which only text fields take.
        std::string name = keyName(e.key.keysym.sym);
        if (name.empty()) break;
        KeyPhase phase = e.type == SDL_KEYUP ? KeyPhase::up : e.key.repeat ? KeyPhase::repeat : KeyPhase::down;
        // The text is left empty because the characters come in a separate event. Filling it here
        // as well would insert each typed letter twice in a text field.
        host_.key(KeyEvent{name, modifiersOf(e.key.keysym.mod), phase, {}});
        break;
      }
      case SDL_TEXTINPUT:
        host_.typeText(e.text.text);
        break;
      default: break;
    }
  }
  return !closed_;
}

void Window::present(bool force) {
  // Cheap when idle: with no change reported, no pending update and no window event, nothing is
  // drawn.
  if (!force && !dirty_ && !host_.needsUpdate() && !repaint_) return;
  force = force || repaint_;
  // Cleared before drawing, so that a change reported while the host renders still asks for
  // another frame.
  dirty_ = false;
  repaint_ = false;
  // Fetched for each frame, since SDL's window surface becomes invalid when the window is resized.
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  if (!target) return;
  int pw = target->w, ph = target->h, ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  // Pixels per window unit: a surface 1600 wide for a window 800 wide gives 2. The host works in
  // window units, the copying below in pixels.
  double scale = ww > 0 ? double(pw) / double(ww) : 1;
  // The window's own frame stays between presents, so that only what changed is drawn again.
  if (!frame_ || cairo_image_surface_get_width(frame_) != pw || cairo_image_surface_get_height(frame_) != ph) {
    if (frame_) cairo_surface_destroy(frame_);
    frame_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    // A new image has no earlier frame to build on, so drawing just the changes would leave the
    // rest blank.
    force = true;
  }
  cairo_t* cr = cairo_create(frame_);
  std::vector<Rect>& changed = changed_;
  changed.clear();
  if (force) {
    host_.render(cr, scale);
    changed.push_back({0, 0, double(ww), double(wh)});
  } else {
    changed = host_.renderChanges(cr, scale);
  }
  cairo_destroy(cr);
  // Cairo has to finish its pending drawing before the pixels are read directly.
  cairo_surface_flush(frame_);
  if (changed.empty()) return;
  // Wraps cairo's pixels without copying them. Both formats are 32-bit words with alpha in the top
  // byte, and the stride is cairo's own.
  SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(frame_), pw, ph, 32,
                                                         cairo_image_surface_get_stride(frame_), SDL_PIXELFORMAT_ARGB8888);
  std::vector<SDL_Rect>& rects = rects_;
  rects.clear();
  for (const auto& r : changed) {
    // Rounds outwards, so partly covered pixels are copied too: at scale 1.5 a span from 3 to 5 is
    // 4.5 to 7.5 in pixels and becomes 4 to 8. The bounds are then clipped to the surface, and
    // empty results are skipped.
    int x0 = std::max(0, int(std::floor(r.x * scale))), y0 = std::max(0, int(std::floor(r.y * scale)));
    int x1 = std::min(pw, int(std::ceil(r.maxX() * scale))), y1 = std::min(ph, int(std::ceil(r.maxY() * scale)));
    if (x1 > x0 && y1 > y0) rects.push_back({x0, y0, x1 - x0, y1 - y0});
  }
  if (frame) {
    for (auto& rect : rects) {
      // SDL writes the clipped area back into the destination rectangle, so it gets a copy and the
      // list stays intact for the update below.
      SDL_Rect dst = rect;
      SDL_BlitSurface(frame, &rect, target, &dst);
    }
    // Frees the wrapper alone; the pixels still belong to frame_.
    SDL_FreeSurface(frame);
  }
  SDL_UpdateWindowSurfaceRects(window_, rects.data(), int(rects.size()));
}

bool Window::step(double maxWait) {
  if (!processEvents(maxWait)) return false;
  platform::runtime::RunLoop::main().drain();
  host_.setTime(seconds());
  present();
  // Checked again because a closure run in this turn may have called close().
  return !closed_;
}

void Window::run(const std::function<void()>& tick, double interval) {
  // The longest wait for window events: closures posted from other threads and the run loop's
  // timers are picked up within it.
  constexpr double kTurn = 0.004;
  double next = seconds() + interval;
  present(true);
  while (!closed_) {
    // Waits no longer than until the next tick is due: 30 ms away waits the full 4 ms, 2 ms away
    // waits about 2, and an overdue tick does not wait.
    double wait = tick ? std::clamp(next - seconds(), 0.0, kTurn) : kTurn;
    if (!step(wait)) break;
    if (tick && seconds() >= next) {
      // Counting from the due time rather than from now keeps the rate from drifting. After a long
      // stall the missed ticks are skipped: with an interval of 0.04 and a tick due at 1.00,
      // reaching it at 1.01 sets the next to 1.04, but reaching it at 1.10 sets it to 1.14.
      next += interval;
      if (next < seconds()) next = seconds() + interval;
      // Runs after this turn's frame, so what it changes is drawn in the next turn.
      tick();
    }
  }
}

}  // namespace orvek::ui
