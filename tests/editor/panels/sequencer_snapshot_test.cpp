#include <gtest/gtest.h>

#include "editor/widgets/pelmar_panel.h"
#include "sequencer_fixture.h"

using namespace orvek::ui;
using namespace sequencer_testing;

namespace {

class OrvekSequencerSnapshot : public SequencerTest {};

// Pictures for a person to judge, in the build's test output: the wide card of a 1280 x 720
// window (16 steps, rows of 25.75) and the narrow card of a 600 x 900 window (64 steps).
TEST_F(OrvekSequencerSnapshot, WideAndNarrowCards) {
    write(0, "2...1...2...1.3.");
    write(2, "....1.......1...");
    write(5, "1.1.1.1.1.1.1.1.");
    controls->toggleMute(6);
    write(6, "..1...1...1...1.");
    controls->playhead = 4;

    struct Case {
        const char* name;
        Size size;
        bool embedded;
        double rowHeight;
        std::int64_t length;
    };
    for (const Case c : {Case{"sequencer-wide-1280x720.png", {652, 415}, false, (415 - 209) * 0.125, 16},
                         Case{"sequencer-narrow-600x900.png", {584, 680}, true, 44, 64}}) {
        controls->setPatternLength(c.length);
        show(c.size.width, c.embedded, c.rowHeight, bankA, c.size.height);
        host->setRoot(Node(OrvekSequencer{controls, bankA, Binding<std::int64_t>::constant(3), c.rowHeight, c.embedded, 3})
                          .modifier(PelmarPanel{})
                          .frame(c.size.width, c.size.height, Alignment::top()));
        cell(3, 2).activate();
        EXPECT_TRUE(host->writePNG(orvek::ui::testing::outputPath(c.name), 1)) << c.name;
    }
}

} // namespace
