/*
 * Gives the bank view's tests ready-made pad states and a host that records what the view reports.
 * BankViewTest::show wraps the states in a view built by reportingView, whose callbacks append
 * lines to a Reports object shared with the fixture. A test shows some states, sends input through
 * the host and compares the recorded lines in order. Since reports outlive each rebuild of the
 * view, lines gather across several show calls until they are cleared.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../panels/panel_test_support.h"
#include "controller/sample_pad_state.h"
#include "editor/samples/orvek_sample_pad_view.h"

namespace samples_testing {

using namespace orvek::ui;
using Source = OrvekSamplePadState::Source;
using Mode = OrvekSamplePadState::Mode;
using Edit = OrvekSamplePadEdit;

// A loaded pad of `frames` frames at 48 kHz.
inline OrvekSamplePadState readyPad(std::string name, std::int64_t frames = 48000) {
    // Duration follows from the frame count: 48000 frames give 1 second and 24000 give 0.5. The
    // identity is the same for every pad made here, so a test about a changed sample must set
    // another one.
    OrvekSamplePadState state;
    state.source = Source::ready(std::move(name));
    state.assetIdentity = std::string(64, 'a');
    state.frameCount = frames;
    state.duration = static_cast<double>(frames) / 48000;
    state.peaks = std::vector<OrvekSamplePadState::Peak>(64, OrvekSamplePadState::Peak{-0.5f, 0.5f});
    return state;
}

// Everything but the source keeps its default, so even a ready source passed here comes without
// frames, peaks or an asset identity.
inline OrvekSamplePadState withSource(Source source) {
    OrvekSamplePadState state;
    state.source = std::move(source);
    return state;
}

// What the bank view reported, one line per callback ("select 2", "gate 0 down", "edit 1 ...").
// The edits alone, as sent.
struct Reports {
    std::vector<std::string> lines;
    std::vector<Edit> edits;
    void clear() {
        lines.clear();
        edits.clear();
    }
};

// Which edit, with its payload, as a line.
inline std::string describe(const Edit& edit) {
    // The line starts with the case's tag number. Numbers go through std::to_string, so a double
    // of 0.5 reads "0.500000" and a test must expect six decimals.
    return std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            std::string payload;
            // Modes print their raw value. Bools need a branch of their own, or they would print
            // as 1 and 0.
            if constexpr (std::is_same_v<T, Mode>) payload = std::string(OrvekSamplePadState::rawValue(value));
            else if constexpr (std::is_same_v<T, bool>) payload = value ? "on" : "off";
            else payload = std::to_string(value);
            return std::to_string(edit.tag()) + " " + payload;
        },
        edit.value);
}

// A bank view over the given states whose callbacks write into `reports`.
inline OrvekSamplePadView reportingView(std::vector<OrvekSamplePadState> pads, std::int64_t selected,
                                        std::shared_ptr<Reports> reports) {
    // The callbacks hold the shared pointer by value, so they stay valid after this function
    // returns and for as long as the view keeps them.
    auto say = [reports](std::string line) { reports->lines.push_back(std::move(line)); };
    auto padAction = [say](std::string what) {
        return [say, what](std::int64_t pad) { say(what + " " + std::to_string(pad)); };
    };
    return OrvekSamplePadView{std::move(pads),
                              selected,
                              padAction("select"),
                              padAction("trigger"),
                              padAction("stop"),
                              padAction("import"),
                              [say](std::int64_t pad, bool down) {
                                  say("gate " + std::to_string(pad) + (down ? " down" : " up"));
                              },
                              [say, reports](std::int64_t pad, const Edit& edit) {
                                  // An edit is recorded twice, as a value and as a line, so tests
                                  // can compare either the payload or its order among the other
                                  // reports.
                                  reports->edits.push_back(edit);
                                  say("edit " + std::to_string(pad) + " " + describe(edit));
                              }};
}

// A host for the bank view alone, recording its reports.
class BankViewTest : public ::testing::Test {
public:
    // The size counts only on the first call, which creates the host. Later calls swap the root in
    // the same host, so state the host keeps between builds, such as a held key, is part of the
    // test.
    void show(std::vector<OrvekSamplePadState> pads, std::int64_t selected = 0, Size size = {340, 900}) {
        if (!host) host = panels_testing::panelHost(Node(reportingView(std::move(pads), selected, reports)), size);
        else host->setRoot(Node(reportingView(std::move(pads), selected, reports)));
        host->update();
    }
    // One pad's state in an otherwise empty bank.
    static std::vector<OrvekSamplePadState> bankWith(std::int64_t pad, OrvekSamplePadState state) {
        // The bank has 8 pads, so the index must lie in 0 to 7.
        std::vector<OrvekSamplePadState> pads(8);
        pads[static_cast<std::size_t>(pad)] = std::move(state);
        return pads;
    }
    void snapshot(const std::string& name) { EXPECT_TRUE(host->writePNG(orvek::ui::testing::outputPath(name + ".png"))); }

    std::shared_ptr<Reports> reports = std::make_shared<Reports>();
    std::unique_ptr<Host> host;
};

} // namespace samples_testing
