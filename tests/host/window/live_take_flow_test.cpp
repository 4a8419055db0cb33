// Live takes and project files in the `orvek` application end to end, in a real SDL2 window
// (scripts/test.sh runs it under xvfb-run) with SDL2's file-writing audio driver: a take of four
// bars recorded while steps are painted and a sample pad is played, saved, reopened, played,
// exported as MIDI (read back by Debian's python3-mido) and with its audio; then the project
// saved with its sample pad and opened by a second run on an empty sample store.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../platform/audio/audio_fixtures.h"
#include "host/window/standalone_app.h"
#include "orvek.h"
#include "window_script.h"

namespace fs = std::filesystem;
namespace fx = audio_fixtures;
using orvek::ui::PresentationRequest;
using namespace window_script;

namespace {

constexpr double rate = 48000;
constexpr double toneHz = 440;
constexpr std::uintmax_t bytesPerSecond = static_cast<std::uintmax_t>(rate) * 2 * sizeof(float);

// A click on an element of a presentation.
void clickElement(Window& window, const orvek::ui::Element& element) { clickAt(window, centre(element)); }

// A drag from one element's centre to another's.
void drag(Host& host, Window& window, const std::string& from, const std::string& to) {
    const Point a = centre(host.find(from)), b = centre(host.find(to));
    dragFrom(window, a, {b.x - a.x, b.y - a.y});
}

bool presents(Host& host, PresentationRequest::Kind kind) {
    const auto shown = host.presentations();
    return !shown.empty() && shown.back().kind() == kind;
}

std::string nameShown(Host& host) {
    const auto texts = host.find("orvek-live-take-name").texts();
    return texts.empty() ? std::string() : texts.front();
}

// What mido reads in a MIDI file: note-on counts by (channel, note).
std::map<std::pair<int, int>, int> noteOnsReadByMido(const fs::path& file, std::string& output) {
    const fs::path script = fs::path(__FILE__).parent_path() / ".." / ".." / "storage" / "read_take_midi.py";
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + file.string() + "' 2>&1";
    std::map<std::pair<int, int>, int> counts;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return counts;
    std::array<char, 256> line{};
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        output += line.data();
        int channel = 0, note = 0, velocity = 0, tick = 0;
        if (std::sscanf(line.data(), "note_on %d %d %d %d", &channel, &note, &velocity, &tick) == 4) ++counts[{channel, note}];
    }
    ::pclose(pipe);
    return counts;
}

class LiveTakeFlowTest : public WindowTest {
protected:
    LiveTakeFlowTest() : WindowTest("live-take-flow") {}

    // A run of the application on its own data folder (take library and sample store) and
    // audio file, until the script is done and `more` says stop.
    int run(Script& script, const std::string& name, std::function<bool(Host&)> more = {}) {
        useAudioFile(folder / (name + ".raw"));
        useDataFolder(folder / name);
        std::ostringstream out, err;
        const int status = orvek::host::runStandalone({}, out, err, [&](Host& host, Window& window) {
            host.setFileDialogDirectory(folder.string());
            if (!script.done()) return script.frame(host, window);
            return more && ++script.frames < 20000 && more(host);
        });
        EXPECT_EQ(status, 0) << err.str();
        return status;
    }

    // One second of a sine at toneHz.
    fs::path tone() const {
        const fs::path path = folder / "Tone.wav";
        fx::writeFile(path, fx::wavBytes(fx::sine(static_cast<std::size_t>(rate), 1, rate, toneHz),
                                         static_cast<std::uint32_t>(rate), {fx::WavSamples::float32, {}}));
        return path;
    }

    std::function<bool(Host&)> audioReaches(const std::uintmax_t* from, std::uintmax_t bytes) const {
        return [this, from, bytes](Host&) { return audioBytes() >= *from + bytes; };
    }

    // Records a short take and discards it, which leaves no active take.
    void recordAndDiscard(Script& script) {
        script.add({}, [](Host& host, Window& window) { click(host, window, "orvek-live-take-record"); });
        script.add([](Host& host) { return host.find("orvek-live-take-record").label() == "Stop Recording"; },
                   [this](Host&, Window&) { mark = audioBytes(); });
        script.add(audioReaches(&mark, bytesPerSecond / 4),
                   [](Host& host, Window& window) { click(host, window, "orvek-live-take-record"); });
        script.add([](Host& host) { return host.exists("orvek-live-take-save"); },
                   [](Host& host, Window& window) { click(host, window, "Live Takes library"); });
        script.add([](Host& host) { return presents(host, PresentationRequest::Kind::menu); },
                   [](Host& host, Window&) { host.top().choose("Discard Unsaved Take…"); });
        script.add([](Host& host) { return presents(host, PresentationRequest::Kind::confirmationDialog); },
                   [](Host& host, Window& window) { clickElement(window, host.top().find("Discard Take")); });
    }

    // Opens a take file through the Takes menu's importer.
    void openThroughTheImporter(Script& script, const std::string& file) {
        script.add([](Host& host) { return nameShown(host) == "Drums + Acid MIDI"; },
                   [](Host& host, Window& window) { click(host, window, "Live Takes library"); });
        script.add([](Host& host) { return presents(host, PresentationRequest::Kind::menu); },
                   [](Host& host, Window&) { host.top().choose("Open Take or MIDI…"); });
        script.add([file](Host& host) { return presents(host, PresentationRequest::Kind::fileImporter) && host.exists(file); },
                   [file](Host& host, Window& window) { click(host, window, file); });
        script.add({}, [](Host& host, Window& window) { click(host, window, "file-dialog-confirm"); });
    }

    // Saves what the exporter offers under its default name through the dialog.
    void saveThroughTheExporter(Script& script, const std::string& expectedName) {
        script.add(
            [expectedName](Host& host) {
                return presents(host, PresentationRequest::Kind::fileExporter) &&
                       host.find("file-dialog-name").value() == expectedName;
            },
            [](Host& host, Window& window) { click(host, window, "file-dialog-confirm"); });
        script.add([this, expectedName](Host&) { return fs::exists(folder / expectedName); }, [](Host&, Window&) {});
    }

    std::uintmax_t mark = 0, playedFrom = 0, playedTo = 0, quietFrom = 0;
};

TEST_F(LiveTakeFlowTest, RecordSaveReopenPlayExportAndCarryTheProjectWithItsSample) {
    tone();
    const double barSeconds = 4 * 60.0 / 124; // the default project's tempo
    Script script;
    script.mostFrames = 20000;
    // A sample on pad 3 through the Samples bank's importer.
    importOntoPad(script, folder, 3, "Tone.wav");
    script.add([](Host& host) { return host.find("orvek-sample-select-3").value() == "Tone"; },
               [](Host& host, Window& window) { click(host, window, "orvek-bank-0"); });

    // Four bars recorded while three snare steps are painted and pad 3 is played.
    script.add([](Host& host) { return host.exists("step-1-2"); },
               [](Host& host, Window& window) { click(host, window, "orvek-live-take-record"); });
    script.add([](Host& host) { return host.find("orvek-live-take-record").label() == "Stop Recording"; },
               [this](Host& host, Window& window) {
                   mark = audioBytes();
                   drag(host, window, "step-1-2", "step-1-4");
               });
    script.add({}, [](Host& host, Window& window) { click(host, window, "orvek-samples-button"); });
    script.add([](Host& host) { return host.exists("orvek-sample-trigger-3"); },
               [](Host& host, Window& window) { click(host, window, "orvek-sample-trigger-3"); });
    script.add(audioReaches(&mark, static_cast<std::uintmax_t>(4 * barSeconds * static_cast<double>(bytesPerSecond))),
               [](Host& host, Window& window) { click(host, window, "orvek-live-take-record"); });

    // Named and saved.
    script.add([](Host& host) { return host.exists("orvek-live-take-save"); },
               [](Host& host, Window& window) { click(host, window, "orvek-live-take-save"); });
    script.add([](Host& host) { return presents(host, PresentationRequest::Kind::alert); },
               [](Host& host, Window& window) {
                   EXPECT_EQ(host.top().title(), "Save Live Take");
                   host.top().setText("Four Bars");
                   clickElement(window, host.top().find("Save"));
               });
    script.add([](Host& host) { return nameShown(host) == "Four Bars" && !host.exists("orvek-live-take-save"); },
               [](Host& host, Window& window) { click(host, window, "Live Takes library"); });

    // Exported as MIDI and with its audio, under the take's name.
    script.add([](Host& host) { return presents(host, PresentationRequest::Kind::menu); },
               [](Host& host, Window&) { host.top().choose("Export MIDI…"); });
    saveThroughTheExporter(script, "Four Bars.mid");
    script.add({}, [](Host& host, Window& window) { click(host, window, "Live Takes library"); });
    script.add([](Host& host) { return presents(host, PresentationRequest::Kind::menu); },
               [](Host& host, Window&) { host.top().choose("Export Take with Audio…"); });
    saveThroughTheExporter(script, "Four Bars.orvektake");

    // A second take discarded, then the first reopened from Saved Takes and played alone.
    recordAndDiscard(script);
    script.add([](Host& host) { return nameShown(host) == "Drums + Acid MIDI"; },
               [](Host& host, Window& window) { click(host, window, "Live Takes library"); });
    script.add([](Host& host) { return presents(host, PresentationRequest::Kind::menu); },
               [](Host& host, Window&) {
                   const auto items = host.top().menuItems();
                   const auto saved = std::find_if(items.begin(), items.end(), [](const std::string& item) {
                       return item.starts_with("Saved Takes/Four Bars");
                   });
                   ASSERT_NE(saved, items.end());
                   host.top().choose(*saved);
               });
    script.add([](Host& host) { return nameShown(host) == "Four Bars"; },
               [](Host& host, Window& window) {
                   if (host.find("Stop").isEnabled()) click(host, window, "Stop");
               });
    script.add([](Host& host) { return !host.find("Stop").isEnabled(); }, [this](Host&, Window&) { mark = audioBytes(); });
    script.add(audioReaches(&mark, 2 * bytesPerSecond), [this](Host& host, Window& window) {
        quietFrom = mark + 3 * bytesPerSecond / 2;
        playedFrom = audioBytes();
        click(host, window, "orvek-live-take-play");
    });
    script.add([](Host& host) { return host.find("orvek-live-take-play").label() == "Stop Clip Playback"; },
               [](Host&, Window&) {});
    script.add(audioReaches(&playedFrom, 2 * bytesPerSecond), [this](Host& host, Window& window) {
        playedTo = audioBytes();
        click(host, window, "orvek-live-take-play");
    });

    // Both exports open again.
    for (const std::string file : {"Four Bars.mid", "Four Bars.orvektake"}) {
        script.add([](Host& host) { return host.find("orvek-live-take-play").label() == "Play Clip"; },
                   [](Host&, Window&) {});
        recordAndDiscard(script);
        openThroughTheImporter(script, file);
        script.add([](Host& host) { return nameShown(host) == "Four Bars"; }, [](Host&, Window&) {});
    }

    // The project with its sample pad, saved through the header's save icon.
    script.add({}, [](Host& host, Window& window) { click(host, window, "Save project"); });
    saveThroughTheExporter(script, "Orvek Project.orvekproject");
    run(script, "first");
    ASSERT_TRUE(script.done()) << "stopped before step " << script.next;

    // The take's own audio with the pattern stopped.
    EXPECT_LT(peak(leftChannel(quietFrom, playedFrom)), 0.001f);
    EXPECT_GT(peak(leftChannel(playedFrom, playedTo)), 0.05f);

    // What another reader finds in the MIDI file: the pattern's kicks, the painted snares, the pad.
    std::string output;
    const auto notes = noteOnsReadByMido(folder / "Four Bars.mid", output);
    const int kick = static_cast<int>(orvek_pad_note(0)), snare = static_cast<int>(orvek_pad_note(1));
    EXPECT_GE(notes.count({10, kick}) ? notes.at({10, kick}) : 0, 16) << output;
    // Two snares a bar in the pattern, three more painted in bar 1 for bars 2 to 4 at least.
    EXPECT_GE(notes.count({10, snare}) ? notes.at({10, snare}) : 0, 17) << output;
    EXPECT_EQ(notes.count({3, 38}) ? notes.at({3, 38}) : 0, 1) << output; // pad 3 is note 38 on channel 3
    EXPECT_NE(output.find("track Orvek Samples"), std::string::npos) << output;

    // A second run on an empty sample store opens the package and plays pad 3's tone.
    const fs::path project = folder / "Orvek Project.orvekproject";
    ASSERT_TRUE(fs::exists(project));
    fs::remove(folder / "Tone.wav");
    Script second;
    second.mostFrames = 20000;
    second.add({}, [](Host& host, Window& window) { click(host, window, "Open project"); });
    second.add([](Host& host) { return host.exists("Orvek Project.orvekproject"); },
               [](Host& host, Window& window) { click(host, window, "Orvek Project.orvekproject"); });
    second.add({}, [](Host& host, Window& window) { click(host, window, "file-dialog-confirm"); });
    second.add({}, [](Host& host, Window& window) { click(host, window, "orvek-samples-button"); });
    // The pad's first press, which opens the audio device, sounds.
    second.add([](Host& host) { return host.exists("orvek-sample-select-3") && host.find("orvek-sample-select-3").value() == "Tone"; },
               [this](Host& host, Window& window) {
                   playedFrom = audioBytes();
                   click(host, window, "orvek-sample-trigger-3");
               });
    std::string shown;
    run(second, "second", [this, &shown](Host& host) {
        for (const auto& presentation : host.presentations()) shown += presentation.title() + ": " + presentation.message() + "\n";
        return audioBytes() < playedFrom + bytesPerSecond / 2;
    });
    ASSERT_TRUE(second.done()) << "stopped before step " << second.next;
    EXPECT_EQ(shown, ""); // no alert: the pad's audio came back from the package
    EXPECT_TRUE(fs::is_directory(folder / "second" / "Orvek" / "Sample Assets"));
    const std::vector<float> left = leftChannel(playedFrom);
    std::size_t onset = 0;
    while (onset < left.size() && std::fabs(left[onset]) < 0.01f) ++onset;
    ASSERT_LT(onset + static_cast<std::size_t>(0.3 * rate), left.size()) << "the pad was not heard";
    std::size_t crossings = 0;
    const std::size_t from = onset + 480, to = onset + static_cast<std::size_t>(0.25 * rate);
    for (std::size_t i = from + 1; i < to; ++i) crossings += (left[i - 1] < 0) != (left[i] < 0);
    EXPECT_NEAR(static_cast<double>(crossings) / 2 / (static_cast<double>(to - from) / rate), toneHz, 0.02 * toneHz);
}

} // namespace
