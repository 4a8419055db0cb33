/*
 * Builds the editor view around a real engine for shell tests. The constructor prepares the engine
 * once at 48000, then a test calls build(), which wires controls, view and host together and runs
 * the first update. Repeated builds share that engine and the audioStarts count.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controller/controls.h"
#include "editor/shell/orvek_view.h"
#include "editor/widgets/palette.h"
#include "orvek.h"
#include "platform/runtime/runtime.h"
#include "platform/ui/host.h"

namespace shell_testing {

using namespace orvek::ui;

// The counter is reached through a pointer, so it must outlive the task.
inline platform::runtime::Task<void> countedStart(int* calls) {
    ++*calls;
    co_return;
}

// The main view around a controller in hosted or standalone mode, on a manual run loop.
class ShellTest : public ::testing::Test {
protected:
    ShellTest() { orvek_prepare(handle->pointer, 48000); }

    void build(bool hosted, Size size = {1280, 720}) {
        controls = std::make_shared<OrvekControls>(
            handle, hosted, OrvekSampleAssetStore{std::filesystem::temp_directory_path() / "orvek-shell-test"},
            [this] { return countedStart(&audioStarts); });
        view.emplace(controls);
        host = std::make_unique<Host>(Node(*view), size);
        host->setBackground(OrvekPalette::background);
        host->update();
    }

    // Valid only after build(), since the optional view is empty until then.
    OrvekView::ViewState& state() { return *view->state; }
    OrvekEngine* engine() { return handle->pointer; }

    // The opacity a control was drawn at: that of its first fill.
    double drawnOpacity(const std::string& label) {
        // No fill gives -1, which no real opacity equals.
        auto fills = host->find(label).drawings(DrawRecord::Op::fill);
        return fills.empty() ? -1 : fills.front().opacity;
    }

    // Declared first, so it is destroyed last, after the host, view and controls.
    platform::runtime::TestRunLoop loop;
    std::shared_ptr<OrvekEngineHandle> handle = std::make_shared<OrvekEngineHandle>(orvek_create());
    int audioStarts = 0;
    std::shared_ptr<OrvekControls> controls;
    std::optional<OrvekView> view;
    std::unique_ptr<Host> host;
};

} // namespace shell_testing
