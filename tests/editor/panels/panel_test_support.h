#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controller/controls.h"
#include "editor/widgets/palette.h"
#include "orvek.h"
#include "platform/runtime/runtime.h"
#include "platform/ui/host.h"
#include "platform/ui/ui_test_support.h"

namespace panels_testing {

using namespace orvek::ui;

inline platform::runtime::Task<void> noStart() { co_return; }

// A host for one panel in the editor's colours and type, laid out once.
inline std::unique_ptr<Host> panelHost(Node panel, Size size) {
    auto host = std::make_unique<Host>(std::move(panel), size);
    host->setBackground(OrvekPalette::background);
    Environment env;
    env.foreground = OrvekPalette::textPrimary;
    env.font = Font::system(12, FontWeight::medium);
    env.tint = OrvekPalette::accentOrange;
    host->setEnvironment(env);
    host->update();
    return host;
}

// A standalone controller on a prepared engine, and a host for one panel.
class PanelTest : public ::testing::Test {
protected:
    PanelTest() {
        orvek_prepare(handle->pointer, 48000);
        controls = std::make_shared<OrvekControls>(
            handle, false, OrvekSampleAssetStore{std::filesystem::temp_directory_path() / "orvek-panels-test"},
            [] { return noStart(); });
        documentChanges = std::make_shared<int>(0);
        auto counter = documentChanges;
        subscription = controls->document.observe([counter](const OrvekDocument&) { ++*counter; });
    }

    void show(Node panel, Size size) { host = panelHost(std::move(panel), size); }

    void snapshot(const std::string& name) {
        EXPECT_TRUE(host->writePNG(orvek::ui::testing::outputPath(name + ".png")));
    }

    const OrvekSound& sound() const { return controls->document->sound; }
    OrvekMix engineMix() { return orvek_workspace(handle->pointer).mix; }
    // Sets the sound without the panel, as another part of the editor would.
    void setSound(const std::function<void(OrvekSound&)>& change) {
        controls->document.modify([&](OrvekDocument& d) { change(d.sound); });
    }

    platform::runtime::TestRunLoop loop;
    std::shared_ptr<OrvekEngineHandle> handle = std::make_shared<OrvekEngineHandle>(orvek_create());
    std::shared_ptr<OrvekControls> controls;
    std::shared_ptr<int> documentChanges;
    platform::runtime::Subscription subscription;
    std::unique_ptr<Host> host;
};

} // namespace panels_testing

namespace panels_testing {

// The centre of a knob's dial relative to the knob element's frame: the centre of the dial's
// filled body, the only fill a dial draws.
inline Point dialCentre(const Element& knob) {
    for (const auto& r : knob.drawings(DrawRecord::Op::fill)) {
        if (r.path.shape().kind == ShapeInfo::Kind::circle) {
            const Rect b = r.path.shape().rect;
            return {b.x + b.width / 2 - knob.frame().x, b.y + b.height / 2 - knob.frame().y};
        }
    }
    ADD_FAILURE() << "no dial in " << knob.label();
    return {};
}

// Drags a knob's dial by a translation.
inline void turn(const Element& knob, Point translation) { knob.drag(translation, 3, dialCentre(knob)); }

// The vertical segments of a stroked waveform as (x, top, bottom): one for each move and line.
struct Segment {
    double x, top, bottom;
};
inline std::vector<Segment> segments(const DrawRecord& stroke) {
    std::vector<Segment> out;
    const auto& e = stroke.path.elements();
    for (std::size_t i = 0; i + 1 < e.size(); i += 2) out.push_back({e[i].p.x, e[i].p.y, e[i + 1].p.y});
    return out;
}

} // namespace panels_testing
