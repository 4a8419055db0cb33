// The real editor, hosted, at 1280 x 720: a full frame at 1x and 2x, drawn again as after the
// window was uncovered, and built, laid out and drawn again as after a change every view reads.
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
    for (auto _ : state) {
        f.host.render(f.cr, scale);
        cairo_surface_flush(f.surface);
    }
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

} // namespace

BENCHMARK(BM_OrvekViewFullFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrvekViewRebuiltFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
