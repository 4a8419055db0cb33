/*
 * Drives the controller's undo and redo lists through painted strokes, library loads and tempo,
 * kit and slot changes. An entry carries the grid before and after the edit together with its
 * slot, tempo and style, and undoEdit and redoEdit move entries between the two lists while
 * putting that state back. After many of these steps expectEngineAgrees checks that the engine
 * followed the document. The last test covers a hosted controller, where poll may replace the
 * document and drop both lists.
 */
#include <gtest/gtest.h>

#include <memory>

#include "editing_fixture.h"

namespace {

using editing::EditingTest;
using editing::PublicationCount;

using UndoTest = EditingTest;

// One stroke of one step, recorded as one edit.
void stroke(OrvekControls& controls, std::int64_t step, std::uint32_t value, std::int64_t lane) {
    // Has to be copied before writeSteps, since recordGridEdit is handed the earlier grid and
    // finds the later one in the document.
    const OrvekGrid before = controls.currentGrid();
    controls.writeSteps(step, step, value, lane);
    controls.recordGridEdit(before, controls.document->slot);
}

TEST_F(UndoTest, KeepsThirtyTwoLevelsDroppingTheOldestAndANewEditEmptiesRedo) {
    const auto controls = make();
    controls->clearPattern();
    for (int step = 0; step < 40; ++step) {
        // Paints a fresh cell on each pass: steps 0 to 15 on lane 0 with value 1, 16 to 31 on lane
        // 1 with value 2, 32 to 39 on lane 2 with value 3.
        stroke(*controls, step % 64, 1 + step / 16 % 3, step / 16);
    }
    ASSERT_EQ(controls->undo->size(), 32u);
    // 40 strokes less 32 levels drops steps 0 to 7, so the oldest entry left is step 8. Note that
    // level takes the lane first, while stroke takes the step first.
    EXPECT_EQ(controls->undo->front().after.level(0, 8), 1u) << "the first eight strokes are gone";
    EXPECT_EQ(controls->undo->front().before.level(0, 8), 0u);

    // Two undos give the redo list something for the next stroke to empty; the undo list goes from
    // 32 to 30 and then to 31.
    controls->undoEdit();
    controls->undoEdit();
    EXPECT_EQ(controls->undo->size(), 30u);
    EXPECT_EQ(controls->redo->size(), 2u);
    stroke(*controls, 63, 3, 16);
    EXPECT_EQ(controls->undo->size(), 31u);
    EXPECT_TRUE(controls->redo->empty());

    for (int i = 0; i < 31; ++i) {
        controls->undoEdit();
    }
    EXPECT_TRUE(controls->undo->empty());
    EXPECT_EQ(controls->redo->size(), 31u);
    EXPECT_EQ(controls->currentGrid().level(0, 7), 1u) << "the dropped strokes cannot be undone";
    EXPECT_EQ(controls->currentGrid().level(0, 8), 0u);
    const PublicationCount documents(controls->document);
    controls->undoEdit();
    EXPECT_EQ(documents.count, 0) << "an empty list does nothing";
}

TEST_F(UndoTest, UndoAndRedoSetTheTempoTheEditRecorded) {
    const auto controls = make();
    controls->setTempo(120);
    stroke(*controls, 2, 1, 10);
    const OrvekGrid painted = controls->currentGrid();
    // A tempo change adds no entry of its own, so the undo below still reaches the stroke and
    // returns to its 120.
    controls->setTempo(130);
    controls->undoEdit();
    EXPECT_EQ(controls->currentGrid().level(10, 2), 0u);
    EXPECT_EQ(controls->document->tempo, 120);
    expectEngineAgrees(*controls);
    // Nor does a tempo change empty the redo list; the redo still works and replaces the 90.
    controls->setTempo(90);
    controls->redoEdit();
    EXPECT_EQ(controls->currentGrid(), painted);
    EXPECT_EQ(controls->document->tempo, 120);
    expectEngineAgrees(*controls);
}

// The four slots share one undo list ordered by time, so an undo may jump to a slot other than the
// selected one.
TEST_F(UndoTest, EntriesGoBackToTheirOwnSlotAndSelectIt) {
    const auto controls = make();
    controls->selectSlot(1);
    controls->clearPattern();
    stroke(*controls, 4, 2, 2);
    stroke(*controls, 6, 1, 20); // a sample lane
    const OrvekGrid slotB = controls->currentGrid();
    controls->selectSlot(3);
    stroke(*controls, 0, 3, 5);
    controls->selectSlot(0);
    const OrvekGrid slotA = controls->currentGrid();

    controls->undoEdit(); // the slot D stroke
    EXPECT_EQ(controls->document->slot, 3);
    EXPECT_EQ(controls->currentGrid().level(5, 0), 0u);
    EXPECT_EQ(controls->document->patterns[0], slotA);
    controls->selectSlot(0);
    controls->undoEdit(); // the sample stroke of slot B
    EXPECT_EQ(controls->document->slot, 1);
    // The sample stroke had added the optional sample rows. Undoing it removes them again rather
    // than leaving empty ones, and the earlier stroke on lane 2 stays.
    EXPECT_FALSE(controls->currentGrid().sampleRows.has_value());
    EXPECT_EQ(controls->currentGrid().level(2, 4), 2u);
    expectEngineAgrees(*controls);

    controls->selectSlot(2);
    // Redo takes the entry undone last, the slot B stroke, although the slot D stroke is also
    // waiting.
    controls->redoEdit();
    EXPECT_EQ(controls->document->slot, 1);
    EXPECT_EQ(controls->currentGrid(), slotB);
    expectEngineAgrees(*controls);
}

TEST_F(UndoTest, KitAndSwingComeBackOnlyWithTheEditsThatCarriedThem) {
    const auto controls = make();
    controls->setKit(2);
    stroke(*controls, 1, 1, 1);
    // Differs from the kit in use when the stroke was made, so an undo that restored the kit would
    // show up as 2.
    controls->setKit(0);
    controls->undoEdit();
    EXPECT_EQ(controls->document->kit, 0) << "undoing a stroke never changes the kit";

    OrvekDocument document = controls->document.get();
    document.sound.swing = 66;
    controls->loadDocument(document);
    controls->loadLibraryPattern(13, true); // kit 1, swing 50
    ASSERT_EQ(controls->undo->size(), 1u);
    // Refers to an entry inside the list, so it is read before undoEdit takes that entry out.
    const auto& edit = controls->undo->back();
    EXPECT_EQ(edit.styleBefore, (OrvekControls::PatternStyle{0, 66}));
    EXPECT_EQ(edit.styleAfter, (OrvekControls::PatternStyle{1, 50}));
    EXPECT_EQ(controls->document->kit, 1);
    controls->undoEdit();
    EXPECT_EQ(controls->document->kit, 0);
    EXPECT_EQ(controls->document->sound.swing, 66u);
    expectEngineAgrees(*controls);
    controls->redoEdit();
    EXPECT_EQ(controls->document->kit, 1);
    EXPECT_EQ(controls->document->sound.swing, 50u);
    expectEngineAgrees(*controls);
}

TEST_F(UndoTest, TheListsArePublishedOnlyWhenTheyChange) {
    const auto controls = make();
    // Undo and redo each move one entry and so publish both lists once, while a stroke with
    // nothing to redo publishes the undo list alone.
    const PublicationCount undos(controls->undo);
    const PublicationCount redos(controls->redo);
    stroke(*controls, 0, 3, 0);
    EXPECT_EQ(undos.count, 1);
    EXPECT_EQ(redos.count, 0) << "an empty redo list is not assigned again";
    controls->undoEdit();
    EXPECT_EQ(undos.count, 2);
    EXPECT_EQ(redos.count, 1);
    controls->redoEdit();
    controls->redoEdit(); // nothing left
    EXPECT_EQ(undos.count, 3);
    EXPECT_EQ(redos.count, 2);
}

// A hosted edit that the engine stores as it is survives the poll; a state the host restores
// replaces the document and empties both lists.
TEST_F(UndoTest, HostedPollEmptiesTheListsOnlyWhenItReplacesTheDocument) {
    const auto controls = make(true);
    stroke(*controls, 0, 2, 7);
    stroke(*controls, 1, 2, 7);
    controls->undoEdit();
    // Adds an entry and empties redo: two strokes, less one undone, plus the groove make two.
    controls->loadFactoryGroove(0);
    controls->setTempo(101);
    controls->poll();
    EXPECT_EQ(controls->undo->size(), 2u);
    EXPECT_TRUE(controls->redo->empty());
    controls->undoEdit();
    controls->poll();
    EXPECT_EQ(controls->redo->size(), 1u);

    // Changes the engine's workspace without going through the controller, as a host restoring a
    // saved state would.
    OrvekWorkspace restored = orvek_workspace(e);
    restored.patterns[0].rows[0] = 0x3;
    orvek_restore_workspace(e, &restored);
    controls->poll();
    EXPECT_EQ(controls->document.get(), engineDocument());
    EXPECT_TRUE(controls->undo->empty());
    EXPECT_TRUE(controls->redo->empty());
}

} // namespace
