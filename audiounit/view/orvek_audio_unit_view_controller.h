// The audio unit's view controller: the host asks it for the audio unit and shows its view; it
// then installs the editor (a hosted controller around the unit's engine and the main view)
// pinned to the four edges of its view.
//
//   auto controller = OrvekAudioUnitViewController::create();
//   controller->loadView();
//   auto unit = controller->createAudioUnit(OrvekAudioUnit::description()); // any thread
//   platform::runtime::RunLoop::main().drain();                           // the editor installs
//   controller->editor->host.writePNG("editor.png");
#pragma once

#include <memory>
#include <optional>

#include "audiounit/orvek_audio_unit.h"
#include "controller/controls.h"
#include "editor/shell/orvek_view.h"
#include "platform/au/audio_unit.h"
#include "platform/ui/host.h"

class OrvekAudioUnitViewController final : public std::enable_shared_from_this<OrvekAudioUnitViewController> {
    struct Key {
        explicit Key() = default;
    };

public:
    // The editor's hosting: the controller, its root view and the host that runs the view tree.
    struct HostingController {
        HostingController(std::shared_ptr<OrvekControls> controls, orvek::ui::Size size);
        std::shared_ptr<OrvekControls> controls;
        OrvekView rootView;
        orvek::ui::Host host;
        orvek::ui::Rect frame; // in the view controller's view
    };

    // No editor installed.
    static std::shared_ptr<OrvekAudioUnitViewController> create();
    explicit OrvekAudioUnitViewController(Key) {}

    // The view is a plain view; the preferred content size is 1280 x 720 points.
    void loadView();
    bool isViewLoaded() const { return viewSize.has_value(); }
    orvek::ui::Size preferredContentSize{};
    // Resizes the view (loading it first); an installed editor keeps filling it.
    void setViewSize(orvek::ui::Size size);
    orvek::ui::Rect viewBounds() const;

    // Creates the audio unit (its errors pass to the caller, and nothing is scheduled) and
    // schedules the editor's installation on the main run loop. The scheduled work holds this
    // controller weakly: once it is released, nothing is installed. Safe on any thread.
    std::shared_ptr<OrvekAudioUnit> createAudioUnit(const platform::au::ComponentDescription& description);

    // Replaces the installed editor with one around `engine`, in hosted mode. Main thread only.
    void installEditor(std::shared_ptr<OrvekEngineHandle> engine);

    std::unique_ptr<HostingController> editor;

private:
    void pinEditor();
    std::optional<orvek::ui::Size> viewSize;
};
