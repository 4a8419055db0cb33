// A change builds again only the views that show what changed: a painted step a few bodies,
// not the editor. What it leaves on screen and in the accessibility tree is what a whole build
// gives, so no view misses a change it shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/panels/orvek_timing_controls.h"
#include "editor/whole_build_check.h"
#include "shell_test_support.h"

using namespace orvek::ui;
using namespace shell_testing;

namespace {

using Section = OrvekView::Section;

class NarrowRebuildTest : public ShellTest {
protected:
    void expectAsAWholeBuild(const std::string& what) {
        whole_build_check::expectAsAWholeBuild<OrvekView>(*host, what);
    }

    Point centre(std::int64_t lane, std::int64_t step) {
        return host->find("step-" + std::to_string(lane) + "-" + std::to_string(step + 1)).frame().center();
    }

    // A stroke along a lane's cells from step `from` to `to` (counting from 0), one frame a step.
    void paint(std::int64_t lane, std::int64_t from, std::int64_t to) {
        host->pointerDown(centre(lane, from));
        host->update();
        for (std::int64_t s = from + 1; s <= to; ++s) {
            host->pointerMove(centre(lane, s));
            host->update();
        }
        host->pointerUp(centre(lane, to));
        host->update();
    }

    // View bodies the change builds.
    unsigned bodiesBuiltBy(const std::function<void()>& change) {
        const unsigned before = host->viewBodyCount();
        change();
        host->update();
        return host->viewBodyCount() - before;
    }
};

TEST_F(NarrowRebuildTest, PaintingAStepBuildsOnlyWhatShowsIt) {
    build(true);
    controls->clearPattern(); // which gives Undo an entry
    paint(0, 0, 1);           // the first stroke selects its lane
    ASSERT_EQ(controls->undo.get().size(), 2u);
    // Each step: its cell, the cell that held the edit mark, its velocity bar and their title.
    constexpr unsigned few = 6;
    EXPECT_LE(bodiesBuiltBy([&] { host->pointerDown(centre(0, 4)); }), few);
    for (std::int64_t s = 5; s < 9; ++s) {
        EXPECT_LE(bodiesBuiltBy([&] { host->pointerMove(centre(0, s)); }), few) << "step " << s;
    }
    EXPECT_LE(bodiesBuiltBy([&] { host->pointerUp(centre(0, 8)); }), few);
    EXPECT_EQ(host->find("step-0-7").value(), "On");
    EXPECT_EQ(controls->undo.get().size(), 3u);

    // A stroke in another lane selects it: what shows the lane builds again, not the editor.
    const unsigned whole = bodiesBuiltBy([&] { host->invalidate(); });
    const unsigned laneChange = bodiesBuiltBy([&] { host->pointerDown(centre(1, 3)); });
    EXPECT_EQ(state().lane.get(), 1);
    EXPECT_LT(laneChange * 2, whole) << laneChange << " of " << whole << " view bodies";
    host->pointerUp(centre(1, 3));
    expectAsAWholeBuild("a stroke in another lane");

    // A step written under the playhead lights its lane's pad too; the step is not the edit's.
    controls->playhead = 11;
    host->update();
    EXPECT_LE(bodiesBuiltBy([&] { controls->writeSteps(11, 11, 1, 2); }), few);
    expectAsAWholeBuild("a step written under the playhead");
}

TEST_F(NarrowRebuildTest, EveryViewFollowsTheChangesItShows) {
    struct Change {
        const char* what;
        const char* needs; // an element the change acts on, where it is not shown everywhere
        std::function<void()> apply;
    };
    const std::vector<Change> changes{
        {"a stroke painted", "orvek-sequencer", [&] { paint(1, 2, 5); }},
        {"a stroke through painted steps", "orvek-sequencer", [&] { paint(1, 4, 7); }},
        {"a step written under the playhead", nullptr,
         [&] {
             controls->playhead = 9;
             controls->writeSteps(9, 9, 2, 3);
         }},
        {"the playhead moves on", nullptr, [&] { controls->playhead = 10; }},
        {"a velocity bar tapped", "orvek-sequencer", [&] { host->find("Velocity, step 3").tap(); }},
        {"a lane muted", nullptr, [&] { controls->toggleMute(1); }},
        {"a lane soloed", nullptr, [&] { controls->toggleSolo(2); }},
        {"the length", nullptr, [&] { controls->setPatternLength(32); }},
        {"the next page", "orvek-sequencer", [&] { host->find("Next steps").tap(); }},
        {"the slot", nullptr, [&] { controls->selectSlot(1); }},
        {"a stroke in the other slot", "orvek-sequencer", [&] { paint(0, 0, 2); }},
        {"back to the first slot", nullptr, [&] { controls->selectSlot(0); }},
        {"a sound edited in the inspector", "Tune", [&] { host->find("Tune").increment(); }},
        {"a voice's gain elsewhere", nullptr, [&] { controls->setVoiceParameter(6, 3, -6); }},
        {"a macro", nullptr, [&] { controls->setMacro(0, 0.8); }},
        {"an effect", nullptr, [&] { controls->setEffect(1, 0.4); }},
        {"the swing", nullptr, [&] { OrvekTimingControls::setSwing(*controls, 61); }},
        {"undo", nullptr, [&] { controls->undoEdit(); }},
        {"undo again", nullptr, [&] { controls->undoEdit(); }},
        {"redo", nullptr, [&] { controls->redoEdit(); }},
        {"the kit", nullptr, [&] { controls->setKit(2); }},
        {"the tempo", nullptr, [&] { controls->setTempo(133); }},
        {"the selected lane", nullptr, [&] { state().lane = 5; }},
        {"a groove", nullptr, [&] { controls->loadFactoryGroove(1); }},
        {"an idea", nullptr, [&] { controls->applyIdea(OrvekControls::Idea::fill); }},
        {"a library pattern", nullptr, [&] { controls->loadLibraryPattern(7, true); }},
        {"cleared", nullptr, [&] { controls->clearPattern(); }},
        {"copied", nullptr, [&] { controls->copyPattern(3); }},
    };
    struct Layout {
        bool hosted;
        Size size;
    };
    for (const Layout layout : {Layout{true, {1280, 720}}, Layout{false, {600, 900}}}) {
        for (Section section : {Section::sequencer, Section::kit, Section::mixer, Section::fx, Section::patterns}) {
            build(layout.hosted, layout.size);
            state().section = section;
            state().patternSection = OrvekView::PatternSection::slots;
            host->update();
            for (const Change& change : changes) {
                if (change.needs && !host->exists(change.needs)) continue;
                change.apply();
                host->update();
                expectAsAWholeBuild(std::string(change.what) + " in " + OrvekView::rawValue(section) +
                                    (layout.hosted ? ", hosted" : ", standalone"));
                if (HasFatalFailure()) return;
            }
        }
    }
}

} // namespace
