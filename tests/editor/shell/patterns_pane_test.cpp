/*
 * Exercises the Patterns section of the hosted view: its sub-tabs, loading from the library, the
 * slot list and the library filter. Each test opens the section through showPatterns, acts by
 * tapping elements or by calling the view and its state, and then checks where the view ended up
 * and what the controller holds. The sub-tab and the filter sit in the view state, so they must
 * survive a trip through another section.
 */
#include <gtest/gtest.h>

#include "shell_test_support.h"

using namespace orvek::ui;
using namespace shell_testing;

namespace {

using Section = OrvekView::Section;
using PatternSection = OrvekView::PatternSection;

class PatternsPaneTest : public ShellTest {
protected:
    void showPatterns(Size size = {1280, 720}) {
        build(true, size);
        state().section = Section::patterns;
        host->update();
    }
    // Searches inside the tab row only, so the same words elsewhere in the pane cannot match.
    Element tab(const char* title) { return host->find("orvek-pattern-tabs").find(title); }
};

TEST_F(PatternsPaneTest, SubTabsSwitchTheContentAndKeepTheirChoiceAcrossSections) {
    showPatterns();
    EXPECT_TRUE(tab("Library").hasTrait(Trait::selected));
    EXPECT_FALSE(tab("Pattern slots").hasTrait(Trait::selected));
    tab("Pattern slots").tap();
    host->update();
    EXPECT_EQ(state().patternSection.get(), PatternSection::slots);
    EXPECT_TRUE(tab("Pattern slots").hasTrait(Trait::selected));
    state().section = Section::mixer;
    state().section = Section::patterns;
    host->update();
    EXPECT_EQ(state().patternSection.get(), PatternSection::slots);
    // The sub-tab row spans the pane with its tabs at the leading side.
    const Rect row = host->find("orvek-pattern-tabs").frame();
    const Rect pane = host->find("orvek-patterns-pane").frame();
    EXPECT_NEAR(row.width, pane.width, 1e-9);
    EXPECT_NEAR(tab("Library").frame().x, row.x + 8, 1e-9);
    EXPECT_LT(tab("Library").frame().maxX(), tab("Pattern slots").frame().x);
}

TEST_F(PatternsPaneTest, LoadingALibraryEntryAlwaysShowsTheSequencer) {
    showPatterns();
    const OrvekGrid before = controls->currentGrid();
    view->loadLibraryEntry(0, false);
    EXPECT_EQ(state().section.get(), Section::sequencer);
    EXPECT_NE(controls->currentGrid(), before);
    EXPECT_EQ(controls->undo.get().size(), 1u);
    // An entry the controller ignores still leaves the Patterns section.
    state().section = Section::patterns;
    // The index lies beyond the library; the undo count staying at 1 shows that nothing was
    // loaded.
    view->loadLibraryEntry(1 << 20, true);
    EXPECT_EQ(state().section.get(), Section::sequencer);
    EXPECT_EQ(controls->undo.get().size(), 1u);
}

TEST_F(PatternsPaneTest, SlotListOpensASlotInTheSequencerAndCopiesInPlace) {
    showPatterns();
    tab("Pattern slots").tap();
    host->update();
    std::vector<Element> copies = host->findAll("Copy current here");
    ASSERT_EQ(copies.size(), 3u); // not on the current slot's row
    // As the current slot's row has no button, index 1 is the row of slot 2. Copying makes that
    // slot current without leaving the section.
    copies[1].tap();
    host->update();
    EXPECT_EQ(controls->document.get().slot, 2);
    EXPECT_EQ(state().section.get(), Section::patterns);
    // Pattern C is slot 2, current since the copy, and tapping it must still open the Sequencer.
    host->find("orvek-patterns-pane").find("Pattern C").tap();
    host->update();
    EXPECT_EQ(state().section.get(), Section::sequencer); // also for the current slot
}

TEST_F(PatternsPaneTest, LibraryFilterLivesInTheViewStateAcrossSections) {
    showPatterns();
    OrvekLibraryFilter filter;
    filter.query = "house";
    filter.startersOnly = true;
    state().libraryFilter = filter;
    state().section = Section::kit;
    state().section = Section::patterns;
    host->update();
    EXPECT_EQ(state().libraryFilter.get(), filter);
    // Only the query and startersOnly were set, so this field must still hold its default.
    EXPECT_EQ(OrvekLibraryFilter{}.useSuggestedKit, state().libraryFilter.get().useSuggestedKit);
}

} // namespace
