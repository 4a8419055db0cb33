#include "host/window/editor_window.h"

#include "editor/widgets/palette.h"
#include "platform/runtime/run_loop.h"

namespace orvek::host {

void runEditorWindow(orvek::ui::Host& host, const std::string& title, orvek::ui::Size size, const FrameHook& frame) {
    host.setBackground(OrvekPalette::background);
    orvek::ui::Window window(host, title, size);
    platform::runtime::RunLoop& loop = platform::runtime::RunLoop::main();
    window.present(true);
    // Events wake the loop at once; otherwise it looks at the run loop's timers 120 times a second.
    while (window.processEvents(1.0 / 120)) {
        loop.drain();
        if (frame && !frame(host, window)) break;
        window.present();
    }
}

} // namespace orvek::host
