/*
 * Draws the editor without a window and saves the picture as a PNG. runSnapshot parses the options
 * and hands them to writeSnapshot, which builds either the hosted or the standalone editor,
 * restores a saved state if one is given, picks the section, polls once and lets pngOf render
 * through cairo into memory. The file is written only from the finished bytes.
 */
#include "host/command_runner.h"
#include "host/window/snapshot_command.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "audiounit/view/orvek_audio_unit_view_controller.h"
#include "editor/widgets/palette.h"
#include "host/arguments.h"
#include "host/host_error.h"
#include "host/host_state_file.h"
#include "host/window/standalone_app.h"
#include "platform/foundation/atomic_file.h"
#include "platform/runtime/run_loop.h"

namespace orvek::host {

const char* const snapshotUsage =
    "usage: orvek-host snapshot --out FILE.png [--width W] [--height H] [--section NAME] [--standalone]\n"
    "                           [--state FILE.plist]\n"
    "\n"
    "Draws the editor into a PNG file, W x H pixels, after its first poll.\n"
    "\n"
    "  --out FILE.png     the file to write (replaced once the picture is complete)\n"
    "  --width W          width in points, 200 to 8192 (default 1280)\n"
    "  --height H         height in points, 200 to 8192 (default 720)\n"
    "  --section NAME     Sequencer, Samples (the Samples bank, with --standalone), Kit, Mixer, FX or\n"
    "                     Patterns, in any case (default Sequencer)\n"
    "  --standalone       the standalone application's editor instead of the hosted one\n"
    "  --state FILE.plist restores a host state saved by 'render --save-state' first\n";

namespace {

std::string lowerCased(std::string_view text) {
    std::string lower(text);
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for bytes beyond ASCII.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The section of a name in any case.
std::optional<OrvekView::Section> sectionNamed(std::string_view name) {
    for (OrvekView::Section section : OrvekView::sections) {
        // Both sides are lowered, so "fx" and "Fx" both find the section whose raw value is "FX".
        if (lowerCased(OrvekView::rawValue(section)) == lowerCased(name)) return section;
    }
    return std::nullopt;
}

// Cairo calls this repeatedly with successive pieces of the encoded file; the closure pointer is
// the vector that pngOf passes in.
cairo_status_t appendBytes(void* bytes, const unsigned char* data, unsigned int length) {
    auto& png = *static_cast<std::vector<std::uint8_t>*>(bytes);
    png.insert(png.end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// The host's picture at one pixel a point, encoded as PNG in memory.
std::vector<std::uint8_t> pngOf(orvek::ui::Host& host) {
    host.update();
    // Rounded up so that a fractional last point keeps its pixel, and at least 1 so that the image
    // is never empty.
    const int width = std::max(1, static_cast<int>(std::ceil(host.size().width)));
    const int height = std::max(1, static_cast<int>(std::ceil(host.size().height)));
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
    {
        // The inner block destroys the drawing context before the surface is encoded.
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
        host.render(cr.get(), 1);
    }
    std::vector<std::uint8_t> png;
    // A surface that cairo could not create is caught here too: it carries an error status, which
    // the encoder returns.
    if (cairo_surface_write_to_png_stream(surface.get(), appendBytes, &png) != CAIRO_STATUS_SUCCESS) {
        throw HostError("cannot draw the editor.");
    }
    return png;
}

} // namespace

SnapshotOptions parseSnapshotOptions(std::span<const std::string_view> arguments) {
    SnapshotOptions options;
    bool hasOut = false;
    OptionReader reader(arguments);
    std::string_view option;
    while (reader.next(option)) {
        if (option == "--out") {
            options.out = std::filesystem::path(std::string(reader.value()));
            hasOut = true;
        } else if (option == "--width") {
            options.width = parseCountOption(option, reader.value(), 200, 8192);
        } else if (option == "--height") {
            options.height = parseCountOption(option, reader.value(), 200, 8192);
        } else if (option == "--section") {
            const std::string_view name = reader.value();
            // Samples is a bank within the sequencer section, not a section of its own, so it is
            // matched before sectionNamed. Both fields are set each time, so a repeated --section
            // is decided by the last one.
            options.samplesBank = lowerCased(name) == "samples";
            options.section = options.samplesBank ? OrvekView::Section::sequencer : sectionNamed(name);
            if (!options.section) {
                throw UsageError("--section must be Sequencer, Samples, Kit, Mixer, FX or Patterns, not '" +
                                 std::string(name) + "'.");
            }
        } else if (option == "--standalone") {
            options.standalone = true;
        } else if (option == "--state") {
            options.state = std::filesystem::path(std::string(reader.value()));
        } else {
            reader.unknown();
        }
    }
    // Also refuses an empty name given to --out.
    if (!hasOut || options.out.empty()) throw UsageError("--out FILE.png is required.");
    // Checked after the loop because --standalone may follow --section on the command line.
    if (options.samplesBank && !options.standalone) {
        throw UsageError("--section Samples needs --standalone: the hosted editor has no Samples bank.");
    }
    return options;
}

void writeSnapshot(const SnapshotOptions& options) {
    const orvek::ui::Size size{options.width, options.height};
    std::optional<platform::plist::Dictionary> state;
    // Read before any editor is built, so an unreadable state file ends the command early.
    if (options.state) state = readHostStateFile(*options.state);

    // Hosted: the way a host does it. Standalone: the application's controller.
    std::shared_ptr<OrvekAudioUnitViewController> controller;
    std::shared_ptr<StandaloneApp> app;
    // Declared after the app so that it is destroyed before it: the host shows a view built on the
    // app's controls.
    std::unique_ptr<orvek::ui::Host> standaloneHost;
    std::optional<OrvekView> standaloneView;
    orvek::ui::Host* host = nullptr;
    OrvekView* view = nullptr;
    std::shared_ptr<OrvekAudioUnit> unit;
    try {
        if (options.standalone) {
            unit = OrvekAudioUnit::create();
            // Restored before the app is created around the unit's instrument, so the app starts
            // from the saved state.
            if (state) unit->setFullState(*state);
            app = StandaloneApp::create(unit->instrument, StandaloneOptions{});
            standaloneView.emplace(app->controls);
            standaloneHost = std::make_unique<orvek::ui::Host>(orvek::ui::Node(*standaloneView), size);
            host = standaloneHost.get();
            view = &*standaloneView;
        } else {
            controller = OrvekAudioUnitViewController::create();
            controller->loadView();
            unit = controller->createAudioUnit(OrvekAudioUnit::description());
            if (state) unit->setFullState(*state);
            // Installing the editor is work waiting on the main run loop, and no loop is running
            // here. Until it is drained, controller->editor cannot be relied on, hence the check
            // that follows.
            platform::runtime::RunLoop::main().drain(); // the editor installs
            if (!controller->editor) throw HostError("the editor did not install.");
            controller->setViewSize(size);
            // From here both kinds of editor are handled alike through host and view, which only
            // point at objects owned by the controller or by the locals above.
            host = &controller->editor->host;
            view = &controller->editor->rootView;
        }
    } catch (const platform::au::Error& error) {
        throw HostError("the audio unit could not be created: " + error.description());
    }
    // With no section chosen the view keeps the one it starts with.
    if (options.section) view->state->section = *options.section;
    if (options.samplesBank) {
        view->state->bank = 3;
        view->state->lane = 17;
    }
    // The editor is updated once before the poll; pngOf updates it again, so what the poll changed
    // is in the picture.
    host->update();
    view->controls->poll();
    host->setBackground(OrvekPalette::background);

    try {
        // The argument is evaluated first, so if drawing fails, writing has not begun and an
        // existing file stays untouched.
        platform::writeFileAtomically(options.out, pngOf(*host));
    } catch (const platform::Error&) {
        throw HostError("cannot write '" + options.out.string() + "'.");
    }
}

int runSnapshot(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err) {
    // Declared outside the lambda because the report below reads it after runCommand has returned.
    SnapshotOptions options;
    bool drawn = false;
    const int status = runCommand("orvek-host snapshot", snapshotUsage, arguments, out, err, [&] {
        options = parseSnapshotOptions(arguments);
        writeSnapshot(options);
        drawn = true;
    });
    // Set only once parsing and writing have both returned, so the report is printed for a
    // finished picture alone; otherwise the status of runCommand is passed on.
    if (!drawn) return status;
    out << "Drew the " << (options.standalone ? "standalone" : "hosted") << " editor at " << options.width << " x "
        << options.height << " into " << options.out.string() << "\n";
    return 0;
}

} // namespace orvek::host
