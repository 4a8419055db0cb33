// The editor's window under a virtual X server (scripts/test.sh runs it under xvfb-run).
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <memory>

#include "controller/controls.h"
#include "editor/shell/orvek_view.h"
#include "host/window/editor_window.h"
#include "orvek.h"
#include "platform/runtime/runtime.h"
#include "window_script.h"

using orvek::ui::Size;
using namespace window_script;

namespace {

// Finishes at once without doing anything. The controls take it as their start callback, so this
// test needs no running audio.
platform::runtime::Task<void> noStart() { co_return; }

class EditorWindow : public WindowTest {
protected:
    EditorWindow() : WindowTest("editor-window") {}
};

// Asked for less, and then resized below it, the window keeps the editor's smallest size.
TEST_F(EditorWindow, NeverShrinksBelowTheEditorsSmallestSize) {
    // Declared first and so destroyed last, after the controls and the host.
    platform::runtime::TestRunLoop loop;
    auto handle = std::make_shared<OrvekEngineHandle>(orvek_create());
    orvek_prepare(handle->pointer, 48000);
    auto controls = std::make_shared<OrvekControls>(handle, true, OrvekSampleAssetStore{folder / "Sample Assets"},
                                                    [] { return noStart(); });
    Host host(OrvekView(controls), {200, 150});
    const Size smallest = OrvekView::minimumSize;
    int frames = 0;
    bool shrunk = false;
    Size seen{};
    // Called once a frame until it returns false, on frame 30. The size is checked from the first
    // frame, which covers the 200 by 150 the window was asked for, and the frames after the resize
    // on frame 5 give the window system time to answer it.
    orvek::host::runEditorWindow(host, "Orvek", {200, 150}, [&](Host& h, Window& window) {
        ++frames;
        if (frames == 5) {
            SDL_SetWindowSize(window.sdlWindow(), 120, 90);
            shrunk = true;
        }
        int w = 0, hgt = 0;
        SDL_GetWindowSize(window.sdlWindow(), &w, &hgt);
        seen = {double(w), double(hgt)};
        EXPECT_GE(w, int(smallest.width));
        EXPECT_GE(hgt, int(smallest.height));
        EXPECT_GE(h.size().width, smallest.width);
        EXPECT_GE(h.size().height, smallest.height);
        return frames < 30;
    });
    EXPECT_TRUE(shrunk);
    // Both requests were below the minimum, so the window has to end exactly on it and not merely
    // above it.
    EXPECT_EQ(seen, smallest);
}

} // namespace
