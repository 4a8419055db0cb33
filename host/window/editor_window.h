// Shows the editor in a resizable SDL2 window and runs the main run loop beside it (the poll
// timer, tasks finishing in the background) until the window closes.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/host.h"
#include "platform/ui/window.h"

namespace orvek::host {

// Called once per frame after input and the run loop were handled; returning false closes the
// window. Lets a test press controls in the real window.
using FrameHook = std::function<bool(orvek::ui::Host& host, orvek::ui::Window& window)>;

// Throws std::runtime_error when no window can be opened.
void runEditorWindow(orvek::ui::Host& host, const std::string& title, orvek::ui::Size size, const FrameHook& frame = {});

} // namespace orvek::host
