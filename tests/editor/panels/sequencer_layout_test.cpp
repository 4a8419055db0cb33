/*
 * Checks the sequencer's layout in two stages: first the static functions that turn a width into
 * label size, steps per page, shown page and height, then the drawn panel, whose frames, texts and
 * paints must agree with those numbers. The panel tests use a controller that lives for the whole
 * test, while each show builds a new host, so pattern lengths and slots persist but the view
 * starts afresh. Edits made directly on the controller are followed by a host update before the
 * panel is read. Step indexes in the code count from 0, while labels, identifiers and drawn
 * numbers count from 1.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sequencer_fixture.h"

using namespace orvek::ui;
using namespace sequencer_testing;

namespace {

using Layout = OrvekSequencer::PageLayout;

// With labels, the steps get the width less the label, 16 of padding and a gap of 5: 600 - 112 -
// 21 = 467. The limits fit cells at least 43 wide and 3 apart: 16 * 43 + 15 * 3 = 733 and 8 * 43 +
// 7 * 3 = 365. Below 365 the page has 4 steps.
TEST(OrvekSequencerPaging, LabelWidthAndStepsPerPageFromTheWidth) {
    struct Case {
        double width;
        bool embedded;
        Layout expected;
    };
    const Case cases[] = {
        {600, true, {112, 8}},   // available 467: below 733, at least 365
        {400, true, {100, 4}},   // available 279
        {1000, true, {112, 16}}, // available 867
        {300, false, {0, 16}},   // without labels the page is always 16 steps
        {1600, false, {0, 16}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OrvekSequencer::pageLayout(c.width, c.embedded, 3), c.expected) << c.width << " " << c.embedded;
    }
    EXPECT_TRUE(OrvekSequencer::usesCompactHeader(400, true));
    EXPECT_FALSE(OrvekSequencer::usesCompactHeader(400, false));
    // The limit itself belongs to the regular header; only widths under 500 are compact, and only
    // with embedded labels.
    EXPECT_FALSE(OrvekSequencer::usesCompactHeader(500, true));
}

// The page is clamped to those the pattern has: 32 steps in pages of 8 make pages 0 to 3, so 9
// becomes 3 and -1 becomes 0.
TEST(OrvekSequencerPaging, ShownPageStaysInsideThePattern) {
    EXPECT_EQ(OrvekSequencer::shownPage(3, 64, 16), 3);
    EXPECT_EQ(OrvekSequencer::shownPage(3, 16, 16), 0);
    EXPECT_EQ(OrvekSequencer::shownPage(9, 32, 8), 3);
    EXPECT_EQ(OrvekSequencer::shownPage(-1, 32, 8), 0);
}

// The height counts what the view draws at that width: the page arrows wherever a page is
// shorter than the pattern, and the compact header's two rows.
TEST(OrvekSequencerPaging, PreferredHeightFollowsTheWidth) {
    struct Case {
        bool embedded;
        double width;
        std::int64_t length;
        double expected;
    };
    // 8 lanes of 44 with gaps of 3: 373; padding 16, step numbers 21 (32), velocity section 71.
    const Case cases[] = {
        {true, 1000, 16, 373 + 16 + 36 + 21 + 71 + 3 * 5},          // 16 a page: no arrows
        {true, 1000, 32, 373 + 16 + 36 + 21 + 24 + 71 + 4 * 5},     // arrows
        {true, 600, 16, 373 + 16 + 36 + 21 + 24 + 71 + 4 * 5},      // 8 a page: arrows for 16 steps
        {true, 400, 16, 373 + 16 + 60 + 21 + 24 + 71 + 4 * 5},      // compact header: 28 + 7 + 25
        {false, 400, 16, 373 + 6 + 16 + 45 + 32 + 71 + 3 * 6},      // the rows' well is padded 3
        {false, 1600, 64, 373 + 6 + 16 + 45 + 32 + 24 + 71 + 4 * 6},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(OrvekSequencer::preferredHeight(8, 44, c.embedded, 3, c.length, c.width), c.expected)
            << c.embedded << " " << c.width << " " << c.length;
    }
    // With no lanes the rows add 0. Eight lanes have seven gaps, but a plain count minus one would
    // give -3 here and make the panel too short.
    EXPECT_DOUBLE_EQ(OrvekSequencer::preferredHeight(0, 36, false, 3, 16, 700), 16 + 45 + 32 + 6 + 71 + 3 * 6);
    // The widths where the height may change: the page of 16 and of 8 steps, the compact header.
    const std::vector<double> widths = OrvekSequencer::layoutWidths(true, 3);
    // Each entry is the lowest width of a range, in falling order, and 0 closes the list. Adding
    // label and margins to the step limits gives 733 + 133 = 866 and 365 + 133 = 498. Between 498
    // and 500 the header is already compact while the page still has 8 steps.
    ASSERT_EQ(widths.size(), 4u);
    EXPECT_NEAR(widths[0], 866, 1e-6);
    EXPECT_NEAR(widths[1], 500, 1e-6);
    EXPECT_NEAR(widths[2], 498, 1e-6);
    EXPECT_EQ(widths[3], 0);
    EXPECT_EQ(OrvekSequencer::pageLayout(widths[0], true, 3).stepsPerPage, 16);
    EXPECT_EQ(OrvekSequencer::pageLayout(widths[2], true, 3).stepsPerPage, 8);
    // Without labels neither the page nor the header depends on the width, so a single range from
    // 0 is enough.
    EXPECT_EQ(OrvekSequencer::layoutWidths(false, 3), std::vector<double>{0});
}

// Adds nothing to the fixture; it gives these tests their own suite name.
class OrvekSequencerLayout : public SequencerTest {};

// The wide card of the main view: no labels, the row heights a 720-high window hands it.
TEST_F(OrvekSequencerLayout, WideGridOf16And64Steps) {
    struct Case {
        std::int64_t length;
        double rowHeight; // from the main view's height clamp at 1280 x 720 (H' 415)
    };
    // 209 is the preferred height for eight lanes without the rows themselves: 188 for the other
    // sections and 21 for seven gaps. 64 steps add 30 for the arrows and their gap. Sharing the
    // rest among eight rows gives 25.75 and 22.
    for (const Case c : {Case{16, (415 - 209) * 0.125}, Case{64, (415 - 239) * 0.125}}) {
        controls->setPatternLength(c.length);
        show(700, false, c.rowHeight);
        // Both cases run the same checks, so the trace adds the pattern length to any failure.
        SCOPED_TRACE(c.length);
        EXPECT_TRUE(shows(0, 15));
        EXPECT_FALSE(shows(0, 16)) << "one page of 16 steps";
        EXPECT_FALSE(host->exists(controls->laneName(0))) << "no lane labels without embedded labels";
        EXPECT_FALSE(host->exists("Swing")) << "the timing strip comes with embedded labels only";
        const Rect first = cell(3, 0).frame(), second = cell(3, 1).frame(), last = cell(3, 15).frame();
        EXPECT_NEAR(first.height, c.rowHeight, 1e-6);
        EXPECT_NEAR(second.x - first.x, first.width + 3, 1e-6) << "cells 3 apart";
        EXPECT_NEAR(cell(4, 0).frame().y - first.y, c.rowHeight + 3, 1e-6) << "rows 3 apart";
        // The row fills the card less the padding of 8 and the well's inset of 3.
        EXPECT_NEAR(first.x, 11, 1e-6);
        // Sixteen cells share 700 - 22 - 45 = 633, about 39.6 each. That is under the 43 used with
        // labels, yet the page keeps 16 steps.
        EXPECT_NEAR(last.maxX(), 700 - 11, 1e-6);
        EXPECT_EQ(host->exists("Next steps"), c.length > 16);
        // The slot buttons are 34 wide here but 31 in the header with embedded labels.
        EXPECT_NEAR(host->find("Pattern A").frame().width, 34, 1e-6);
    }
}

// The narrow card: embedded labels and rows of 44; the page follows the width.
TEST_F(OrvekSequencerLayout, NarrowGridOf16And64Steps) {
    controls->setPatternLength(64);
    show(600, true);
    EXPECT_TRUE(shows(3, 7));
    EXPECT_FALSE(shows(3, 8)) << "8 steps per page at 600";
    const Element label = host->find(controls->laneName(0));
    EXPECT_NEAR(label.frame().width, 112, 1e-6);
    // The 5 is the gap between label and cells that the page calculation also subtracts; if the
    // two differ, the cells no longer fit the width.
    EXPECT_NEAR(cell(0, 0).frame().x - label.frame().x, 112 + 5, 1e-6);
    EXPECT_NEAR(cell(0, 0).frame().height, 44, 1e-6);
    EXPECT_NEAR(host->find("Pattern A").frame().width, 31, 1e-6);
    // A new host starts on the first page, so there is nothing before it.
    EXPECT_FALSE(host->find("Previous steps").isEnabled());
    EXPECT_TRUE(host->find("Next steps").isEnabled());
    // The regular header holds the timing strip in its one row.
    EXPECT_NEAR(host->find("Swing").frame().midY(), host->find("Pattern A").frame().midY(), 1);

    controls->setPatternLength(16);
    show(1000, true);
    EXPECT_TRUE(shows(3, 15));
    EXPECT_FALSE(host->exists("Next steps")) << "no navigator when the page holds the pattern";

    show(400, true);
    // At 400 only 4 steps fit, so the pattern of 16 is split into pages again.
    EXPECT_TRUE(shows(3, 3));
    EXPECT_FALSE(shows(3, 4));
    EXPECT_GT(host->find("Swing").frame().y, host->find("Pattern A").frame().maxY()) << "compact header: second row";
    // Together with the line above, this places the strip between the slot buttons and the rows,
    // overlapping neither.
    EXPECT_LT(host->find("Swing").frame().maxY(), cell(0, 0).frame().y);
}

TEST_F(OrvekSequencerLayout, PagesOfALongPattern) {
    controls->setPatternLength(64);
    show(900, false);
    // 64 steps in pages of 16 give four pages, so three taps reach the last one, steps 48 to 63.
    for (int i = 0; i < 3; ++i) host->find("Next steps").tap();
    EXPECT_TRUE(shows(3, 48));
    EXPECT_TRUE(shows(3, 63));
    EXPECT_FALSE(shows(3, 47));
    EXPECT_FALSE(host->find("Next steps").isEnabled()) << "Next is disabled on the last page";
    EXPECT_TRUE(host->find("Previous steps").isEnabled());
    bool found = false;
    for (const DrawRecord& r : host->drawings())
        if (r.op == DrawRecord::Op::text && r.text == "49\u201364 OF 64") found = true;
    EXPECT_TRUE(found) << "navigator text";

    // The step numbers of the page, downbeats bold in the accent colour.
    int numbers = 0;
    for (const DrawRecord& r : host->drawings())
        if (r.op == DrawRecord::Op::text && (r.text == "49" || r.text == "50")) {
            ++numbers;
            EXPECT_EQ(r.paint.color, r.text == "49" ? OrvekPalette::accentOrange : OrvekPalette::textTertiary);
            EXPECT_EQ(r.font.weight, r.text == "49" ? FontWeight::bold : FontWeight::medium);
        }
    // Without this count the loop would pass even if neither number was drawn. It also shows that
    // each is drawn once.
    EXPECT_EQ(numbers, 2);

    host->find("Previous steps").tap();
    EXPECT_TRUE(shows(3, 32));
}

TEST_F(OrvekSequencerLayout, ShorteningThePatternReturnsToTheFirstPage) {
    controls->setPatternLength(64);
    show(900, false);
    for (int i = 0; i < 3; ++i) host->find("Next steps").tap();
    // Opens the step editor on index 49, which lies on the page just reached and is shown as 50.
    cell(3, 49).activate(); // edit step 50
    EXPECT_TRUE(host->exists("STEP 50"));
    host->find("16 steps").tap();
    EXPECT_EQ(controls->currentGrid().length, 16);
    host->update();
    EXPECT_TRUE(shows(3, 0));
    // At 16 steps page 0 is shown even if page 3 is still stored, because the shown page is
    // clamped. Growing the pattern again would bring a stored page 3 back into view.
    controls->setPatternLength(64);
    host->update();
    EXPECT_TRUE(shows(3, 0)) << "the stored page went back to 0, not only the page shown";
    // Step 50 is among the cells again after these taps, so a missing editor cannot be due to the
    // page shown.
    for (int i = 0; i < 3; ++i) host->find("Next steps").tap();
    EXPECT_FALSE(host->exists("STEP 50")) << "the edit step was cleared";
}

TEST_F(OrvekSequencerLayout, SlotChangedElsewhereReturnsToTheFirstPage) {
    controls->selectSlot(1);
    // Both slots get 64 steps so that the second page exists in either. The return to page 0 must
    // then come from the slot change and not from clamping.
    controls->setPatternLength(64);
    controls->selectSlot(0);
    controls->setPatternLength(64);
    show(900, false);
    host->find("Next steps").tap();
    EXPECT_TRUE(shows(3, 16));
    controls->selectSlot(1);
    host->update();
    EXPECT_TRUE(shows(3, 0));
}

TEST_F(OrvekSequencerLayout, HeaderSlotsLengthsAndActions) {
    show(900, false);
    write(3, "1.2.");
    EXPECT_TRUE(host->find("Pattern A").hasTrait(Trait::selected));
    EXPECT_FALSE(host->find("Pattern B").hasTrait(Trait::selected));
    EXPECT_TRUE(host->find("16 steps").hasTrait(Trait::selected));

    host->find("Pattern actions").tap();
    // The current slot A is left out of the copy targets, and "-" stands for the separator.
    EXPECT_EQ(host->top().menuItems(),
              (std::vector<std::string>{"Clear pattern", "-", "Copy to pattern B", "Copy to pattern C", "Copy to pattern D"}));
    host->top().choose("Copy to pattern C");
    host->update();
    // Copying also moves to the target slot, so the levels read next are those of slot C.
    EXPECT_EQ(controls->document.get().slot, 2);
    EXPECT_EQ(levels(3, 0, 4), "1.2.");
    EXPECT_TRUE(host->find("Pattern C").hasTrait(Trait::selected));

    host->find("Pattern actions").tap();
    host->top().choose("Clear pattern");
    EXPECT_EQ(levels(3, 0, 4), "....");
    // The levels written at the start leave no undo entry, and neither does the copy add a second
    // one for changing the slot.
    EXPECT_EQ(undoCount(), 2u) << "copy and clear";

    host->find("Pattern B").tap();
    EXPECT_EQ(controls->document.get().slot, 1);
    host->find("32 steps").tap();
    // The length belongs to the current slot, here B, which was selected just before.
    EXPECT_EQ(controls->currentGrid().length, 32);
    EXPECT_TRUE(host->find("32 steps").hasTrait(Trait::selected));
}

// Cells: their accessibility, the four levels, the playhead, the edit step and muting.
TEST_F(OrvekSequencerLayout, CellsShowLevelsPlayheadAndMute) {
    show(900, false);
    // Lane 3 carries all the levels and stays neither muted nor soloed, while lanes 4 and 5 each
    // show one of those states.
    write(3, "1231");
    write(5, "1");
    write(4, "1");
    controls->toggleMute(5);
    controls->toggleSolo(4);
    host->update();

    const Element first = cell(3, 0);
    EXPECT_EQ(first.identifier(), "step-3-1");
    EXPECT_EQ(first.label(), controls->laneName(3) + " step 1");
    EXPECT_TRUE(first.hasTrait(Trait::button));
    const char* values[] = {"On", "Accented", "Ghost", "On"};
    for (int s = 0; s < 4; ++s) EXPECT_EQ(cell(3, s).value(), values[s]);
    EXPECT_EQ(cell(3, 4).value(), "Off");

    // The cell's body is its first fill and is painted with a gradient, so the checks read the
    // gradient's first stop.
    auto fill = [&](std::int64_t l, std::int64_t s) { return cell(l, s).drawings(DrawRecord::Op::fill).front(); };
    const Color c = laneColor(3);
    EXPECT_EQ(fill(3, 1).paint.stops.front().color, c);
    ASSERT_TRUE(fill(3, 1).shadow.has_value()) << "an accent glows";
    EXPECT_EQ(fill(3, 1).shadow->color, c.opacity(0.31));
    EXPECT_EQ(fill(3, 2).paint.stops.front().color, c.opacity(0.42));
    EXPECT_EQ(fill(3, 4).paint.stops.front().color, OrvekPalette::controlBase);
    // Of two empty cells, index 4 has the full base colour and index 5 a slightly fainter one,
    // which sets the beats apart.
    EXPECT_EQ(fill(3, 5).paint.stops.front().color, OrvekPalette::controlBase.opacity(0.87));
    EXPECT_NEAR(fill(5, 0).opacity, 0.43, 1e-9) << "a muted lane is dimmed";
    EXPECT_NEAR(fill(4, 0).opacity, 1, 1e-9) << "a soloed lane is not";

    controls->playhead = 2;
    // Index 1 is counted from 0 here, so this is the cell labelled step 2.
    cell(6, 1).activate(); // lane 6 selected, edit step 1
    host->update();
    // Takes the last stroke, since that is the one painted on top when a cell has several.
    const auto outline = [&](std::int64_t l, std::int64_t s) { return cell(l, s).drawings(DrawRecord::Op::stroke).back(); };
    EXPECT_EQ(outline(3, 2).paint.color, OrvekPalette::textPrimary.opacity(0.76));
    EXPECT_DOUBLE_EQ(outline(3, 2).stroke.lineWidth, 1.2);
    EXPECT_EQ(outline(6, 1).paint.color, OrvekPalette::accentOrange);
    // Index 1 is the edit step, but of lane 6, so lane 3 keeps the plain thin outline.
    EXPECT_EQ(outline(3, 1).paint.color, OrvekPalette::hairline.opacity(0.64)) << "the edit step is outlined in its lane only";
    EXPECT_DOUBLE_EQ(outline(3, 1).stroke.lineWidth, 0.6);
    bool playheadNumber = false;
    for (const DrawRecord& r : host->drawings())
        if (r.op == DrawRecord::Op::text && r.text == "3") playheadNumber = r.paint.color == OrvekPalette::accentOrange;
    EXPECT_TRUE(playheadNumber) << "the playhead's step number is accented";
}

} // namespace
