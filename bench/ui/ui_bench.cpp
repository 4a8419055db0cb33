// The UI toolkit's frame costs on an editor-sized scene at 1280 x 720: a full frame at 1x and
// 2x, and the frame after a poll that moves only the meter and the playhead.
//
//   build-bench/bench/orvek_ui_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

#include "editor/widgets/orvek_meter.h"
#include "editor/widgets/palette.h"
#include "editor/widgets/pelmar_button_style.h"
#include "editor/widgets/pelmar_icon.h"
#include "editor/widgets/pelmar_knob.h"
#include "editor/widgets/pelmar_panel.h"
#include "editor/widgets/pelmar_tab.h"
#include "platform/ui/controls.h"
#include "platform/ui/host.h"
#include "frames.h"

using namespace orvek::ui;

namespace {

// Times three kinds of frame on a synthetic editor window, each at scale 1 and 2. Every benchmark
// makes its own Fixture, whose host calls editor on the fixture's scene to get a node tree, and
// then hands that host to one of the loops in frames.h. The tree is put together from fixed
// content, except for the meter in tabs and the playhead column in stepGrid, which come from the
// scene.
struct Scene {
  int level = 0;
  int playhead = -1;
};

// header picks from this table with i % 10, so it must keep at least ten entries.
const char* kSymbols[] = {"play.fill", "stop.fill", "square.and.pencil", "chevron.left", "chevron.right", "folder",
                          "square.and.arrow.down", "arrow.uturn.backward", "arrow.uturn.forward", "link"};

Node header() {
  std::vector<Node> icons;
  // The indices fix the mix of looks: the multiples of 7 (six of the 40) are active, the multiples
  // of 3 are pink, and 0 and 21 are both.
  for (int i = 0; i < 40; ++i) {
    bool active = i % 7 == 0;
    icons.push_back(PelmarIcon{kSymbols[i % 10], "Icon " + std::to_string(i), active,
                               i % 3 == 0 ? OrvekPalette::accentPink : OrvekPalette::accentOrange, active, 26, 30, [] {}});
  }
  return HStack({Symbol("bolt.fill").font(Font::system(24, FontWeight::semibold)).foreground(OrvekPalette::accentOrange)
                     .shadow(OrvekPalette::accentOrange.opacity(0.7), 8),
                 VStack({Text("ORVEK").font(Font::system(16, FontWeight::heavy).tracked(3.8)),
                         Text("DRUM MACHINE").font(Font::system(8, FontWeight::medium)).foreground(OrvekPalette::textSecondary)},
                        1, HAlign::leading),
                 Spacer(0), HStack(std::move(icons), 3)},
                9)
      .padding(EdgeInsets{10, 18, 10, 18})
      .frame(FlexFrame{.maxWidth = kInfinity, .minHeight = 58})
      .background(Fill(Paint::linear({OrvekPalette::panel.opacity(0.6), OrvekPalette::background}, UnitPoint::top(), UnitPoint::bottom())));
}

Node tabs(const Scene& s) {
  std::vector<Node> row;
  const char* titles[] = {"Sequencer", "Kit", "Mixer", "FX", "Patterns"};
  for (int i = 0; i < 5; ++i) row.push_back(PelmarTab{titles[i], i == 0, OrvekPalette::accentOrange, [] {}});
  row.push_back(Spacer(0));
  row.push_back(Node(OrvekMeter{s.level}).padding(EdgeInsets{0, 0, 0, 13}));
  return HStack(std::move(row), 7).padding(EdgeInsets{0, 8, 0, 0}).frame(std::nullopt, 38).background(Fill(OrvekPalette::well));
}

Node stepGrid(const Scene& s) {
  std::vector<Node> rows;
  // 17 lanes of 16 steps make 272 cells, each with a gradient fill and a stroked border.
  for (int lane = 0; lane < 17; ++lane) {
    std::vector<Node> cells;
    cells.push_back(Text("Lane " + std::to_string(lane + 1)).font(Font::system(10, FontWeight::medium)).frame(80, std::nullopt, Alignment::leading()));
    for (int step = 0; step < 16; ++step) {
      // A fixed pattern, the same in every run: each lane lights every fifth step, shifted by one
      // from the lane above. Lane 0 lights 0, 5, 10 and 15; lane 1 lights 1, 6 and 11, as 7 + 3 *
      // 1 = 10.
      bool on = (lane * 7 + step * 3) % 5 == 0;
      // The scene's starting playhead of -1 matches no step, so no column is lit until the first
      // poll. A later move changes two columns, the one left and the one entered.
      bool head = step == s.playhead;
      Color c = on ? laneColor(lane).opacity(head ? 1 : 0.8) : OrvekPalette::controlBase.opacity(head ? 1 : 0.7);
      cells.push_back(Fill(Paint::linear({c, c.opacity(0.6)}, UnitPoint::top(), UnitPoint::bottom()), Shape::roundedRectangle(4))
                          .overlay(StrokeBorder(Shape::roundedRectangle(4), head ? OrvekPalette::textPrimary.opacity(0.5) : OrvekPalette::hairline))
                          .frame(FlexFrame{.maxWidth = kInfinity})
                          .frame(std::nullopt, 22));
    }
    rows.push_back(HStack(std::move(cells), 3));
  }
  return VStack(std::move(rows), 3).padding(9).modifier(PelmarPanel{});
}

Node knobs() {
  std::vector<Node> row;
  for (int i = 0; i < 10; ++i)
    row.push_back(PelmarKnob{"Knob " + std::to_string(i), std::to_string(i * 10) + "%", i / 10.0, {0, 1}, 0.5,
                             laneColor(i), 34, false, [](double) {}});
  return HStack(std::move(row), 12).padding(10).modifier(PelmarPanel{});
}

Node inspector() {
  std::vector<Node> lines;
  for (int i = 0; i < 12; ++i)
    lines.push_back(HStack({Text("Parameter " + std::to_string(i)).font(Font::system(11)), Spacer(0),
                            Text(std::to_string(i * 3) + " dB").font(Font::system(9, FontWeight::medium, FontDesign::monospaced))
                                .foreground(OrvekPalette::textSecondary)}));
  return VStack(std::move(lines), 6).padding(10).frame(260, std::nullopt).modifier(PelmarPanel{});
}

Node editor(const Scene& s) {
  return VStack({header(), tabs(s),
                 HStack({stepGrid(s), inspector()}, 8, VAlign::top).padding(EdgeInsets{14, 8, 0, 8}),
                 knobs().padding(EdgeInsets::horizontal(8)), Spacer(0)},
                0)
      .foreground(OrvekPalette::textPrimary)
      .font(Font::system(12, FontWeight::medium))
      .tint(OrvekPalette::accentOrange);
}

struct Fixture {
  // Must stay declared before host, whose callback reads it through this: it is then built first
  // and destroyed last. For the same reason a Fixture must not be copied or moved, since the
  // callback would still point at the old object.
  Scene scene;
  orvek::ui::Host host{SizeReader([this](Size) { return editor(scene); }), {1280, 720}};
  Fixture() {
    host.setBackground(OrvekPalette::background);
    // Comes before fullFrames reads its starting build count, so a build made here is not in the
    // builds counter.
    host.update();
  }
};

void BM_FullFrame(benchmark::State& state) {
  Fixture f;
  ui_bench::fullFrames(state, f.host, double(state.range(0)));
}

void BM_RebuiltFrame(benchmark::State& state) {
  Fixture f;
  ui_bench::rebuiltFrames(state, f.host, double(state.range(0)));
}

// The meter's level and the playhead's step move; the scene's one view reads both.
void BM_PollFrame(benchmark::State& state) {
  // The callback runs inside the timed loop, so the two assignments and the invalidation are part
  // of the measured time.
  Fixture f;
  ui_bench::pollFrames(state, f.host, double(state.range(0)), [&](int tick) {
    // Level runs 0 to 18 and playhead 0 to 15. As 19 and 16 share no factor, a pair returns only
    // after 304 polls; poll 20 gives level 1 and playhead 4.
    f.scene.level = tick % 19;
    f.scene.playhead = tick % 16;
    // Scene holds plain integers that notify nobody, so the host has to be told that the tree is
    // out of date.
    f.host.invalidate();
  });
}

}  // namespace

// The argument is the drawing scale: 2 gives a 2560 x 1440 surface, four times the pixels of 1.
BENCHMARK(BM_FullFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuiltFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
