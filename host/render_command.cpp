/*
 * Renders the instrument offline into a WAV file as the command-line options ask, then prints a
 * short report. The options are parsed into one structure, which drives the render; the render
 * returns a summary, and the report is printed from the two. Within the render the order matters:
 * destinations are opened, a saved state is restored, the clock is chosen, and only then is the
 * length computed, because it can depend on the engine's tempo. Audio is pulled buffer by buffer,
 * measured and written, and the files are committed at the end.
 */
#include "host/command_runner.h"
#include "host/render_command.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/arguments.h"
#include "host/audio_unit_host.h"
#include "host/host_error.h"
#include "host/host_state_file.h"
#include "host/midi_file.h"
#include "host/signal_level.h"
#include "host/wav_writer.h"
#include "model/document.h"
#include "orvek.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/property_list.h"

namespace au = platform::au;

namespace orvek::host {

// The ranges and defaults given here are repeated as numbers in parseRenderOptions() and
// renderToFile(), so a change to one needs the other.
const char* const renderUsage =
    "usage: orvek-host render --out FILE.wav [--seconds S | --bars N] [--rate HZ] [--buffer FRAMES]\n"
    "                         [--tempo BPM] [--beat START] [--clock host|internal|none] [--interleaved]\n"
    "                         [--midi FILE.mid] [--state FILE.plist] [--save-state FILE.plist]\n"
    "\n"
    "Renders the instrument through its audio unit into a 32-bit float stereo WAV file.\n"
    "\n"
    "  --out FILE.wav     the file to write (replaced once the render is complete)\n"
    "  --seconds S        length in seconds\n"
    "  --bars N           length in 4/4 bars at the tempo of the clock (default 8)\n"
    "  --rate HZ          sample rate, 8000 to 384000 (default 48000)\n"
    "  --buffer FRAMES    frames per render call, 1 to 65536 (default 512)\n"
    "  --tempo BPM        the host's tempo, 10 to 999 (default 120)\n"
    "  --beat START       the host's beat position at the first frame (default 0)\n"
    "  --clock host       the host's transport moves and the engine follows it (default)\n"
    "  --clock internal   the host is stopped and the engine plays at the project's tempo\n"
    "  --clock none       nothing is started; only MIDI sounds\n"
    "  --interleaved      one interleaved stereo buffer instead of two mono buffers\n"
    "  --midi FILE.mid    plays the notes and controllers of a Standard MIDI File from the first\n"
    "                     frame, at the host's tempo where the file sets none\n"
    "  --state FILE.plist restores a host state saved by --save-state (binary or XML property list)\n"
    "  --save-state FILE.plist\n"
    "                     saves the audio unit's full state as a binary property list after rendering\n";

namespace {

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string quotedPath(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// True when the state holds a project the audio unit restores (its "Orvek" entry).
bool holdsReadableProject(const platform::plist::Dictionary& state) {
    // Each lookup depends on the one before, so a missing entry, an entry that is not a dictionary
    // or a missing version all end in false.
    const platform::plist::Value* entryValue = state.find("Orvek");
    const platform::plist::Dictionary* entry = entryValue != nullptr ? entryValue->dictionary() : nullptr;
    const platform::plist::Value* version = entry != nullptr ? entry->find("version") : nullptr;
    // Decodes the whole project and discards it; only whether that succeeds matters here.
    return version != nullptr && version->integer() &&
           OrvekDocument::fromSavedState(*entry, *version->integer()).has_value();
}

// The host state's destination, opened before rendering so that a place that cannot be written
// is refused before any work.
class HostStateWriter {
public:
    explicit HostStateWriter(const std::filesystem::path& path) : path_(path) {
        // The writer is optional so that it can be opened here, inside attempt(), rather than in
        // the initialiser list, where a failure would leave without the path in its message.
        attempt([&] { file_.emplace(path); });
    }

    void write(const OrvekAudioUnit& unit) {
        // A unit that reports no state still produces a file, holding an empty dictionary.
        const platform::plist::Dictionary state = unit.fullState().value_or(platform::plist::Dictionary{});
        attempt([&] {
            file_->write(platform::plist::encode(platform::plist::Value(state), platform::plist::Format::binary));
            // Reached only when encoding and writing have not thrown, so incomplete output is
            // never committed.
            file_->commit();
        });
    }

private:
    // Runs one step and rewords a platform error as a HostError that names the destination.
    // Exceptions of other kinds pass through unchanged.
    template <class Work>
    void attempt(Work work) {
        try {
            work();
        } catch (const platform::Error& failure) {
            throw HostError("cannot write the host state " + quotedPath(path_) + ": " + failure.description());
        }
    }

    std::filesystem::path path_;
    std::optional<platform::AtomicFileWriter> file_;
};

// The same file named twice: the same folder and name, or one file through two names.
bool sameDestination(const std::filesystem::path& a, const std::filesystem::path& b) {
    // Recognises links to one existing file. When a file is missing this cannot succeed, and the
    // paths themselves are compared below.
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error)) return true;
    const auto place = [](const std::filesystem::path& path) {
        std::error_code failed;
        // Resolves the part of the path that exists and normalises the rest, so files not yet
        // created can be compared as well. The absolute path is the fallback when resolving fails.
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, failed);
        return failed ? std::filesystem::absolute(path).lexically_normal() : canonical;
    };
    return place(a) == place(b);
}

// Both limits are accepted: 10 and 999 pass for --tempo, while 9.9 is refused. The caller words
// the range for the message, and its text must agree with the numbers.
double parseRange(std::string_view option, std::string_view text, double low, double high, const char* range) {
    const double value = parseNumberOption(option, text);
    if (value < low || value > high) {
        throw UsageError(std::string(option) + " must be " + range + ", not " + quoted(text) + ".");
    }
    return value;
}

// Takes a linear amplitude where 1 is full scale: 1 gives 0.0 dBFS and 0.5 gives -6.0 dBFS. Zero
// returns early because it has no finite logarithm.
std::string decibels(double level) {
    if (level <= 0) return "-inf dBFS";
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << 20 * std::log10(level) << " dBFS";
    return text.str();
}

} // namespace

// Accepts both "--name value" and "--name=value", in any order. Options left out keep the defaults
// of RenderOptions; the first problem found throws UsageError.
RenderOptions parseRenderOptions(std::span<const std::string_view> arguments) {
    RenderOptions options;
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view option = arguments[i];
        std::optional<std::string_view> inlineValue;
        // Split at the first equals sign only, so --out=a=b.wav names the file a=b.wav.
        if (const std::size_t equals = option.find('='); option.starts_with("--") && equals != option.npos) {
            inlineValue = option.substr(equals + 1);
            option = option.substr(0, equals);
        }
        // Compared after the value has been cut off, so --rate 48000 followed by --rate=44100
        // counts as a repeat.
        if (std::find(seen.begin(), seen.end(), option) != seen.end()) {
            throw UsageError(std::string(option) + " is given more than once.");
        }
        seen.emplace_back(option);
        if (option == "--interleaved") {
            if (inlineValue) throw UsageError("--interleaved takes no value.");
            options.interleaved = true;
            continue;
        }
        // Call this at most once per option: without an inline value it moves the loop index past
        // the argument it returns. That argument is not checked for leading dashes, so --beat -4
        // works.
        const auto value = [&]() -> std::string_view {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= arguments.size()) throw UsageError(std::string(option) + " needs a value.");
            return arguments[++i];
        };
        if (option == "--out") {
            const std::string_view path = value();
            if (path.empty()) throw UsageError("--out needs a file name.");
            options.out = std::string(path);
        } else if (option == "--seconds") {
            const double seconds = parseNumberOption(option, value());
            // Only the sign is checked here. Whether the length makes at least one frame and fits
            // a WAV file depends on the rate, which may come later, so renderToFile() decides.
            if (seconds <= 0) throw UsageError("--seconds must be more than 0.");
            options.seconds = seconds;
        } else if (option == "--bars") {
            options.bars = parseCountOption(option, value(), 1, 100000);
        } else if (option == "--rate") {
            options.rate = parseCountOption(option, value(), 8000, 384000);
        } else if (option == "--buffer") {
            options.buffer = parseCountOption(option, value(), 1, 65536);
        } else if (option == "--tempo") {
            options.tempo = parseRange(option, value(), 10, 999, "from 10 to 999 BPM");
        } else if (option == "--beat") {
            options.beat = parseRange(option, value(), -1e9, 1e9, "from -1000000000 to 1000000000");
        } else if (option == "--clock") {
            const std::string_view clock = value();
            if (clock == "host") {
                options.clock = RenderClock::host;
            } else if (clock == "internal") {
                options.clock = RenderClock::internal;
            } else if (clock == "none") {
                options.clock = RenderClock::none;
            } else {
                throw UsageError("--clock must be host, internal or none, not " + quoted(clock) + ".");
            }
        } else if (option == "--state" || option == "--save-state") {
            const std::string_view path = value();
            if (path.empty()) throw UsageError(std::string(option) + " needs a file name.");
            (option == "--state" ? options.state : options.saveState) = std::string(path);
        } else if (option == "--midi") {
            const std::string_view path = value();
            if (path.empty()) throw UsageError("--midi needs a file name.");
            options.midi = std::string(path);
        } else {
            // No value has been taken at this point, so the index still marks the option and the
            // message quotes it as typed, with any "=value".
            throw UsageError("unknown option " + quoted(arguments[i]) + ".");
        }
    }
    // These checks wait for the end of the loop because options may come in any order.
    if (options.out.empty()) throw UsageError("--out FILE.wav is required.");
    if (options.seconds && options.bars) throw UsageError("give --seconds or --bars, not both.");
    return options;
}

// Does the whole render and returns what the report needs. Any failure leaves by exception, and
// one before the commits leaves both outputs uncommitted.
RenderSummary renderToFile(const RenderOptions& options) {
    // Must come before either file is opened, or two writers would be working towards one
    // destination.
    if (options.saveState && sameDestination(options.out, *options.saveState)) {
        throw UsageError("--out and --save-state name the same file " + quotedPath(options.out) + ".");
    }
    // Both destinations are opened first: nothing is rendered for a place that cannot be written.
    WavWriter writer(options.out, options.rate);
    std::optional<HostStateWriter> stateWriter;
    if (options.saveState) stateWriter.emplace(*options.saveState);

    // The transport moves only for the host clock. With the other two it stands still at the start
    // beat.
    const HostSetup setup{static_cast<double>(options.rate), options.buffer, options.interleaved,
                          HostTransport{options.tempo, options.beat, options.clock == RenderClock::host}};
    AudioUnitHost host(setup);
    OrvekEngine* const engine = host.engine();
    RenderSummary summary;
    if (options.state) {
        const platform::plist::Dictionary state = readHostStateFile(*options.state);
        host.unit().setFullState(state);
        if (!holdsReadableProject(state)) {
            summary.warnings.push_back("the host state " + quotedPath(*options.state) +
                                       " holds no project that can be read; the default project plays.");
        }
    }
    // Follows the restore so that the chosen clock overrides the sync setting a project brings
    // with it.
    switch (options.clock) {
    case RenderClock::host:
        orvek_set_host_sync(engine, 1); // the editor's host-follow switch
        break;
    case RenderClock::internal:
        orvek_set_host_sync(engine, 0); // a restored project may follow the host, which is stopped
        orvek_set_playing(engine, 1);   // the editor's play button
        break;
    // The sync setting stays as it was found; the transport was already set up as stopped.
    case RenderClock::none:
        break;
    }

    // With its own clock the engine plays at the project's tempo, so bars are measured by that and
    // --tempo does not affect them.
    summary.clockTempo = options.clock == RenderClock::internal ? orvek_state(engine).tempo : options.tempo;
    // Eight bars at 120 BPM are 8 * 4 * 60 / 120 = 16 s, or 768000 frames at 48000 Hz.
    const double length = options.seconds ? *options.seconds : options.bars.value_or(8) * 4 * 60 / summary.clockTempo;
    // Kept as a double until both limits are checked, because converting a value out of range to
    // an integer is undefined. A length of 0.00001 s at 48000 Hz is 0.48 frames, rounds to 0 and
    // is refused.
    const double frames = std::round(length * options.rate);
    if (frames < 1) throw UsageError("the render is shorter than one frame.");
    if (frames > static_cast<double>(WavWriter::maximumFrames)) throw UsageError("the render is too long for a WAV file.");
    const std::uint64_t total = static_cast<std::uint64_t>(frames);

    if (options.midi) {
        std::vector<au::RenderEvent> events = midiRenderEvents(*options.midi, options.tempo, options.rate);
        // Events past the end are removed before counting, so the report covers only those inside
        // the render. With 48000 frames, time 47999 stays and 48000 goes.
        std::erase_if(events, [&](const au::RenderEvent& e) { return e.sampleTime >= static_cast<std::int64_t>(total); });
        summary.midiEvents = events.size();
        host.schedule(std::move(events));
    }

    std::vector<float> left(options.buffer), right(options.buffer);
    SignalLevel level;
    // host.render() advances the position, which is what ends this loop.
    while (host.position() < total) {
        // The last buffer may be shorter: 1000 frames at 512 per call are rendered as 512 and 488.
        const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(options.buffer, total - host.position()));
        host.render(count, left.data(), right.data());
        level.add(left.data(), right.data(), count);
        writer.write(left.data(), right.data(), count);
    }
    summary.runningTempo = orvek_running_tempo(engine);
    summary.playhead = orvek_playhead(engine);
    // Taken from what the engine was doing after the last buffer, not from the option. The running
    // tempo is tested first because a playhead alone does not tell the two clocks apart.
    summary.clock = summary.runningTempo != 0 ? RenderClock::host
                    : summary.playhead >= 0   ? RenderClock::internal
                                              : RenderClock::none;
    summary.engineTempo = orvek_state(engine).tempo;
    const OrvekWorkspace workspace = orvek_workspace(engine);
    summary.patternLength = workspace.patterns[workspace.slot].length;
    // The audio is committed before the state is written, so a failure to save the state leaves a
    // finished WAV file behind.
    writer.commit();
    if (stateWriter) stateWriter->write(host.unit());

    summary.frames = total;
    // Computed from the rounded frame count, so it can differ slightly from the length asked for.
    summary.seconds = static_cast<double>(total) / options.rate;
    summary.peak = level.peak();
    summary.rms = level.rms();
    return summary;
}

int runRender(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err) {
    // Declared outside the body so that the report can use them after runCommand() returns.
    RenderOptions options;
    RenderSummary summary;
    // The status alone cannot tell whether there is anything to report: a request for help also
    // returns without rendering. The flag is set only when the body has run to its end.
    bool rendered = false;
    const int status = runCommand("orvek-host render", renderUsage, arguments, out, err, [&] {
        options = parseRenderOptions(arguments);
        summary = renderToFile(options);
        rendered = true;
    });
    if (!rendered) return status;
    // Warnings go to the error stream, which leaves the report alone on the output stream, and
    // they do not change the exit status.
    for (const std::string& warning : summary.warnings) err << "orvek-host render: warning: " << warning << "\n";
    out << std::fixed << "Rendered " << summary.frames << " frames (" << std::setprecision(3) << summary.seconds
        << " s) at " << options.rate << " Hz to " << options.out.string() << "\n";
    out << "Peak " << std::setprecision(4) << summary.peak << " (" << decibels(summary.peak) << "), RMS "
        << summary.rms << " (" << decibels(summary.rms) << ")\n";
    // Fixed notation and precision persist on a stream. Without this reset a tempo of 120 would
    // print as 120.0000.
    out << std::defaultfloat << std::setprecision(10);
    switch (summary.clock) {
    case RenderClock::host:
        out << "Clock: host transport at " << options.tempo << " BPM from beat " << options.beat
            << "; the engine followed it (running tempo " << summary.runningTempo << " BPM)";
        break;
    case RenderClock::internal:
        out << "Clock: the engine's own at " << summary.engineTempo << " BPM";
        break;
    case RenderClock::none:
        out << "Clock: none";
        break;
    }
    // The playhead counts from 0 and is negative when there is no step to show: 15 in a pattern of
    // 16 prints as step 16 of 16.
    if (summary.playhead >= 0) {
        out << "; last step " << summary.playhead + 1 << " of " << summary.patternLength;
    }
    out << "\n";
    if (options.midi) out << "MIDI: " << summary.midiEvents << " events from " << options.midi->string() << "\n";
    return 0;
}

} // namespace orvek::host
