// The editor at the widths it is used at: every control whole inside the window and its card.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/panels/orvek_library_entry.h"
#include "editor/shell/kit_names.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_test_support.h"
#include "shell_test_support.h"

using namespace orvek::ui;
using namespace shell_testing;

namespace {

constexpr double slack = 0.01;

// Every accessibility element inside an element, at every depth.
void collect(const Element& element, std::vector<Element>& out) {
    for (const Element& child : element.children()) {
        out.push_back(child);
        collect(child, out);
    }
}
std::vector<Element> inside(const Element& element) {
    std::vector<Element> out;
    collect(element, out);
    return out;
}

bool within(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack && inner.maxX() <= outer.maxX() + slack &&
           inner.maxY() <= outer.maxY() + slack;
}

std::string describe(const Element& element) {
    const Rect f = element.frame();
    return element.label() + " " + element.identifier() + " at " + std::to_string(f.x) + ", " + std::to_string(f.y) +
           " size " + std::to_string(f.width) + " x " + std::to_string(f.height);
}

// The elements inside `container` that reach out of `bounds`, but those labelled as `exempt`.
std::vector<std::string> outside(const Element& container, const Rect& bounds, const std::vector<std::string>& exempt = {}) {
    std::vector<std::string> out;
    for (const Element& element : inside(container)) {
        if (std::find(exempt.begin(), exempt.end(), element.label()) != exempt.end()) continue;
        if (element.frame().width > 0 && !within(element.frame(), bounds)) out.push_back(describe(element));
    }
    return out;
}

std::string sizeName(Size size) { return std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)); }

class EditorFitTest : public ShellTest {
protected:
    // The sequencer's card: in the wide layout the card around the sequencer, else the
    // sequencer itself, which is the card.
    Rect sequencerCard() {
        return host->exists("orvek-sequencer-card") ? host->find("orvek-sequencer-card").frame()
                                                    : host->find("orvek-sequencer").frame();
    }
    void expectSequencerWhole(const std::string& where) {
        SCOPED_TRACE(where);
        Element sequencer = host->find("orvek-sequencer");
        const Rect card = sequencerCard();
        EXPECT_TRUE(within(sequencer.frame(), card));
        EXPECT_EQ(outside(sequencer, card), std::vector<std::string>{});
        // The last row of the velocity strip.
        for (const Element& bar : host->findAll("Velocity, step 1")) EXPECT_TRUE(within(bar.frame(), card));
    }
};

// The Sequencer section and the Samples bank in both modes, with a pattern of 16 steps (whose
// page of 8 at 600 wide brings the page arrows) and of 64: the velocity bars, the header's
// dials and the arrows all lie inside the sequencer's card. Pictures of each size go to the
// test output.
TEST_F(EditorFitTest, SequencerIsWholeInItsCardAtTheNamedSizes) {
    const Size sizes[] = {{400, 800}, {600, 900}, {980, 720}, {1280, 720}};
    for (bool hosted : {true, false}) {
        for (Size size : sizes) {
            for (std::int64_t length : {16, 64}) {
                build(hosted, size);
                controls->setPatternLength(length);
                host->update();
                const std::string name = std::string(hosted ? "hosted " : "standalone ") + sizeName(size) + " " +
                                         std::to_string(length) + " steps";
                expectSequencerWhole(name);
                if (!hosted && length == 16) {
                    EXPECT_TRUE(host->writePNG(orvek::ui::testing::outputPath("fit-sequencer-" + sizeName(size) + ".png"), 1));
                }
                if (!hosted) {
                    state().bank = 3;
                    state().lane = 17;
                    host->update();
                    expectSequencerWhole(name + " Samples bank");
                    if (length == 16 && size.width == 600) {
                        EXPECT_TRUE(host->writePNG(orvek::ui::testing::outputPath("fit-samples-bank-600x900.png"), 1));
                    }
                }
            }
        }
    }
}

// At 980 x 720 the kit card leaves its title less than the first word's width: the title ends
// on its first line with an ellipsis, inside the card, instead of breaking inside the word.
TEST_F(EditorFitTest, KitNamesInTheKitCardStayWhole) {
    build(true, {980, 720});
    for (std::int64_t kit = 0; kit < 3; ++kit) {
        controls->setKit(kit);
        host->update();
        SCOPED_TRACE(kitName(kit));
        Element card = host->find("orvek-kit-card");
        const Rect title = card.find("orvek-kit-title").frame();
        EXPECT_TRUE(within(title, card.frame()));
        const Size word = measureText({kitName(kit), Font::system(14, FontWeight::semibold)});
        EXPECT_LT(title.height, 1.5 * word.height) << "one line, cut with an ellipsis";
        EXPECT_LT(title.width, word.width);
    }
}

// Walks the widths from the smallest the window allows to 1700: every control of the header
// lies whole inside the view and the header. The regular header's one row is taken only where
// it fits; narrower, the compact header's two rows.
TEST_F(EditorFitTest, EveryHeaderControlIsInsideTheViewAtEveryWidth) {
    for (bool hosted : {true, false}) {
        build(hosted, OrvekView::minimumSize);
        double regularFrom = 0;
        for (double width = OrvekView::minimumSize.width; width <= 1700; width += 10) {
            host->setSize({width, 720});
            host->update();
            Element header = host->find("orvek-header");
            const Rect bounds{0, header.frame().y, width, header.frame().height};
            ASSERT_EQ(outside(header, bounds), std::vector<std::string>{}) << (hosted ? "hosted " : "standalone ") << width;
            const bool regular = header.frame().height < 90; // the compact header is at least 96 high
            if (regular && regularFrom == 0) regularFrom = width;
            EXPECT_EQ(regular, regularFrom != 0) << "regular from " << regularFrom << ", not at " << width;
        }
        SCOPED_TRACE(hosted);
        EXPECT_GE(regularFrom, 620);
        EXPECT_LE(regularFrom, 900);
    }
}

// The smallest size shows every section whole: no element reaches past the window's sides
// (but the genre chips, which scroll sideways).
TEST_F(EditorFitTest, TheSmallestSizeShowsEverySectionWhole) {
    std::vector<std::string> scrolling{OrvekGenre::displayName(std::nullopt)};
    for (OrvekGenre genre : OrvekGenre::allCases) scrolling.push_back(genre.displayName());
    const Rect window{0, 0, OrvekView::minimumSize.width, 1e9};
    for (bool hosted : {true, false}) {
        build(hosted, OrvekView::minimumSize);
        for (OrvekView::Section section : OrvekView::sections) {
            state().section = section;
            host->update();
            SCOPED_TRACE(std::string(hosted ? "hosted " : "standalone ") + OrvekView::rawValue(section));
            for (const char* part : {"orvek-header", "orvek-live-take-bar", "orvek-section-content"}) {
                if (!host->exists(part)) continue;
                EXPECT_EQ(outside(host->find(part), window, scrolling), std::vector<std::string>{}) << part;
            }
        }
    }
    // The brand reads whole.
    build(false, OrvekView::minimumSize);
    EXPECT_TRUE(within(host->find("ORVEK, DRUM MACHINE").frame(), {0, 0, OrvekView::minimumSize.width, 200}));
}

// Ctrl-Z typed into the library's search field edits the field (which keeps no history), never
// the pattern; outside a text field it undoes the pattern edit.
TEST_F(EditorFitTest, UndoKeysInATextFieldLeaveThePattern) {
    build(false);
    const OrvekGrid before = controls->currentGrid();
    controls->writeSteps(1, 1, 1, 3);
    controls->recordGridEdit(before, controls->document.get().slot);
    const OrvekGrid edited = controls->currentGrid();
    state().section = OrvekView::Section::patterns;
    host->update();
    const auto typeKey = [this](unsigned modifiers) {
        host->key(KeyEvent{"z", modifiers});
        host->update();
    };
    const unsigned undo = Modifier::command, redo = Modifier::command | Modifier::shift;
    Element search = host->find("Search patterns");
    search.focus();
    search.typeText("Ga");
    typeKey(undo);
    EXPECT_EQ(controls->currentGrid(), edited);
    EXPECT_EQ(controls->undo.get().size(), 1u);
    EXPECT_EQ(host->find("Search patterns").value(), "Ga");

    // Outside the field the keys undo and redo the pattern; in it, redo leaves it too.
    host->clearFocus();
    typeKey(undo);
    EXPECT_EQ(controls->currentGrid(), before);
    host->find("Search patterns").focus();
    typeKey(redo);
    EXPECT_EQ(controls->currentGrid(), before);
    EXPECT_EQ(controls->redo.get().size(), 1u);
    host->clearFocus();
    typeKey(redo);
    EXPECT_EQ(controls->currentGrid(), edited);
}

} // namespace
