// The real editor, hosted, at 1280 x 720, at 1x and 2x: a full frame drawn again as after the
// window was uncovered; built, laid out and drawn again as after a change every view reads; and
// the frame after a poll that moves only the playhead and the meter; and the frame after a
// stroke painted one more step through the sequencer's cells.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "controller/controls.h"
#include "editor/shell/orvek_view.h"
#include "editor/widgets/palette.h"
#include "orvek.h"
#include "platform/runtime/task.h"
#include "platform/ui/host.h"

#include "frames.h"

using namespace orvek::ui;

namespace {

platform::runtime::Task<void> started() { co_return; }

struct Editor {
    std::shared_ptr<OrvekEngineHandle> engine = std::make_shared<OrvekEngineHandle>(orvek_create());
    std::shared_ptr<OrvekControls> controls =
        std::make_shared<OrvekControls>(engine, true, OrvekSampleAssetStore{"/nonexistent"}, [] { return started(); });
    Host host{Node(OrvekView(controls)), {1280, 720}};
    Editor() {
        host.setBackground(OrvekPalette::background);
        host.update();
    }
};

void BM_OrvekViewFullFrame(benchmark::State& state) {
    Editor e;
    ui_bench::fullFrames(state, e.host, double(state.range(0)));
}

void BM_OrvekViewRebuiltFrame(benchmark::State& state) {
    Editor e;
    ui_bench::rebuiltFrames(state, e.host, double(state.range(0)));
}

// The controller publishes a new playhead and meter level, as its poll does.
void BM_OrvekViewPollFrame(benchmark::State& state) {
    Editor e;
    ui_bench::pollFrames(state, e.host, double(state.range(0)), [&](int tick) {
        e.controls->playhead = tick % 16;
        e.controls->level = tick % 19;
    });
}

// A stroke through the sequencer's cells, one step a frame: the press on a lane's first step,
// then a move to each next step; at the row's end the release, and a new stroke on the next lane.
void BM_OrvekViewPaintFrame(benchmark::State& state) {
    Editor e;
    constexpr int kLanes = 4, kSteps = 16;
    std::vector<Point> centres;
    for (int l = 0; l < kLanes; ++l)
        for (int s = 0; s < kSteps; ++s) {
            const Element cell = e.host.find("step-" + std::to_string(l) + "-" + std::to_string(s + 1));
            if (!cell.exists()) {
                state.SkipWithError("the sequencer's cells are not shown");
                return;
            }
            const Rect r = cell.frame();
            centres.push_back({r.midX(), r.midY()});
        }
    ui_bench::pollFrames(state, e.host, double(state.range(0)), [&](int tick) {
        const int at = (tick - 1) % int(centres.size());
        if (at % kSteps != 0) {
            e.host.pointerMove(centres[std::size_t(at)]);
            return;
        }
        if (tick > 1) e.host.pointerUp(centres[std::size_t((at + int(centres.size()) - 1) % int(centres.size()))]);
        e.host.pointerDown(centres[std::size_t(at)]);
    });
}

} // namespace

BENCHMARK(BM_OrvekViewFullFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrvekViewRebuiltFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrvekViewPollFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrvekViewPaintFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
