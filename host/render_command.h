// `orvek-host render`: renders the instrument through its audio unit into a WAV file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvek::host {

enum class RenderClock {
    host,     // the host's transport moves and the engine follows it
    internal, // the host is stopped and the engine's own clock plays
    none,     // nothing is started; only MIDI sounds
};

struct RenderOptions {
    std::filesystem::path out;
    std::optional<double> seconds;
    std::optional<std::uint32_t> bars; // 8 when neither length is given
    std::uint32_t rate = 48000;
    std::uint32_t buffer = 512;
    double tempo = 120;
    double beat = 0;
    RenderClock clock = RenderClock::host;
    bool interleaved = false;
    std::optional<std::filesystem::path> midi;
    std::optional<std::filesystem::path> state;     // a saved host state restored before rendering
    std::optional<std::filesystem::path> saveState; // where the host state is saved after rendering
};

struct RenderSummary {
    std::uint64_t frames = 0;
    double seconds = 0;
    float peak = 0;
    double rms = 0;
    double clockTempo = 0;         // the tempo the length in bars was measured at
    std::int32_t runningTempo = 0; // the host tempo the engine followed in the last buffer, 0 when none
    std::uint32_t engineTempo = 0; // the project's tempo after rendering
    std::int32_t playhead = -1;    // the step the sequencer played last, -1 when no clock ran
    std::uint32_t patternLength = 16;
    std::size_t midiEvents = 0;    // events scheduled from the MIDI file
    RenderClock clock = RenderClock::none; // what drove the sequencer in the last buffer
    std::vector<std::string> warnings;     // things the user should know; the render went ahead
};

extern const char* const renderUsage;

// Throws UsageError for a command line that cannot be rendered.
RenderOptions parseRenderOptions(std::span<const std::string_view> arguments);

// Throws HostError.
RenderSummary renderToFile(const RenderOptions& options);

// The whole subcommand: parses, renders, reports. Returns the exit status.
int runRender(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err);

} // namespace orvek::host
