// The Samples bank of the `orvek` application end to end, in a real SDL2 window (scripts/test.sh
// runs it under xvfb-run) with SDL2's file-writing audio driver: a WAV imported onto pad 3
// through the file dialog, trimmed to its second half and tuned up an octave, plays that half
// an octave up.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "../../platform/audio/audio_fixtures.h"
#include "host/window/snapshot_command.h"
#include "host/window/standalone_app.h"
#include "window_script.h"

namespace fs = std::filesystem;
namespace fx = audio_fixtures;
using namespace window_script;

namespace {

constexpr double rate = 48000;
constexpr double firstHalfHz = 300, secondHalfHz = 500;

// Frequency from the zero crossings of `samples`.
double frequencyOf(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    std::size_t crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    }
    return static_cast<double>(crossings) / 2 / (static_cast<double>(to - from) / rate);
}

class SampleBankFlowTest : public WindowTest {
protected:
    SampleBankFlowTest() : WindowTest("sample-flow") {}

    // One second of mono: a sine at firstHalfHz, then one at secondHalfHz.
    fs::path twoTones() const {
        fx::Channels audio(1, std::vector<float>(static_cast<std::size_t>(rate)));
        for (std::size_t i = 0; i < audio[0].size(); ++i) {
            const double hz = i < audio[0].size() / 2 ? firstHalfHz : secondHalfHz;
            audio[0][i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
        }
        const fs::path path = folder / "Two Tones.wav";
        fx::writeFile(path, fx::wavBytes(audio, static_cast<std::uint32_t>(rate), {fx::WavSamples::float32, {}}));
        return path;
    }
};

TEST_F(SampleBankFlowTest, ASecondHalfTunedUpAnOctavePlaysAnOctaveUp) {
    const fs::path file = twoTones();
    const auto value = [](const std::string& element, std::string expected) {
        return [element, expected](Host& host) { return host.exists(element) && host.find(element).value() == expected; };
    };
    Script script;
    importOntoPad(script, folder, 3, "Two Tones.wav");
    script.steps.insert(script.steps.end(), {
        // Trim Start at the middle of its track (rounded right, into the second half).
        {value("orvek-sample-select-3", "Two Tones"),
         [](Host& host, Window& window) {
             const auto frame = host.find("orvek-sample-trim-start").frame();
             clickAt(window, {std::ceil(frame.midX()), frame.midY()});
         }},
        // The knobs lie below the fold: the pointer rests on the editor and the wheel scrolls.
        {[](Host& host) { return host.find("orvek-sample-trim-start").value().starts_with("0.50"); },
         [](Host& host, Window& window) {
             const auto frame = host.find("orvek-sample-trim-start").frame();
             SDL_WarpMouseInWindow(window.sdlWindow(), static_cast<int>(frame.midX()), static_cast<int>(frame.y));
         }},
        {{}, [](Host&, Window& window) {
             SDL_Event event{};
             event.type = SDL_MOUSEWHEEL;
             event.wheel.windowID = SDL_GetWindowID(window.sdlWindow());
             event.wheel.y = -20;
             event.wheel.preciseY = -20;
             SDL_PushEvent(&event);
         }},
        // Tune: 12 of the knob's 48 semitones are a quarter of its 150-point drag.
        {[](Host& host) { return host.find("orvek-sample-tune").frame().maxY() < host.size().height; },
         [](Host& host, Window& window) {
             const auto frame = host.find("orvek-sample-tune").frame();
             dragFrom(window, {frame.midX(), frame.y + 24}, {38, 0});
         }},
        // The editor stays scrolled: the wheel brings the pad's trigger back into view.
        {value("orvek-sample-tune", "12 st"),
         [](Host&, Window& window) {
             SDL_Event event{};
             event.type = SDL_MOUSEWHEEL;
             event.wheel.windowID = SDL_GetWindowID(window.sdlWindow());
             event.wheel.y = 20;
             event.wheel.preciseY = 20;
             SDL_PushEvent(&event);
         }},
        {[](Host& host) {
             return host.find("orvek-sample-trigger-3").frame().y >= host.find("orvek-scroll-area").frame().y;
         },
         [](Host& host, Window& window) { click(host, window, "orvek-sample-trigger-3"); }},
    });
    std::uintmax_t heard = 0;
    std::ostringstream out, err;
    const int status = orvek::host::runStandalone({}, out, err, [&](Host& host, Window& window) {
        if (!script.done()) return script.frame(host, window);
        // Three quarters of a second of the device's audio after the press.
        heard = audioBytes();
        return ++script.frames < 3000 && heard < static_cast<std::uintmax_t>(0.75 * rate) * 2 * sizeof(float);
    });
    ASSERT_EQ(status, 0) << err.str();
    ASSERT_TRUE(script.done()) << "stopped before step " << script.next;

    const std::vector<float> left = leftChannel();
    std::size_t onset = 0;
    while (onset < left.size() && std::fabs(left[onset]) < 0.01f) ++onset;
    ASSERT_LT(onset + static_cast<std::size_t>(0.3 * rate), left.size()) << "the pad was not heard";
    // The second half (0.5 s) at twice the speed: 0.25 s at twice secondHalfHz.
    const double heardHz = frequencyOf(left, onset + 480, onset + static_cast<std::size_t>(0.22 * rate));
    EXPECT_NEAR(heardHz, 2 * secondHalfHz, 0.02 * 2 * secondHalfHz);
    float after = 0;
    for (std::size_t i = onset + static_cast<std::size_t>(0.3 * rate); i < left.size(); ++i) after = std::max(after, std::fabs(left[i]));
    EXPECT_LT(after, 0.01f) << "the pad plays a quarter of a second, not the whole file";
}

} // namespace

namespace {

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SamplesSnapshot, TheSnapshotCommandDrawsTheSamplesBankOfTheStandaloneEditor) {
    const fs::path folder = fs::temp_directory_path() / ("orvek-samples-snapshot-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::vector<std::string> drawn;
    for (const char* section : {"samples", "Sequencer"}) {
        const fs::path png = folder / (std::string(section) + ".png");
        const std::vector<std::string_view> arguments{"--out", png.c_str(), "--standalone", "--section", section};
        std::ostringstream out, err;
        EXPECT_EQ(orvek::host::runSnapshot(arguments, out, err), 0) << err.str();
        drawn.push_back(fileBytes(png));
        EXPECT_GT(drawn.back().size(), 1000u);
    }
    EXPECT_NE(drawn[0], drawn[1]) << "the Samples bank replaces the Sequencer layout";
    fs::remove_all(folder);
}

} // namespace
