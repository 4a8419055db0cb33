// Driving a window program as a person does: pointer input through SDL's event queue, and a
// script of steps run from the program's frame hook, each once its condition holds.
#pragma once

#include <SDL.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/host.h"
#include "platform/ui/window.h"

namespace window_script {

using orvek::ui::Host;
using orvek::ui::Point;
using orvek::ui::Window;

// One pointer event (SDL_MOUSEBUTTONDOWN, SDL_MOUSEMOTION with the button held, or
// SDL_MOUSEBUTTONUP) at a point of the window.
inline void mouse(Window& window, Uint32 type, Point at) {
    SDL_Event event{};
    event.type = type;
    const auto x = static_cast<Sint32>(std::lround(at.x)), y = static_cast<Sint32>(std::lround(at.y));
    if (type == SDL_MOUSEMOTION) {
        event.motion.windowID = SDL_GetWindowID(window.sdlWindow());
        event.motion.state = SDL_BUTTON_LMASK;
        event.motion.x = x;
        event.motion.y = y;
    } else {
        event.button.windowID = SDL_GetWindowID(window.sdlWindow());
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
    }
    SDL_PushEvent(&event);
}

inline Point centre(const orvek::ui::Element& element) { return {element.frame().midX(), element.frame().midY()}; }

inline void clickAt(Window& window, Point at) {
    mouse(window, SDL_MOUSEBUTTONDOWN, at);
    mouse(window, SDL_MOUSEBUTTONUP, at);
}

inline void click(Host& host, Window& window, const std::string& element) { clickAt(window, centre(host.find(element))); }

// A drag by `by` from a point, in four moves.
inline void dragFrom(Window& window, Point from, Point by) {
    mouse(window, SDL_MOUSEBUTTONDOWN, from);
    for (double t : {0.25, 0.5, 0.75, 1.0}) mouse(window, SDL_MOUSEMOTION, {from.x + t * by.x, from.y + t * by.y});
    mouse(window, SDL_MOUSEBUTTONUP, {from.x + by.x, from.y + by.y});
}

// Steps that run one after another, each once its condition holds, a few frames apart.
struct Script {
    struct Step {
        std::function<bool(Host&)> ready; // absent: at once
        std::function<void(Host&, Window&)> act;
    };
    std::vector<Step> steps;
    int mostFrames = 3000;
    std::size_t next = 0;
    int frames = 0, idle = 0;

    void add(std::function<bool(Host&)> ready, std::function<void(Host&, Window&)> act) {
        steps.push_back({std::move(ready), std::move(act)});
    }
    bool done() const { return next == steps.size(); }
    // One frame; false once the script is done or has run `mostFrames` frames.
    bool frame(Host& host, Window& window) {
        ++frames;
        if (done() || frames > mostFrames) return false;
        if (++idle < 3) return true;
        const Step& step = steps[next];
        if (step.ready && !step.ready(host)) return true;
        step.act(host, window);
        ++next;
        idle = 0;
        return true;
    }
};

} // namespace window_script
