// The editor as an LV2 host shows it, in a real SDL2 window (scripts/test.sh runs this under
// xvfb-run): around the plugin's own engine, closed by the person using it while the sound
// plays on, and opened again on the current project.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "lv2/editor.h"
#include "lv2/plugin.h"
#include "lv2_test_host.h"

namespace {

class EditorWindowTest : public testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == 0) GTEST_SKIP() << "needs an X display (scripts/test.sh runs these under xvfb-run)";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        plugin = orvek::lv2::Plugin::create(48000, host.features());
        ASSERT_TRUE(plugin);
        plugin->connectPort(0, events.data());
        plugin->connectPort(1, left.data());
        plugin->connectPort(2, right.data());
        plugin->activate();
    }

    // The loudest sample of a run with an acid note at its start.
    float playNote() {
        events.clear();
        events.midi(0, 0x91, 45, 110);
        float peak = 0;
        for (int block = 0; block < 8; ++block) {
            plugin->run(512);
            events.clear();
            for (float s : left) peak = std::max(peak, std::fabs(s));
        }
        events.clear();
        events.midi(0, 0x81, 45, 0);
        plugin->run(512);
        return peak;
    }

    orvek_test::HostFeatures host{512};
    orvek_test::EventSequence events{host.urids};
    std::vector<float> left = std::vector<float>(512), right = std::vector<float>(512);
    std::unique_ptr<orvek::lv2::Plugin> plugin;
};

TEST_F(EditorWindowTest, ShowsTheEditorAroundThePluginsEngineAndClosingLeavesTheSoundRunning) {
    orvek::lv2::Editor editor(plugin->unit());
    EXPECT_FALSE(editor.idle()); // not shown yet
    editor.show();
    ASSERT_TRUE(editor.isShown());
    int width = 0, height = 0;
    SDL_GetWindowSize(editor.window()->sdlWindow(), &width, &height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    ASSERT_TRUE(editor.viewController().editor);
    const auto& controls = editor.viewController().editor->controls;
    EXPECT_TRUE(controls->hosted);
    EXPECT_EQ(controls->engine, plugin->unit()->instrument);
    for (int turn = 0; turn < 3; ++turn) EXPECT_TRUE(editor.idle());
    EXPECT_GT(playNote(), 0.05f);

    // The person closes the window: the editor goes, the instrument plays on.
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(editor.window()->sdlWindow());
    SDL_PushEvent(&close);
    EXPECT_FALSE(editor.idle());
    EXPECT_FALSE(editor.isShown());
    EXPECT_FALSE(editor.viewController().editor);
    EXPECT_EQ(plugin->unit()->instrument.use_count(), 1);
    EXPECT_GT(playNote(), 0.05f);

    // The project changes while the window is closed; opening it again shows the change.
    orvek_set_tempo(plugin->unit()->instrument->pointer, 97);
    orvek_set_kit(plugin->unit()->instrument->pointer, 2);
    editor.show();
    ASSERT_TRUE(editor.isShown());
    EXPECT_TRUE(editor.idle());
    EXPECT_EQ(editor.viewController().editor->controls->document->tempo, 97);
    EXPECT_EQ(editor.viewController().editor->controls->document->kit, 2);
    editor.hide();
    EXPECT_FALSE(editor.isShown());
    EXPECT_FALSE(editor.idle());
}

} // namespace
