/*
 * Paints rows with pointer presses, moves and releases, and checks the levels left behind and the
 * number of undo entries. The press fixes one level for the whole stroke, from the chosen mode and
 * the level already in that cell, and the moves then spread it. A stroke adds its undo entry when
 * it closes: on release, on another action, on a slot change or when the view goes away. The
 * pattern and the undo list are emptied before each test, so levels and counts start from nothing.
 */
#include <gtest/gtest.h>

#include "sequencer_fixture.h"

using namespace orvek::ui;
using namespace sequencer_testing;

namespace {

class OrvekSequencerStroke : public SequencerTest {
protected:
    void SetUp() override {
        controls->setPatternLength(32);
        controls->clearPattern(); // the default project comes with a groove
        // Emptied last, so that nothing recorded by the two calls above is counted as a stroke.
        controls->undo = {};
    }
    // Levels of lane 3 on the first page, in the document; the engine must agree.
    std::string lane3() {
        // A mismatch fails the test here, but the document's levels are still returned and the
        // caller's own check runs too.
        EXPECT_EQ(engineLevels(3, 0, 16), levels(3, 0, 16));
        return levels(3, 0, 16);
    }
    void chooseMode(const std::string& title) { host->find(title).tap(); }
};

TEST_F(OrvekSequencerStroke, ADragIsOneStrokeOfOneLevel) {
    struct Case {
        const char* name;
        const char* mode;
        std::string before;
        std::vector<std::int64_t> path;
        std::string after;
    };
    // The cells passed on the way don't change the level. In Accent mode "3.1....." starts on a
    // ghost, which is not an accent, so the stroke writes 2 over steps 0 to 2 and gives
    // "222.....". Starting on a 2 in the same mode writes 0 instead.
    const Case cases[] = {
        {"normal from an accent clears", "Velocity", "2123.3..", {0, 1, 2, 3, 4, 5}, "........"},
        {"normal from empty sets 1, also over ghosts", "Velocity", ".3.2....", {0, 1, 2, 3}, "1111...."},
        {"accent from an accent clears", "Accent", "221.....", {0, 1, 2}, "........"},
        {"accent from a ghost sets accents", "Accent", "3.1.....", {0, 1, 2}, "222....."},
        {"ghost from empty, leftwards", "Ghost", "........", {5, 4, 3}, "...333.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The controller outlives each case, so its grid and undo list are emptied again. The mode
        // is chosen after show(), because that builds a new view.
        controls->clearPattern();
        controls->undo = {};
        show(900, false);
        write(3, c.before);
        chooseMode(c.mode);
        stroke(3, c.path);
        EXPECT_EQ(lane3().substr(0, 8), c.after);
        EXPECT_EQ(undoCount(), 1u) << "one undo entry per stroke";
        controls->undoEdit();
        EXPECT_EQ(levels(3, 0, 8), c.before) << "undo restores the levels before the stroke";
    }
}

TEST_F(OrvekSequencerStroke, AFastDragFillsEveryStepBetween) {
    show(900, false);
    stroke(3, {2, 9, 5});
    EXPECT_EQ(lane3(), "..11111111......") << "2 to 9 in one move, then back to 5 keeps 5 to 9";
    EXPECT_EQ(undoCount(), 1u);
    EXPECT_EQ(lane, 3);
    // The stroke ended at index 5, which the editor counts as step 6.
    EXPECT_TRUE(host->exists("STEP 6")) << "the step painted last";
}

TEST_F(OrvekSequencerStroke, ADragBeyondTheRowPaintsItsEnds) {
    controls->setPatternLength(64);
    controls->undo = {};
    show(900, false);
    host->find("Next steps").tap(); // steps 17 to 32
    // Read after the page turn, because cells 16 to 31 don't exist on the first page.
    const double left = cell(3, 16).frame().x, right = cell(3, 31).frame().maxX();
    // A position far left of the row counts as the page's first step, 16. From 20 back to 16 that
    // makes five steps; on the right, 28 to 31 makes four.
    strokeAt(3, 20, {cell(3, 20).frame().midX(), left - 300});
    EXPECT_EQ(levels(3, 16, 16), "11111...........");
    strokeAt(3, 28, {cell(3, 28).frame().midX(), right + 300});
    EXPECT_EQ(levels(3, 16, 16), "11111.......1111");
    EXPECT_EQ(levels(3, 0, 16), "................") << "never past the page shown";
    EXPECT_EQ(undoCount(), 2u);
}

TEST_F(OrvekSequencerStroke, GapsBetweenCellsBelongToTheRow) {
    show(900, false);
    // Half of the 3-wide gap. The press there goes to the step on its left, index 3.
    const double gapX = cell(3, 3).frame().maxX() + 1.5; // in the gap after step 4
    strokeAt(3, 3, {gapX});
    EXPECT_EQ(lane3(), "...1............");
}

TEST_F(OrvekSequencerStroke, PressingAnotherLaneSelectsIt) {
    show(900, true);
    stroke(6, {0});
    EXPECT_EQ(lane, 6);
    EXPECT_TRUE(host->find(controls->laneName(6)).hasTrait(Trait::selected));
    // Tapping a label selects the lane without painting, so the undo count stays at 1.
    host->find(controls->laneName(2)).tap();
    EXPECT_EQ(lane, 2);
    EXPECT_EQ(undoCount(), 1u);
}

TEST_F(OrvekSequencerStroke, AStrokeOnASampleLaneReachesItsRows) {
    show(900, true, 40, {17, 18, 19, 20, 21, 22, 23, 24});
    stroke(19, {0, 3});
    // Read from the document alone: engineLevels moves on 17 rows for every 16 steps, so for lane
    // 19 it would read lane 2 of the following sixteen.
    EXPECT_EQ(levels(19, 0, 6), "1111..");
    ASSERT_TRUE(controls->currentGrid().sampleRows.has_value());
    EXPECT_EQ(undoCount(), 1u);
    EXPECT_EQ(lane, 19);
}

TEST_F(OrvekSequencerStroke, AccessibilityActivationIsOneUndoEntryEach) {
    show(900, false);
    cell(3, 4).activate();
    cell(3, 5).activate();
    EXPECT_EQ(lane3(), "....11..........");
    EXPECT_EQ(undoCount(), 2u);
    // Activating a step that is on clears it, as a press there would.
    cell(3, 4).activate();
    EXPECT_EQ(lane3(), ".....1..........");
    EXPECT_EQ(undoCount(), 3u);
}

TEST_F(OrvekSequencerStroke, VelocityTapCycles) {
    // There is no host yet; write() allows for that and changes the controller alone.
    write(3, ".123");
    show(900, false);
    chooseMode("Ghost");
    for (int s = 0; s < 4; ++s) host->find("Velocity, step " + std::to_string(s + 1)).tap();
    EXPECT_EQ(lane3().substr(0, 4), "3231") << "empty takes the mode's level; then 1, 2, 3, 1";
    EXPECT_EQ(undoCount(), 4u) << "one undo entry per tap";
    EXPECT_TRUE(host->exists("STEP 4"));

    chooseMode("Velocity");
    host->find("Velocity, step 6").tap();
    EXPECT_EQ(levels(3, 5, 1), "1");
    const Element bar = host->find("Velocity, step 6");
    EXPECT_EQ(bar.hint(), "Cycles normal, accented, and ghost velocity.");
}

TEST_F(OrvekSequencerStroke, VelocityBarsShowTheSelectedLane) {
    write(3, "1230");
    show(900, false);
    // Bar heights for levels 1, 2, 3 and 0, in that order. An empty step keeps a bar of height 1
    // in a fainter colour, within the same 32-high track.
    const double heights[] = {21, 29, 11, 1};
    for (int s = 0; s < 4; ++s) {
        const auto fills = host->find("Velocity, step " + std::to_string(s + 1)).drawings(DrawRecord::Op::fill);
        ASSERT_EQ(fills.size(), 2u);
        EXPECT_NEAR(fills[1].bounds.height, heights[s], 1e-6) << s;
        EXPECT_NEAR(fills[0].bounds.height, 32, 1e-6);
        EXPECT_NEAR(fills[1].bounds.maxY(), fills[0].bounds.maxY(), 1e-6) << "at the bottom";
        EXPECT_EQ(fills[1].paint.color, laneColor(3).opacity(s == 3 ? 0.2 : 0.67));
    }
}

TEST_F(OrvekSequencerStroke, OtherActionsCommitTheOpenStroke) {
    show(900, false);
    // The events are sent one by one here, because strokeAt() would release the pointer and close
    // the stroke.
    const Rect start = cell(3, 0).frame();
    host->pointerDown(start.center());
    host->pointerMove({cell(3, 2).frame().midX(), start.midY()});
    EXPECT_EQ(undoCount(), 0u) << "still painting";
    // A mode tab chosen by accessibility while the pointer still holds the row.
    host->find("Accent").activate();
    EXPECT_EQ(undoCount(), 1u);
    host->pointerUp({cell(3, 2).frame().midX(), start.midY()});
    EXPECT_EQ(undoCount(), 1u) << "the release has nothing left to commit";
    EXPECT_EQ(lane3(), "111.............");
}

TEST_F(OrvekSequencerStroke, AStrokeOpenWhenTheViewLeavesKeepsItsUndoEntry) {
    show(900, false);
    const Rect start = cell(3, 0).frame();
    host->pointerDown(start.center());
    host->pointerMove({cell(3, 3).frame().midX(), start.midY()});
    host->setRoot(Empty());
    host->update();
    EXPECT_EQ(levels(3, 0, 5), "1111.");
    EXPECT_EQ(undoCount(), 1u);
    // The controller outlives the view, so the stroke can still be undone, and as a whole.
    controls->undoEdit();
    EXPECT_EQ(levels(3, 0, 5), ".....");
}

// A slot changed under a running drag (another view, a host) ends the stroke in its own slot.
TEST_F(OrvekSequencerStroke, ASlotChangeDuringADragStartsANewStroke) {
    show(900, false);
    const double y = cell(3, 0).frame().midY();
    host->pointerDown({cell(3, 0).frame().midX(), y});
    host->pointerMove({cell(3, 2).frame().midX(), y});
    controls->selectSlot(1);
    // The last position in slot A was index 2. A stroke carried over into slot B would fill index
    // 3 as well; a new one starts at index 4.
    host->pointerMove({cell(3, 4).frame().midX(), y});
    host->pointerUp({cell(3, 4).frame().midX(), y});
    EXPECT_EQ(levels(3, 0, 6), "....1.") << "slot B: only the position after the change";
    ASSERT_EQ(undoCount(), 2u);
    EXPECT_EQ(controls->undo.get()[0].slot, 0);
    EXPECT_EQ(controls->undo.get()[1].slot, 1);
    controls->selectSlot(0);
    EXPECT_EQ(levels(3, 0, 6), "111...");
}

} // namespace
