// Driving a window program as a person does: pointer input through SDL's event queue, and a
// script of steps run from the program's frame hook, each once its condition holds; and the
// fixture of a window test, with the audio its program wrote.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "platform/ui/host.h"
#include "platform/ui/window.h"

namespace window_script {

using orvek::ui::Host;
using orvek::ui::Point;
using orvek::ui::Window;

// One pointer event (SDL_MOUSEBUTTONDOWN, SDL_MOUSEMOTION with the button held, or
// SDL_MOUSEBUTTONUP) at a point of the window.
inline void mouse(Window& window, Uint32 type, Point at) {
    SDL_Event event{};
    event.type = type;
    const auto x = static_cast<Sint32>(std::lround(at.x)), y = static_cast<Sint32>(std::lround(at.y));
    if (type == SDL_MOUSEMOTION) {
        event.motion.windowID = SDL_GetWindowID(window.sdlWindow());
        event.motion.state = SDL_BUTTON_LMASK;
        event.motion.x = x;
        event.motion.y = y;
    } else {
        event.button.windowID = SDL_GetWindowID(window.sdlWindow());
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
    }
    SDL_PushEvent(&event);
}

inline Point centre(const orvek::ui::Element& element) { return {element.frame().midX(), element.frame().midY()}; }

inline void clickAt(Window& window, Point at) {
    mouse(window, SDL_MOUSEBUTTONDOWN, at);
    mouse(window, SDL_MOUSEBUTTONUP, at);
}

inline void click(Host& host, Window& window, const std::string& element) { clickAt(window, centre(host.find(element))); }

// A drag by `by` from a point, in four moves.
inline void dragFrom(Window& window, Point from, Point by) {
    mouse(window, SDL_MOUSEBUTTONDOWN, from);
    for (double t : {0.25, 0.5, 0.75, 1.0}) mouse(window, SDL_MOUSEMOTION, {from.x + t * by.x, from.y + t * by.y});
    mouse(window, SDL_MOUSEBUTTONUP, {from.x + by.x, from.y + by.y});
}

// Steps that run one after another, each once its condition holds, a few frames apart.
struct Script {
    struct Step {
        std::function<bool(Host&)> ready; // absent: at once
        std::function<void(Host&, Window&)> act;
    };
    std::vector<Step> steps;
    int mostFrames = 3000;
    std::size_t next = 0;
    int frames = 0, idle = 0;

    void add(std::function<bool(Host&)> ready, std::function<void(Host&, Window&)> act) {
        steps.push_back({std::move(ready), std::move(act)});
    }
    bool done() const { return next == steps.size(); }
    // One frame; false once the script is done or has run `mostFrames` frames.
    bool frame(Host& host, Window& window) {
        ++frames;
        if (done() || frames > mostFrames) return false;
        if (++idle < 3) return true;
        const Step& step = steps[next];
        if (step.ready && !step.ready(host)) return true;
        step.act(host, window);
        ++next;
        idle = 0;
        return true;
    }
};

// Steps that put a file of `folder` on a pad through the Samples bank's file dialog.
inline void importOntoPad(Script& script, const std::filesystem::path& folder, int pad, const std::string& file) {
    const std::string select = "orvek-sample-select-" + std::to_string(pad);
    script.add({}, [folder](Host& host, Window& window) {
        host.setFileDialogDirectory(folder.string());
        click(host, window, "orvek-samples-button");
    });
    script.add([select](Host& host) { return host.exists(select); },
               [select](Host& host, Window& window) { click(host, window, select); });
    script.add([select](Host& host) { return host.find(select).hasTrait(orvek::ui::Trait::selected); },
               [](Host& host, Window& window) { click(host, window, "orvek-sample-import"); });
    script.add([file](Host& host) { return host.exists(file); },
               [file](Host& host, Window& window) { click(host, window, file); });
    script.add({}, [](Host& host, Window& window) { click(host, window, "file-dialog-confirm"); });
}

// The 32-bit floats of a file from byte `from` to byte `to`.
inline std::vector<float> floatsIn(const std::filesystem::path& file, std::uintmax_t from = 0,
                                   std::uintmax_t to = UINTMAX_MAX) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::vector<float> values;
    float value = 0;
    for (std::uintmax_t at = from; at < to && in.read(reinterpret_cast<char*>(&value), sizeof value); at += sizeof value) {
        values.push_back(value);
    }
    return values;
}

inline float peak(const std::vector<float>& samples) {
    float loudest = 0;
    for (float sample : samples) loudest = std::max(loudest, std::fabs(sample));
    return loudest;
}

// A test of a window program, skipped without an X display: SDL2 on X11 with its file-writing
// audio driver, and a folder of its own (removed afterwards) that holds the device's audio file
// and the program's data folder (XDG_DATA_HOME: take library and sample store).
class WindowTest : public testing::Test {
protected:
    explicit WindowTest(std::string name) : name_(std::move(name)) {}

    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == 0) GTEST_SKIP() << "needs an X display (scripts/test.sh runs these under xvfb-run)";
        folder = std::filesystem::temp_directory_path() / ("orvek-" + name_ + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        if (const char* data = std::getenv("XDG_DATA_HOME")) dataHome_ = data;
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        unsetenv("SDL_DISKAUDIODELAY");
        useAudioFile(folder / "audio.raw");
        useDataFolder(folder / "data");
    }
    void TearDown() override {
        if (dataHome_) setenv("XDG_DATA_HOME", dataHome_->c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        unsetenv("SDL_DISKAUDIODELAY");
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    // Where the next audio device that opens writes.
    void useAudioFile(const std::filesystem::path& file) {
        audioFile = file;
        setenv("SDL_DISKAUDIOFILE", audioFile.c_str(), 1);
    }
    void useDataFolder(const std::filesystem::path& data) { setenv("XDG_DATA_HOME", data.c_str(), 1); }

    std::uintmax_t audioBytes() const {
        std::error_code error;
        const auto size = std::filesystem::file_size(audioFile, error);
        return error ? 0 : size;
    }
    // The left channel the device wrote (32-bit float stereo) from byte `from` to byte `to`.
    std::vector<float> leftChannel(std::uintmax_t from = 0, std::uintmax_t to = UINTMAX_MAX) const {
        const std::vector<float> both = floatsIn(audioFile, from, to);
        std::vector<float> left;
        for (std::size_t i = 0; i + 1 < both.size(); i += 2) left.push_back(both[i]);
        return left;
    }

    std::filesystem::path folder;
    std::filesystem::path audioFile;

private:
    std::string name_;
    std::optional<std::string> dataHome_;
};

} // namespace window_script
