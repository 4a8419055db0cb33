/*
 * Drives pattern editing through OrvekControls and checks three results: the document, the words
 * the engine holds, and the undo list. Painting with writeSteps changes document and engine but
 * records nothing; a stroke becomes undoable when recordGridEdit is given the grid from before it.
 * Pattern operations and armed hits record their own entry, while tempo, kit and slot settings
 * record none. Some tests plant foreign words straight into the engine to see which rows are sent,
 * and so skip the usual document comparison. Starting playback or a preview goes through the run
 * loop, so loop.settle() has to come before its effects are checked.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "editing_fixture.h"

namespace {

using editing::EditingTest;
using editing::PublicationCount;
using editing::word;

using PatternEditingTest = EditingTest;

// The engine word of a lane's page in the selected slot.
std::uint32_t engineWord(OrvekEngine* e, int page, int lane) {
    const OrvekWorkspace w = orvek_workspace(e);
    // Valid for lanes 0 to 16 only; lane 17 would read lane 0 of the next page, as sample lanes
    // are not in these rows.
    return w.patterns[w.slot].rows[page * 17 + lane];
}

// --- Painting ---

TEST_F(PatternEditingTest, WriteStepsSendsOnlyTheTouchedPageWords) {
    const auto controls = make();
    controls->setPatternLength(64);
    // Planted after the length change, so that nothing sent by that call can overwrite it. The
    // document does not know these words, which is why their survival proves that no send took
    // place.
    orvek_set_page_track(e, 3, 3, 0xABCD); // the engine's own word, outside the stroke
    orvek_set_page_track(e, 0, 4, 0x1234); // another lane
    const PublicationCount documents(controls->document);

    // Steps 0 to 40 fill pages 0 and 1 and reach step 8 of page 2, since 40 = 2 * 16 + 8. Page 2
    // therefore holds nine set steps, and the stroke over three pages is still published once.
    controls->writeSteps(0, 40, 1, 3);
    EXPECT_EQ(documents.count, 1);
    const OrvekGrid& grid = controls->currentGrid();
    for (int step = 0; step < 64; ++step) {
        EXPECT_EQ(grid.level(3, step), step <= 40 ? 1u : 0u) << "step " << step;
    }
    EXPECT_EQ(engineWord(e, 0, 3), word("1111111111111111"));
    EXPECT_EQ(engineWord(e, 1, 3), word("1111111111111111"));
    EXPECT_EQ(engineWord(e, 2, 3), word("111111111"));
    EXPECT_EQ(engineWord(e, 3, 3), 0xABCDu) << "page 3 was not sent";
    EXPECT_EQ(engineWord(e, 0, 4), 0x1234u) << "other lanes were not sent";
}

TEST_F(PatternEditingTest, PaintingTheLevelsALaneHoldsChangesNothing) {
    const auto controls = make();
    controls->writeSteps(0, 3, 2, 5);
    // The document's word for this lane has 2222 in its first four steps, a low byte of 0xAA, so a
    // send could not leave 0x77 in place.
    orvek_set_page_track(e, 0, 5, 0x77); // would be overwritten by any send of lane 5
    const PublicationCount documents(controls->document);
    controls->writeSteps(1, 2, 2, 5);
    // Erasing steps that are already off is a no-op too, not only repainting a set level.
    controls->writeSteps(8, 15, 0, 5);
    EXPECT_EQ(documents.count, 0);
    EXPECT_EQ(engineWord(e, 0, 5), 0x77u);
}

TEST_F(PatternEditingTest, WriteStepsIgnoresArgumentsOutsideTheGrid) {
    const auto controls = make();
    const OrvekDocument before = controls->document.get();
    const struct {
        std::int64_t from, to;
        std::uint32_t value;
        std::int64_t lane;
    } cases[] = {{-1, 2, 1, 0}, {3, 2, 1, 0}, {0, 64, 1, 0}, {0, 2, 4, 0}, {0, 2, 1, -1}, {0, 2, 1, 25}};
    for (const auto& c : cases) {
        controls->writeSteps(c.from, c.to, c.value, c.lane);
    }
    EXPECT_EQ(controls->document.get(), before);
    expectEngineAgrees(*controls);
}

// The workspace comparison cannot see sample rows, so this test listens instead: a pad that plays,
// or stays silent, shows which rows the engine has.
TEST_F(PatternEditingTest, SampleLaneStepsReachTheEnginesSampleRows) {
    const auto controls = make();
    std::vector<float> audio(4800, 0.5f);
    OrvekSampleAsset* asset = orvek_sample_asset_create(audio.data(), audio.data(), 4800, 48000);
    OrvekSamplePad pads[8]{};
    pads[2].asset = asset;
    pads[2].token = 1;
    ASSERT_TRUE(orvek_sample_bank(e, pads));
    // Removes the starting pattern, so the sample step written next is the only step in the grid.
    controls->clearPattern();

    // Lane 19 is pad index 2 (19 - 17), which is bit 2 in the mask of playing pads, 0b100.
    controls->writeSteps(0, 0, 1, 19); // pad 3
    ASSERT_TRUE(controls->currentGrid().sampleRows.has_value());
    EXPECT_EQ((*controls->currentGrid().sampleRows)[2], 1u);
    orvek_set_playing(e, 1);
    render(512);
    EXPECT_EQ(orvek_sample_playing_pads(e), 0b100u) << "the step plays the pad";

    controls->writeSteps(0, 0, 0, 19);
    EXPECT_FALSE(controls->currentGrid().sampleRows.has_value()) << "the last sample step removes the rows";
    orvek_set_playing(e, 0);
    // The pad is stopped and a second of audio rendered first, so a voice left from the first run
    // cannot be taken for a new trigger.
    orvek_sample_stop(e);
    render(48000);
    orvek_set_playing(e, 1);
    render(512);
    EXPECT_EQ(orvek_sample_playing_pads(e), 0u) << "the cleared rows reached the engine";
    orvek_set_playing(e, 0);
    // The empty bank replaces the one that names the asset, and a block is rendered, before the
    // asset is destroyed. The temporary vector lives until the call returns.
    orvek_sample_bank(e, std::vector<OrvekSamplePad>(8).data());
    render(64);
    orvek_sample_asset_destroy(asset);
}

TEST_F(PatternEditingTest, AStrokeIsOneUndoStepAndAStrokeThatEndsWhereItBeganIsNone) {
    const auto controls = make();
    // A copy of the grid from before the stroke; recordGridEdit compares the current grid with it
    // and keeps it as the undo state.
    const OrvekGrid before = controls->currentGrid();
    controls->writeSteps(0, 0, 1, 9);
    controls->writeSteps(1, 4, 3, 9);
    controls->writeSteps(5, 5, 2, 9);
    // The three writes recorded nothing, so this call makes the only entry. Painting leaves tempo
    // and style alone, so both sides of the entry hold equal values for them.
    controls->recordGridEdit(before, controls->document->slot);
    ASSERT_EQ(controls->undo->size(), 1u);
    const auto& edit = controls->undo->back();
    EXPECT_EQ(edit.slot, 0);
    EXPECT_EQ(edit.before, before);
    EXPECT_EQ(edit.after, controls->currentGrid());
    EXPECT_EQ(edit.tempoBefore, controls->document->tempo);
    EXPECT_EQ(edit.tempoAfter, controls->document->tempo);
    EXPECT_EQ(edit.styleBefore, OrvekControls::PatternStyle{});
    EXPECT_EQ(edit.styleAfter, OrvekControls::PatternStyle{});

    const OrvekGrid start = controls->currentGrid();
    // The lane is erased and then repainted to the same levels, 1 at step 0, 3 at steps 1 to 4 and
    // 2 at step 5. Only the two ends of a stroke count, not the changes between them.
    controls->writeSteps(0, 5, 0, 9);
    controls->writeSteps(0, 0, 1, 9);
    controls->writeSteps(1, 4, 3, 9);
    controls->writeSteps(5, 5, 2, 9);
    const PublicationCount undos(controls->undo);
    controls->recordGridEdit(start, 0);
    EXPECT_EQ(undos.count, 0);
    EXPECT_EQ(controls->undo->size(), 1u);
}

// --- Settings that are not undoable ---

TEST_F(PatternEditingTest, SettingsClampOrIgnoreAndReachTheEngine) {
    // Tempo is clamped to 40 to 240, while a kit outside 0 to 2 or a slot outside 0 to 3 is
    // ignored and leaves the old value.
    const auto controls = make();
    controls->setTempo(300);
    EXPECT_EQ(controls->document->tempo, 240);
    controls->setTempo(10);
    EXPECT_EQ(controls->document->tempo, 40);
    controls->setTempo(133);
    controls->setKit(2);
    controls->selectSlot(3);
    EXPECT_EQ(controls->document->tempo, 133);
    EXPECT_EQ(controls->document->kit, 2);
    EXPECT_EQ(controls->document->slot, 3);
    expectEngineAgrees(*controls);
    EXPECT_TRUE(controls->undo->empty());

    // Counting starts once the values are in place, so setting a value again must not publish any
    // more than an invalid one does.
    const PublicationCount documents(controls->document);
    controls->setTempo(133);
    controls->setKit(2);
    controls->setKit(3);
    controls->setKit(-1);
    controls->selectSlot(3);
    controls->selectSlot(4);
    controls->selectSlot(-1);
    controls->setFollowsHost(true); // standalone
    EXPECT_EQ(documents.count, 0);
    expectEngineAgrees(*controls);
}

TEST_F(PatternEditingTest, AKitChangeSwapsTheEnginesKit) {
    const auto controls = make();
    const std::string kick = controls->laneName(0);
    controls->setKit(1);
    EXPECT_EQ(orvek_workspace(e).current.kit, 1u);
    EXPECT_NE(controls->laneName(0), kick);
}

// Starting needs the loop to settle, but following the host has to stop playback within the call,
// so there is no settle before that check.
TEST_F(PatternEditingTest, HostFollowStopsAndReachesTheEngine) {
    const auto controls = make(true);
    controls->play();
    loop.settle();
    ASSERT_TRUE(controls->playing.get());
    controls->setFollowsHost(true);
    EXPECT_FALSE(controls->playing.get());
    EXPECT_TRUE(controls->document->followsHost);
    EXPECT_EQ(orvek_workspace(e).current.followsHost, 1u);
    controls->setFollowsHost(false);
    EXPECT_EQ(orvek_workspace(e).current.followsHost, 0u);
}

// --- Undoable pattern operations ---

TEST_F(PatternEditingTest, PatternLengthKeepsLaterStepsAndUndoBringsThemBack) {
    const auto controls = make();
    controls->setPatternLength(64);
    // Step 50 is step 2 of page 3, which lies outside the pattern once the length is 16.
    controls->writeSteps(50, 50, 2, 1);
    const OrvekGrid long_ = controls->currentGrid();
    const auto entries = controls->undo->size();
    // If 48 were accepted, going back to 64 would be a change as well, and the list would grow by
    // two.
    controls->setPatternLength(48);
    controls->setPatternLength(64);
    EXPECT_EQ(controls->undo->size(), entries) << "48 and the current length record nothing";

    controls->setPatternLength(16);
    EXPECT_EQ(controls->currentGrid().length, 16);
    EXPECT_EQ(controls->currentGrid().rows, long_.rows) << "later pages are kept";
    EXPECT_EQ(orvek_workspace(e).patterns[0].length, 16u);
    controls->undoEdit();
    EXPECT_EQ(controls->currentGrid(), long_);
    expectEngineAgrees(*controls);
}

TEST_F(PatternEditingTest, ClearPatternEmptiesRowsAndSampleRows) {
    const auto controls = make();
    controls->writeSteps(3, 3, 1, 22);
    controls->clearPattern();
    // The absent sample rows are part of the comparison: a cleared grid has none at all, rather
    // than 32 zero words.
    EXPECT_EQ(controls->currentGrid(), (OrvekGrid{std::vector<std::uint32_t>(68, 0), 16, std::nullopt}));
    expectEngineAgrees(*controls);
    const auto entries = controls->undo->size();
    controls->clearPattern();
    EXPECT_EQ(controls->undo->size(), entries) << "an empty grid records nothing";
}

TEST_F(PatternEditingTest, CopyPatternFillsAndSelectsTheTarget) {
    const auto controls = make();
    controls->writeSteps(0, 3, 2, 6);
    // Lane 18 is a sample lane, so the comparison of whole grids below also shows that sample rows
    // are copied.
    controls->writeSteps(2, 2, 1, 18);
    const OrvekGrid source = controls->currentGrid();
    controls->copyPattern(2);
    EXPECT_EQ(controls->document->slot, 2);
    EXPECT_EQ(controls->document->patterns[2], source);
    ASSERT_FALSE(controls->undo->empty());
    // The entry names the slot that was overwritten, not the source, since that is the one undo
    // has to restore.
    EXPECT_EQ(controls->undo->back().slot, 2);
    expectEngineAgrees(*controls);

    controls->selectSlot(0);
    const auto entries = controls->undo->size();
    // Copying still selects the target when there is nothing to write, so the slot moves from 0 to
    // 2 without an entry.
    controls->copyPattern(2); // the same grid is there already
    EXPECT_EQ(controls->undo->size(), entries);
    EXPECT_EQ(controls->document->slot, 2);
    controls->copyPattern(2);
    controls->copyPattern(4);
    controls->copyPattern(-1);
    EXPECT_EQ(controls->document->slot, 2);
    EXPECT_EQ(controls->undo->size(), entries);
}

// --- Overdub and lane preview ---

TEST_F(PatternEditingTest, ArmedHitsWriteAnOnStepAtThePlayheadAsOneEdit) {
    const auto controls = make();
    controls->clearPattern();
    controls->writeSteps(5, 5, 2, 4); // an accent, replaced by the hit
    controls->toggleRecording();
    loop.settle();
    EXPECT_TRUE(controls->recording.get());
    EXPECT_TRUE(controls->playing.get()) << "arming plays";
    const auto entries = controls->undo->size();
    // The playhead is set by hand after playback has settled, so both hits land on step 5 whatever
    // was rendered. Each hit is an entry of its own, and one undo takes back just the last.
    controls->playhead = 5;
    controls->hitLane(4);
    controls->hitLane(7);
    loop.settle();
    EXPECT_EQ(controls->currentGrid().level(4, 5), 1u);
    EXPECT_EQ(controls->currentGrid().level(7, 5), 1u);
    EXPECT_EQ(controls->undo->size(), entries + 2);
    expectEngineAgrees(*controls);
    controls->undoEdit();
    EXPECT_EQ(controls->currentGrid().level(7, 5), 0u);

    controls->toggleRecording();
    EXPECT_FALSE(controls->recording.get());
    EXPECT_TRUE(controls->playing.get()) << "disarming keeps playing";
}

TEST_F(PatternEditingTest, HitsOutsideAnArmedPlayingPatternOnlyPreview) {
    const struct {
        const char* name;
        bool armed;
        std::int64_t playhead;
    } cases[] = {{"stopped", false, 3}, {"no playhead", true, -1}, {"beyond the length", true, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto controls = make();
        controls->clearPattern();
        // Set directly, because toggleRecording would also start playback. With a length of 16 the
        // playhead is valid from 0 to 15, so -1 and 16 both miss.
        controls->recording = c.armed;
        controls->playhead = c.playhead;
        const OrvekDocument before = controls->document.get();
        const auto entries = controls->undo->size();
        // The counter belongs to the fixture and runs on through the cases, so each case checks
        // the difference.
        const int starts = startCalls;
        controls->hitLane(0);
        loop.settle();
        EXPECT_EQ(controls->document.get(), before);
        EXPECT_EQ(controls->undo->size(), entries);
        EXPECT_EQ(startCalls, starts + 1) << "the preview awaits the audio";
        EXPECT_GT(render(2400), 0.01f) << "the kick sounds";
        // The cases share one engine; a second of audio lets this kick die away so that it cannot
        // pass the next case's peak check.
        render(48000);
    }
}

TEST_F(PatternEditingTest, ArmingWhileFollowingTheHostDoesNotPlay) {
    const auto controls = make(true);
    controls->setFollowsHost(true);
    controls->toggleRecording();
    loop.settle();
    EXPECT_TRUE(controls->recording.get());
    EXPECT_FALSE(controls->playing.get());
    EXPECT_EQ(startCalls, 0);
}

} // namespace
