// The real editor, hosted, at 1280 x 720, at 1x and 2x: a full frame drawn again as after the
// window was uncovered; built, laid out and drawn again as after a change every view reads; and
// the frame after a poll that moves only the playhead and the meter.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <memory>

#include "controller/controls.h"
#include "editor/shell/orvek_view.h"
#include "editor/widgets/palette.h"
#include "orvek.h"
#include "platform/runtime/task.h"
#include "platform/ui/host.h"

using namespace orvek::ui;

namespace {

platform::runtime::Task<void> started() { co_return; }

struct EditorFrame {
    std::shared_ptr<OrvekEngineHandle> engine = std::make_shared<OrvekEngineHandle>(orvek_create());
    std::shared_ptr<OrvekControls> controls =
        std::make_shared<OrvekControls>(engine, true, OrvekSampleAssetStore{"/nonexistent"}, [] { return started(); });
    Host host{Node(OrvekView(controls)), {1280, 720}};
    cairo_surface_t* surface;
    cairo_t* cr;

    explicit EditorFrame(double scale)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(1280 * scale), int(720 * scale))),
          cr(cairo_create(surface)) {
        host.setBackground(OrvekPalette::background);
        host.update();
    }
    ~EditorFrame() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

void BM_OrvekViewFullFrame(benchmark::State& state) {
    const double scale = double(state.range(0));
    EditorFrame f(scale);
    const unsigned builds = f.host.buildCount();
    for (auto _ : state) {
        f.host.render(f.cr, scale);
        cairo_surface_flush(f.surface);
    }
    state.counters["builds"] = double(f.host.buildCount() - builds) / double(state.iterations());
}

void BM_OrvekViewRebuiltFrame(benchmark::State& state) {
    const double scale = double(state.range(0));
    EditorFrame f(scale);
    for (auto _ : state) {
        f.host.invalidate();
        f.host.render(f.cr, scale);
        cairo_surface_flush(f.surface);
    }
}

void BM_OrvekViewPollFrame(benchmark::State& state) {
    const double scale = double(state.range(0));
    EditorFrame f(scale);
    f.host.render(f.cr, scale);
    std::int64_t tick = 0;
    double area = 0;
    for (auto _ : state) {
        ++tick;
        f.controls->playhead = tick % 16;
        f.controls->level = tick % 19;
        for (const Rect& r : f.host.renderChanges(f.cr, scale)) area += r.width * r.height;
        cairo_surface_flush(f.surface);
    }
    state.counters["redrawn_share"] = area / double(state.iterations()) / (1280.0 * 720.0);
}

} // namespace

BENCHMARK(BM_OrvekViewFullFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrvekViewRebuiltFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrvekViewPollFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
