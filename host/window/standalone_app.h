// The standalone application: the controller in standalone mode around its own engine, whose
// audio start opens the sound output device and starts rendering the engine on the device's
// thread.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <string_view>

#include "controller/controls.h"
#include "host/window/audio_output.h"
#include "host/window/editor_window.h"

namespace orvek::host {

struct StandaloneOptions {
    std::uint32_t rate = 48000;
    std::uint32_t buffer = 512;
};

class StandaloneApp : public std::enable_shared_from_this<StandaloneApp> {
    struct Key {
        explicit Key() = default;
    };

public:
    // The engine is prepared at the options' rate; the controller is built around it.
    static std::shared_ptr<StandaloneApp> create(std::shared_ptr<OrvekEngineHandle> engine, StandaloneOptions options);
    StandaloneApp(Key, std::shared_ptr<OrvekEngineHandle> engine, StandaloneOptions options);

    // Opens the device and starts rendering; later calls do nothing. Throws HostError when no
    // device opens (the controller shows it in its alert and stays stopped).
    void startAudio();
    bool audioRunning() const { return output != nullptr; }
    // Closes the device; the engine stops being rendered.
    void stopAudio() { output.reset(); }

    const std::shared_ptr<OrvekEngineHandle> engine;
    const StandaloneOptions options;
    std::shared_ptr<OrvekControls> controls;

private:
    static void render(void* engine, float* left, float* right, std::uint32_t frames);
    std::unique_ptr<AudioOutput> output;
};

extern const char* const standaloneUsage;

StandaloneOptions parseStandaloneOptions(std::span<const std::string_view> arguments);

// The whole program: the editor in a window until it closes. Returns the exit status.
int runStandalone(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err,
                  const FrameHook& frame = {});

} // namespace orvek::host
