// The frames the UI benchmarks measure, of a host at 1280 x 720 drawn at a scale: the whole
// window drawn again (as after it was uncovered), built, laid out and drawn (as after a change
// every view reads), and a 24 Hz poll that draws only what changed into the frame before.
#pragma once

#include <benchmark/benchmark.h>

#include <cairo.h>

#include "platform/ui/host.h"
#include "support/heap_counter.h"

namespace ui_bench {

struct Surface {
  cairo_surface_t* surface;
  cairo_t* cr;
  explicit Surface(double scale)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(1280 * scale), int(720 * scale))),
        cr(cairo_create(surface)) {}
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
};

inline void fullFrames(benchmark::State& state, orvek::ui::Host& host, double scale) {
  Surface s(scale);
  const unsigned builds = host.buildCount();
  for (auto _ : state) {
    host.render(s.cr, scale);
    cairo_surface_flush(s.surface);
  }
  state.counters["builds"] = double(host.buildCount() - builds) / double(state.iterations());
}

inline void rebuiltFrames(benchmark::State& state, orvek::ui::Host& host, double scale) {
  Surface s(scale);
  for (auto _ : state) {
    host.invalidate();
    host.render(s.cr, scale);
    cairo_surface_flush(s.surface);
  }
}

// `tick(n)` changes what the n-th poll changes. Counts per frame the share of the window drawn
// again, the heap's allocations (`tick` included) and the view bodies run, in the steady state:
// after two seconds' worth of polls have filled the storage the frames reuse.
template <class Tick>
void pollFrames(benchmark::State& state, orvek::ui::Host& host, double scale, Tick tick) {
  using orvek_test::HeapCounter;
  Surface s(scale);
  host.render(s.cr, scale);
  int n = 0;
  for (constexpr int kWarmUp = 48; n < kWarmUp;) {
    tick(++n);
    host.renderChanges(s.cr, scale);
  }
  double area = 0;
  HeapCounter::reset();
  const unsigned bodies = host.viewBodyCount();
  for (auto _ : state) {
    HeapCounter::Scope counting;
    tick(++n);
    for (const orvek::ui::Rect& r : host.renderChanges(s.cr, scale)) area += r.width * r.height;
    cairo_surface_flush(s.surface);
  }
  state.counters["redrawn_share"] = area / double(state.iterations()) / (1280.0 * 720.0);
  state.counters["allocations"] = double(HeapCounter::allocations()) / double(state.iterations());
  state.counters["view_bodies"] = double(host.viewBodyCount() - bodies) / double(state.iterations());
}

}  // namespace ui_bench
