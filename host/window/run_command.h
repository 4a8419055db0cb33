// `orvek-host run`: the editor in a window while the host renders the audio unit on the sound
// device's thread and plays it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string_view>

#include "host/window/editor_window.h"

namespace orvek::host {

enum class RunClock {
    host,     // the host's transport moves and the project follows it
    internal, // the host's transport stands still; the editor's Play runs the project
};

struct RunOptions {
    std::uint32_t rate = 48000;
    std::uint32_t buffer = 512;
    double tempo = 120;
    RunClock clock = RunClock::host;
    std::optional<std::filesystem::path> midi;
    std::optional<std::filesystem::path> state;
    std::optional<std::filesystem::path> saveState; // written when the window closes
};

extern const char* const runUsage;

// Throws UsageError.
RunOptions parseRunOptions(std::span<const std::string_view> arguments);

// Runs until the window closes (or `frame` returns false). Throws HostError.
void runEditorProgram(const RunOptions& options, std::ostream& out, std::ostream& err, const FrameHook& frame = {});

// The whole subcommand: parses, runs, reports. Returns the exit status.
int runWindow(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err);
int runWindow(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err, const FrameHook& frame);

} // namespace orvek::host
