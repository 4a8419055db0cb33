#include "host/window/editor_window.h"

#include <SDL.h>

#include <algorithm>

#include "editor/shell/orvek_view.h"
#include "editor/widgets/palette.h"

namespace orvek::host {

void runEditorWindow(orvek::ui::Host& host, const std::string& title, orvek::ui::Size size, const FrameHook& frame) {
    host.setBackground(OrvekPalette::background);
    // Never narrower or lower than the editor is whole at.
    const orvek::ui::Size smallest = OrvekView::minimumSize;
    orvek::ui::Window window(host, title, {std::max(size.width, smallest.width), std::max(size.height, smallest.height)});
    SDL_SetWindowMinimumSize(window.sdlWindow(), int(smallest.width), int(smallest.height));
    window.present(true);
    // Each turn handles the window's events, then the main run loop (the poll timer, tasks
    // finishing in the background), then draws what changed.
    while (window.step(1.0 / 120)) {
        if (frame && !frame(host, window)) break;
    }
}

} // namespace orvek::host
