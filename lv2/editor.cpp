/*
 * Keeps one view controller for the object's whole life, while the window and the installed editor
 * come and go with show() and hide().
 */
#include "lv2/editor.h"

#include "editor/widgets/palette.h"
#include "platform/runtime/run_loop.h"

namespace orvek::lv2 {

Editor::Editor(std::shared_ptr<OrvekAudioUnit> unit)
    : unit_(std::move(unit)), viewController_(OrvekAudioUnitViewController::create()) {
    viewController_->loadView();
}

Editor::~Editor() { hide(); }

void Editor::show() {
    if (window_) return;
    viewController_->installEditor(unit_->instrument);
    orvek::ui::Host& host = viewController_->editor->host;
    host.setBackground(OrvekPalette::background);
    try {
        window_ = std::make_unique<orvek::ui::Window>(host, "Orvek", viewController_->preferredContentSize);
    } catch (...) {
        // Without a window the editor must not stay installed; window_ is still null, so show()
        // can be tried again.
        viewController_->editor.reset();
        throw;
    }
    window_->present(true);
}

void Editor::hide() {
    // The window was built on the editor's host, so it goes first.
    window_.reset();
    viewController_->editor.reset();
    // What the released editor left on the main loop ends here, not in a later show().
    platform::runtime::RunLoop::main().drain();
}

bool Editor::idle() {
    if (!window_) return false;
    if (window_->step()) return true;
    hide();
    return false;
}

} // namespace orvek::lv2
