// A sequencer around a standalone controller on a fresh engine, with helpers that paint strokes
// through the host's pointer input and read step levels as text (. off, 1 on, 2 accent, 3 ghost).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controller/controls.h"
#include "editor/panels/sequencer.h"
#include "editor/widgets/palette.h"
#include "orvek.h"
#include "platform/runtime/runtime.h"
#include "platform/ui/host.h"
#include "platform/ui/ui_test_support.h"

namespace sequencer_testing {

using namespace orvek::ui;

inline platform::runtime::Task<void> noStart() { co_return; }

inline const std::vector<std::int64_t> bankA{0, 1, 2, 3, 4, 5, 6, 7};

class SequencerTest : public ::testing::Test {
protected:
    SequencerTest() {
        orvek_prepare(handle->pointer, 48000);
        controls = std::make_shared<OrvekControls>(
            handle, false, OrvekSampleAssetStore{std::filesystem::temp_directory_path() / "orvek-sequencer-test"},
            [] { return noStart(); });
    }

    void show(double width, bool embeddedLabels, double rowHeight = 44, std::vector<std::int64_t> tracks = bankA,
              double height = 800) {
        Binding<std::int64_t> binding{[this] { return lane; },
                                      [this](std::int64_t l) {
                                          lane = l;
                                          if (host) host->invalidate();
                                      }};
        host = std::make_unique<Host>(
            Node(OrvekSequencer{controls, std::move(tracks), binding, rowHeight, embeddedLabels, 3}),
            Size{width, height});
        host->setBackground(OrvekPalette::background);
        host->update();
    }

    // Step s counts from 0; the identifier from 1.
    Element cell(std::int64_t l, std::int64_t s) {
        return host->find("step-" + std::to_string(l) + "-" + std::to_string(s + 1));
    }
    bool shows(std::int64_t l, std::int64_t s) {
        return host->exists("step-" + std::to_string(l) + "-" + std::to_string(s + 1));
    }

    // One stroke along lane l's row: a press on the first step, one pointer move to each of
    // the others (at their cells' centres, or at an x position), then the release.
    void stroke(std::int64_t l, const std::vector<std::int64_t>& steps) {
        std::vector<double> xs;
        for (std::int64_t s : steps) xs.push_back(cell(l, s).frame().midX());
        strokeAt(l, steps.front(), xs);
    }
    void strokeAt(std::int64_t l, std::int64_t first, const std::vector<double>& xs) {
        const Rect start = cell(l, first).frame();
        host->pointerDown({xs.front(), start.midY()});
        for (std::size_t i = 1; i < xs.size(); ++i) host->pointerMove({xs[i], start.midY() + 7.0 * double(i)});
        host->pointerUp({xs.back(), start.midY()});
        host->update();
    }

    // The levels of lane l from step `from` on, in the document and in the engine.
    std::string levels(std::int64_t l, int from, int count) {
        const OrvekGrid& grid = controls->currentGrid();
        std::string text;
        for (int s = from; s < from + count; ++s) text += symbol(grid.level(int(l), s));
        return text;
    }
    std::string engineLevels(std::int64_t l, int from, int count) {
        const OrvekWorkspace w = orvek_workspace(handle->pointer);
        std::string text;
        for (int s = from; s < from + count; ++s) text += symbol((w.patterns[w.slot].rows[(s / 16) * 17 + l] >> (2 * (s % 16))) & 3);
        return text;
    }
    // Writes levels (as text) into lane l from step 0 on, without an undo entry.
    void write(std::int64_t l, const std::string& text) {
        for (std::size_t s = 0; s < text.size(); ++s) {
            const std::int64_t step = std::int64_t(s);
            controls->writeSteps(step, step, text[s] == '.' ? 0 : std::uint32_t(text[s] - '0'), l);
        }
        if (host) host->update();
    }
    std::size_t undoCount() const { return controls->undo.get().size(); }

    static char symbol(std::uint32_t v) { return v == 0 ? '.' : char('0' + v); }

    platform::runtime::TestRunLoop loop;
    std::shared_ptr<OrvekEngineHandle> handle = std::make_shared<OrvekEngineHandle>(orvek_create());
    std::shared_ptr<OrvekControls> controls;
    std::int64_t lane = 3;
    std::unique_ptr<Host> host;
};

} // namespace sequencer_testing
