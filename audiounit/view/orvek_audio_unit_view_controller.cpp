/*
 * Creates the audio unit on the caller's thread and its editor later on the main run loop, linked
 * by the shared engine handle. `viewSize` serves both as the current size and as the loaded flag,
 * and each change of size or editor ends in pinEditor.
 */
#include "audiounit/view/orvek_audio_unit_view_controller.h"

#include "platform/runtime/run_loop.h"
#include "platform/runtime/task.h"

using orvek::ui::Rect;
using orvek::ui::Size;

// Members initialise in declaration order: the root view needs the controls, and the host needs
// the root view.
OrvekAudioUnitViewController::HostingController::HostingController(std::shared_ptr<OrvekControls> controls, Size size)
    : controls(controls), rootView(controls), host(orvek::ui::Node(rootView), size), frame{0, 0, size.width, size.height} {}

std::shared_ptr<OrvekAudioUnitViewController> OrvekAudioUnitViewController::create() {
    return std::make_shared<OrvekAudioUnitViewController>(Key{});
}

void OrvekAudioUnitViewController::loadView() {
    preferredContentSize = Size{1280, 720};
    // A size that is already set survives a repeated load.
    if (!viewSize) viewSize = preferredContentSize;
}

void OrvekAudioUnitViewController::setViewSize(Size size) {
    if (!isViewLoaded()) loadView();
    viewSize = size;
    pinEditor();
}

Rect OrvekAudioUnitViewController::viewBounds() const {
    const Size size = viewSize.value_or(Size{});
    return Rect{0, 0, size.width, size.height};
}

std::shared_ptr<OrvekAudioUnit> OrvekAudioUnitViewController::createAudioUnit(
    const platform::au::ComponentDescription& description) {
    std::shared_ptr<OrvekAudioUnit> unit = OrvekAudioUnit::create(description);
    std::weak_ptr<OrvekAudioUnitViewController> weak = weak_from_this();
    std::shared_ptr<OrvekEngineHandle> engine = unit->instrument;
    // The task owns the engine handle, so the engine handle is still there if the unit is released
    // before the task runs.
    platform::runtime::postToMain([weak, engine] {
        if (auto controller = weak.lock()) controller->installEditor(engine);
    });
    return unit;
}

void OrvekAudioUnitViewController::installEditor(std::shared_ptr<OrvekEngineHandle> engine) {
    if (!isViewLoaded()) loadView();
    editor.reset();
    // The host drives rendering through the unit, so starting audio has nothing to do and
    // completes at once.
    OrvekControls::AudioStart started = []() -> platform::runtime::Task<void> { co_return; };
    auto controls = std::make_shared<OrvekControls>(std::move(engine), true, std::nullopt, std::move(started));
    editor = std::make_unique<HostingController>(std::move(controls), viewBounds().size());
    pinEditor();
}

void OrvekAudioUnitViewController::pinEditor() {
    // Resizing before installation only stores the size; installEditor picks it up through
    // viewBounds.
    if (!editor) return;
    const Rect bounds = viewBounds();
    editor->frame = bounds;
    editor->host.setSize(bounds.size());
}
