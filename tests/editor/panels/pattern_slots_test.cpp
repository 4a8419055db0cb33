/*
 * Tests the list of four pattern slots, where one button opens a slot in the sequencer and another
 * copies the current pattern into it. Taps are checked against the controller's document, the look
 * of the slot buttons and a counter for the request to show the sequencer. That counter separates
 * the two actions: opening raises it and copying must not.
 */
#include <gtest/gtest.h>

#include "editor/panels/orvek_pattern_slots.h"
#include "panel_test_support.h"

using namespace panels_testing;

namespace {

class PatternSlotsTest : public PanelTest {
protected:
    void SetUp() override {
        show(Node(OrvekPatternSlots{controls, [this] { ++sequencerShown; }}), {700, 360});
    }
    // Whether a slot button is drawn in the selected look (the tint at 0.17 behind its label).
    bool drawnSelected(const std::string& slot) {
        // Matches the colour exactly, opacity included, so other fills in the button do not count.
        for (const auto& r : host->find(slot).drawings(DrawRecord::Op::fill))
            if (r.paint.color == OrvekPalette::accentOrange.opacity(0.17)) return true;
        return false;
    }
    int sequencerShown = 0;
};

} // namespace

TEST_F(PatternSlotsTest, EveryRowButTheCurrentOneOffersACopy) {
    EXPECT_TRUE(host->exists("PATTERNS"));
    EXPECT_TRUE(drawnSelected("Pattern A"));
    for (const char* other : {"Pattern B", "Pattern C", "Pattern D"}) EXPECT_FALSE(drawnSelected(other)) << other;
    EXPECT_EQ(host->findAll("Copy current here").size(), 3u);
    EXPECT_EQ(host->findAll("16 steps").size(), 4u);
}

TEST_F(PatternSlotsTest, CopyingIntoSlotCSelectsItAndStaysInPatterns) {
    controls->writeSteps(0, 3, 2, 0);
    // Together with the steps above, this makes pattern A differ from the 16-step pattern in C, so
    // the copy is visible.
    controls->setPatternLength(32);
    // The rows of B, C and D offer a copy, in slot order: the second one is C's.
    host->findAll("Copy current here")[1].tap();
    EXPECT_EQ(controls->document->slot, 2);
    EXPECT_EQ(controls->document->patterns[2], controls->document->patterns[0]);
    EXPECT_EQ(sequencerShown, 0);
    EXPECT_TRUE(drawnSelected("Pattern C"));
    EXPECT_FALSE(drawnSelected("Pattern A"));
    // Still three, because the row of A now offers a copy and the row of C no longer does.
    EXPECT_EQ(host->findAll("Copy current here").size(), 3u);
    EXPECT_EQ(host->findAll("32 steps").size(), 2u);
    controls->undoEdit();
    // One undo restores the overwritten pattern in C.
    EXPECT_EQ(controls->document->patterns[2].length, 16);
}

TEST_F(PatternSlotsTest, SlotButtonsOpenTheSequencerAlsoForTheCurrentSlot) {
    host->find("Pattern A").tap();
    // The current slot does not change here, yet the request is still sent.
    EXPECT_EQ(sequencerShown, 1);
    EXPECT_EQ(controls->document->slot, 0);
    host->find("Pattern D").tap();
    EXPECT_EQ(sequencerShown, 2);
    EXPECT_EQ(controls->document->slot, 3);
    EXPECT_TRUE(drawnSelected("Pattern D"));
}

TEST_F(PatternSlotsTest, Snapshot) { snapshot("pattern_slots"); }
