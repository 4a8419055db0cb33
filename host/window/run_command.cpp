/*
 * Runs the hosted editor with live sound. Options are parsed, saved state and MIDI events are
 * read, and a view controller creates the audio unit that an AudioUnitHost then renders. The main
 * thread stays in runEditorWindow while the device's thread calls renderUnit on the same host, so
 * the output must be closed before the host goes away or the unit's state is saved. A missing
 * sound device is reported and the editor still runs; other failures end the command.
 */
#include "host/command_runner.h"
#include "host/window/run_command.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "audiounit/view/orvek_audio_unit_view_controller.h"
#include "host/arguments.h"
#include "host/audio_unit_host.h"
#include "host/host_error.h"
#include "host/host_state_file.h"
#include "host/midi_file.h"
#include "host/window/audio_output.h"
#include "orvek.h"
#include "platform/runtime/run_loop.h"

namespace au = platform::au;

namespace orvek::host {

const char* const runUsage =
    "usage: orvek-host run [--rate HZ] [--buffer FRAMES] [--tempo BPM] [--clock host|internal]\n"
    "                      [--midi FILE.mid] [--state FILE.plist] [--save-state FILE.plist]\n"
    "\n"
    "Shows the editor in a window and plays the instrument through the default sound output.\n"
    "\n"
    "  --rate HZ          sample rate, 8000 to 384000 (default 48000)\n"
    "  --buffer FRAMES    frames per audio buffer, 16 to 8192 (default 512)\n"
    "  --tempo BPM        the host's tempo, 10 to 999 (default 120)\n"
    "  --clock host       the host's transport moves and the project follows it (default)\n"
    "  --clock internal   the host's transport stands still; the editor's Play runs the project\n"
    "  --midi FILE.mid    plays the notes and controllers of a Standard MIDI File from the start\n"
    "  --state FILE.plist restores a host state saved by --save-state first\n"
    "  --save-state FILE.plist\n"
    "                     saves the audio unit's full state when the window closes\n";

namespace {

// On the device's thread: the next buffer of the unit. A failed render plays silence.
void renderUnit(void* host, float* left, float* right, std::uint32_t frames) {
    // An exception must not unwind into SDL's C code that called the callback, so it ends here.
    // Both channels are overwritten in full because a render that failed midway may have left part
    // of a buffer.
    try {
        static_cast<AudioUnitHost*>(host)->render(frames, left, right);
    } catch (...) {
        std::fill_n(left, frames, 0.0f);
        std::fill_n(right, frames, 0.0f);
    }
}

} // namespace

RunOptions parseRunOptions(std::span<const std::string_view> arguments) {
    // Starts from the defaults, so an option that is absent keeps the value RunOptions gives it.
    RunOptions options;
    OptionReader reader(arguments);
    std::string_view option;
    while (reader.next(option)) {
        if (option == "--rate") {
            options.rate = parseCountOption(option, reader.value(), 8000, 384000);
        } else if (option == "--buffer") {
            options.buffer = parseCountOption(option, reader.value(), 16, 8192);
        } else if (option == "--tempo") {
            options.tempo = parseRangeOption(option, reader.value(), 10, 999);
        } else if (option == "--clock") {
            const std::string_view clock = reader.value();
            if (clock == "host") options.clock = RunClock::host;
            else if (clock == "internal") options.clock = RunClock::internal;
            else throw UsageError("--clock must be host or internal, not '" + std::string(clock) + "'.");
        } else if (option == "--midi") {
            options.midi = std::filesystem::path(std::string(reader.value()));
        } else if (option == "--state") {
            options.state = std::filesystem::path(std::string(reader.value()));
        } else if (option == "--save-state") {
            options.saveState = std::filesystem::path(std::string(reader.value()));
        } else {
            reader.unknown();
        }
    }
    return options;
}

void runEditorProgram(const RunOptions& options, std::ostream& out, std::ostream& err, const FrameHook& frame) {
    // Read everything that can fail before a window opens.
    std::optional<platform::plist::Dictionary> state;
    if (options.state) state = readHostStateFile(*options.state);
    std::vector<au::RenderEvent> events;
    // The events are computed for this tempo and rate, the same two that the host setup gets
    // below.
    if (options.midi) events = midiRenderEvents(*options.midi, options.tempo, options.rate);

    auto controller = OrvekAudioUnitViewController::create();
    controller->loadView();
    std::shared_ptr<OrvekAudioUnit> unit;
    try {
        unit = controller->createAudioUnit(OrvekAudioUnit::description());
    } catch (const au::Error& error) {
        throw HostError("the audio unit could not be created: " + error.description());
    }
    // The last transport field is true for the host clock and false for the internal one, which
    // leaves the transport standing still.
    const HostSetup setup{static_cast<double>(options.rate), options.buffer, false,
                          HostTransport{options.tempo, 0, options.clock == RunClock::host}};
    AudioUnitHost host(setup, unit);
    if (state) unit->setFullState(*state);
    // Comes after the state is restored, so the --clock choice is the later of the two.
    orvek_set_host_sync(host.engine(), options.clock == RunClock::host ? 1 : 0);
    host.schedule(std::move(events));
    platform::runtime::RunLoop::main().drain(); // the editor installs
    // The window below takes its ui host from the editor, so there is nothing to show without it.
    if (!controller->editor) throw HostError("the editor did not install.");

    // Declared after host, hence destroyed before it: if the window throws, the device closes
    // while the pointer given to renderUnit is still valid.
    std::unique_ptr<AudioOutput> output;
    try {
        output = std::make_unique<AudioOutput>(options.rate, options.buffer, options.buffer, &renderUnit, &host);
        output->start();
        out << "orvek-host run: playing at " << options.rate << " Hz through SDL's " << output->deviceDriver()
            << " output; close the window to stop.\n";
    } catch (const HostError& error) {
        // make_unique threw before output was assigned, so it stays null and the reset below does
        // nothing.
        err << "orvek-host run: " << error.description() << "; the editor runs silent.\n";
    }
    runEditorWindow(controller->editor->host, "Orvek", controller->preferredContentSize, frame);
    output.reset(); // the device's thread renders no more
    if (options.saveState) {
        // Saved after the window has closed, so the file holds the edits made in it.
        writeHostStateFile(*options.saveState, *unit);
        out << "orvek-host run: saved the host state to " << options.saveState->string() << "\n";
    }
}

int runWindow(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err) {
    return runWindow(arguments, out, err, FrameHook{});
}

int runWindow(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err, const FrameHook& frame) {
    // Parsing happens inside the callback, so that a UsageError passes through runCommand just as
    // a HostError from the run does.
    return runCommand("orvek-host run", runUsage, arguments, out, err,
                      [&] { runEditorProgram(parseRunOptions(arguments), out, err, frame); });
}

} // namespace orvek::host
