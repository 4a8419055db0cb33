/*
 * Runs the editor around an engine of its own. runStandalone creates the engine, StandaloneApp
 * prepares it and connects the controls, and the callback handed to them opens the device when
 * audio is to start. From then until stopAudio the device's thread renders the engine while the
 * window loop runs on the main thread.
 */
#include "host/command_runner.h"
#include "host/window/standalone_app.h"

#include <algorithm>
#include <ostream>

#include "editor/shell/orvek_view.h"
#include "host/arguments.h"
#include "host/host_error.h"
#include "orvek.h"
#include "platform/runtime/task.h"

namespace orvek::host {

namespace {

// The weak pointer keeps the controls, which the app owns, from owning the app in turn; a start
// that comes after the app is gone does nothing.
platform::runtime::Task<void> startAudioOf(std::weak_ptr<StandaloneApp> app) {
    if (auto running = app.lock()) running->startAudio();
    co_return;
}

} // namespace

const char* const standaloneUsage =
    "usage: orvek [--rate HZ] [--buffer FRAMES]\n"
    "\n"
    "The Orvek drum machine in a window. Play opens the default sound output.\n"
    "\n"
    "  --rate HZ          sample rate, 8000 to 384000 (default 48000)\n"
    "  --buffer FRAMES    frames per audio buffer, 16 to 8192 (default 512)\n";

std::shared_ptr<StandaloneApp> StandaloneApp::create(std::shared_ptr<OrvekEngineHandle> engine, StandaloneOptions options) {
    // Key is private, so only class code can make one, while the constructor stays public for
    // make_shared.
    auto app = std::make_shared<StandaloneApp>(Key{}, std::move(engine), options);
    std::weak_ptr<StandaloneApp> weak = app;
    app->controls = std::make_shared<OrvekControls>(app->engine, false, std::nullopt, [weak] { return startAudioOf(weak); });
    return app;
}

StandaloneApp::StandaloneApp(Key, std::shared_ptr<OrvekEngineHandle> engine, StandaloneOptions options)
    : engine(std::move(engine)), options(options) {
    // this-> is needed: the parameter of the same name has been moved from and is null.
    orvek_prepare(this->engine->pointer, options.rate);
}

void StandaloneApp::startAudio() {
    if (output) return;
    // If this throws, output stays null and a later call tries again. The raw engine pointer stays
    // valid because output, the last member, is destroyed before engine.
    output = std::make_unique<AudioOutput>(options.rate, options.buffer, options.buffer, &StandaloneApp::render,
                                           engine->pointer);
    output->start();
}

void StandaloneApp::render(void* engine, float* left, float* right, std::uint32_t frames) {
    orvek_render(static_cast<OrvekEngine*>(engine), left, right, frames, nullptr, 0, 0, 0, 0);
}

StandaloneOptions parseStandaloneOptions(std::span<const std::string_view> arguments) {
    StandaloneOptions options;
    OptionReader reader(arguments);
    std::string_view option;
    while (reader.next(option)) {
        if (option == "--rate") options.rate = parseCountOption(option, reader.value(), 8000, 384000);
        else if (option == "--buffer") options.buffer = parseCountOption(option, reader.value(), 16, 8192);
        else reader.unknown();
    }
    return options;
}

int runStandalone(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err, const FrameHook& frame) {
    return runCommand("orvek", standaloneUsage, arguments, out, err, [&] {
        const StandaloneOptions options = parseStandaloneOptions(arguments);
        OrvekEngine* engine = orvek_create();
        if (engine == nullptr) throw HostError("Could not allocate the Orvek audio engine.");
        auto app = StandaloneApp::create(std::make_shared<OrvekEngineHandle>(engine), options);
        orvek::ui::Host host(OrvekView(app->controls), {1280, 720});
        runEditorWindow(host, "Orvek", {1280, 720}, frame);
        // The controls stop before the device they play through is closed.
        app->controls->stop();
        app->stopAudio();
    });
}

} // namespace orvek::host
