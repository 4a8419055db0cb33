// The editor as the host shows it: the view controller installs the main view around the
// plugin's engine, and the editor opens it in an SDL2 window of its own. Closing the window
// leaves the audio unit playing; showing it again installs a new editor on the current project.
#pragma once

#include <memory>

#include "audiounit/orvek_audio_unit.h"
#include "audiounit/view/orvek_audio_unit_view_controller.h"
#include "platform/ui/window.h"

namespace orvek::lv2 {

class Editor {
public:
    explicit Editor(std::shared_ptr<OrvekAudioUnit> unit);
    ~Editor();

    // Opens the window with a new editor; nothing when it is already shown. Throws
    // std::runtime_error when no window can be opened.
    void show();
    // Closes the window and releases the editor.
    void hide();
    // One turn of the window and the main run loop. False once the window is closed, by hide()
    // or by the person using it.
    bool idle();

    bool isShown() const { return window_ != nullptr; }
    OrvekAudioUnitViewController& viewController() { return *viewController_; }
    orvek::ui::Window* window() { return window_.get(); }

private:
    std::shared_ptr<OrvekAudioUnit> unit_;
    std::shared_ptr<OrvekAudioUnitViewController> viewController_;
    std::unique_ptr<orvek::ui::Window> window_;
};

} // namespace orvek::lv2
