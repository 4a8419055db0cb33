// Each panel, shown alone, follows every document change it shows, although it observes only
// the parts of the document it reads: after each change it shows what a whole build shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/panels/orvek_effects.h"
#include "editor/panels/orvek_inspector.h"
#include "editor/panels/orvek_layers.h"
#include "editor/panels/orvek_macros.h"
#include "editor/panels/orvek_mixer.h"
#include "editor/panels/orvek_pattern_slots.h"
#include "editor/panels/orvek_timing_controls.h"
#include "editor/panels/sequencer.h"
#include "editor/whole_build_check.h"
#include "panel_test_support.h"

using namespace orvek::ui;
using namespace panels_testing;

namespace {

// Supplies the lane selection that the sequencers share with their surroundings; the other panels
// get their lane as a fixed value or none at all.
class PanelsFollowTest : public PanelTest {
protected:
    // One panel to try. The node is made by a function and not stored, so that it is built only
    // when its turn comes, after the starting document has been loaded.
    struct Panel {
        // Ends the failure message, as in "the kit in the macros".
        std::string name;
        std::function<Node()> make;
        Size size;
        const char* tab; // a tab to show first, or none
        // Node hides the panel's type, so each entry carries the check instantiated for that type.
        // A mismatch between this and make would not be caught by the compiler.
        void (*expectAsAWholeBuild)(Host&, const std::string&);
    };

    // Reads and writes the fixture's lane. Writing also invalidates the host, because the lane is
    // a plain member that nothing observes.
    Binding<std::int64_t> laneBinding() {
        return {[this] { return lane; },
                [this](std::int64_t l) {
                    lane = l;
                    // There is no host until the first show, so a write before that only stores
                    // the lane.
                    if (host) host->invalidate();
                }};
    }

    // Matches the lane given to the inspector, macros and layers, so that "the selected lane" in
    // the changes means lane 3 for the sequencers too.
    std::int64_t lane = 3;
};

TEST_F(PanelsFollowTest, EachPanelFollowsEveryDocumentChangeItShows) {
    const std::vector<std::int64_t> bankA{0, 1, 2, 3, 4, 5, 6, 7};
    // The functions capture by reference, so bankA and this fixture must outlive every call of
    // make.
    const std::vector<Panel> panels{
        {"the sequencer with its labels", [&] { return Node(OrvekSequencer{controls, bankA, laneBinding(), 44, true, 3}); },
         {900, 700}, nullptr, whole_build_check::expectAsAWholeBuild<OrvekSequencer>},
        {"the narrow sequencer", [&] { return Node(OrvekSequencer{controls, bankA, laneBinding(), 40, true, 3}); },
         {420, 800}, nullptr, whole_build_check::expectAsAWholeBuild<OrvekSequencer>},
        {"the sequencer beside the lane column",
         [&] { return Node(OrvekSequencer{controls, bankA, laneBinding(), 36, false, 3}); }, {700, 600}, nullptr,
         whole_build_check::expectAsAWholeBuild<OrvekSequencer>},
        {"the inspector's synth", [&] { return Node(OrvekInspector{controls, 3, {}, true}); }, {314, 520}, nullptr,
         whole_build_check::expectAsAWholeBuild<OrvekInspector>},
        {"the inspector's layers", [&] { return Node(OrvekInspector{controls, 3, {}, false}); }, {314, 520}, "Layers",
         whole_build_check::expectAsAWholeBuild<OrvekInspector>},
        {"the inspector's mix", [&] { return Node(OrvekInspector{controls, 16, {}, false}); }, {314, 520}, "Mix",
         whole_build_check::expectAsAWholeBuild<OrvekInspector>},
        {"the macros", [&] { return Node(OrvekMacros{controls, 3, false, {}}); }, {900, 170}, nullptr,
         whole_build_check::expectAsAWholeBuild<OrvekMacros>},
        {"the compact macros' grooves", [&] { return Node(OrvekMacros{controls, 3, true, {}}); }, {500, 420}, "Browse",
         whole_build_check::expectAsAWholeBuild<OrvekMacros>},
        {"the macros' layers", [&] { return Node(OrvekMacros{controls, 3, false, {}}); }, {900, 170}, "Layers",
         whole_build_check::expectAsAWholeBuild<OrvekMacros>},
        {"the layers alone", [&] { return Node(OrvekLayers{controls, 3}); }, {300, 200}, nullptr,
         whole_build_check::expectAsAWholeBuild<OrvekLayers>},
        {"the mixer", [&] { return Node(OrvekMixer{controls, bankA, Empty()}); }, {900, 700}, nullptr,
         whole_build_check::expectAsAWholeBuild<OrvekMixer>},
        {"the effects", [&] { return Node(OrvekEffects{controls}); }, {400, 300}, nullptr,
         whole_build_check::expectAsAWholeBuild<OrvekEffects>},
        {"the pattern slots", [&] { return Node(OrvekPatternSlots{controls, {}}); }, {500, 360}, nullptr,
         whole_build_check::expectAsAWholeBuild<OrvekPatternSlots>},
    };
    // One edit made through the controller and not through the panel, so the panel learns of it
    // only by what it observes.
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The order matters, since each change builds on the document left by those before it: the
    // step "in that slot" needs slot 2 selected, and redo needs an undo directly before it with no
    // edit in between. A new change placed in the middle alters what the later ones start from.
    const std::vector<Change> changes{
        {"a step written", [&] { controls->writeSteps(2, 4, 1, 3); }},
        {"a step written under the playhead",
         [&] {
             // The playhead moves onto step 6 before the write, and both reach the panel in one
             // update, so the cell has to show the new level and the playhead together.
             controls->playhead = 6;
             controls->writeSteps(6, 6, 2, 1);
         }},
        {"a lane muted", [&] { controls->toggleMute(1); }},
        {"the selected lane muted", [&] { controls->toggleMute(3); }},
        {"a lane soloed", [&] { controls->toggleSolo(3); }},
        {"the acid lane soloed", [&] { controls->toggleSolo(16); }},
        {"the acid lane muted", [&] { controls->toggleMute(16); }},
        {"the length", [&] { controls->setPatternLength(32); }},
        {"the slot", [&] { controls->selectSlot(2); }},
        {"a step in that slot", [&] { controls->writeSteps(0, 1, 3, 1); }},
        {"back to the first slot", [&] { controls->selectSlot(0); }},
        {"the selected lane's tune", [&] { controls->setVoiceParameter(3, 0, 4.5); }},
        {"another lane's gain", [&] { controls->setVoiceParameter(5, 3, -7); }},
        {"the selected lane's pan and decay",
         [&] {
             // Two parameters change before a single update, which covers several notifications
             // arriving between two builds.
             controls->setVoiceParameter(3, 1, -0.4);
             controls->setVoiceParameter(3, 2, 1.6);
         }},
        {"the acid lane's gain", [&] { controls->setVoiceParameter(16, 3, 2); }},
        {"Punch", [&] { controls->setMacro(0, 0.9); }},
        {"Width", [&] { controls->setMacro(3, 0.2); }},
        {"an effect", [&] { controls->setEffect(1, 0.45); }},
        {"the swing", [&] { OrvekTimingControls::setSwing(*controls, 58); }},
        {"the humanize", [&] { OrvekTimingControls::setHumanize(*controls, 22); }},
        {"the kit", [&] { controls->setKit(1); }},
        {"the tempo", [&] { controls->setTempo(97); }},
        {"undo", [&] { controls->undoEdit(); }},
        {"undo again", [&] { controls->undoEdit(); }},
        {"redo", [&] { controls->redoEdit(); }},
        {"a library pattern with its kit", [&] { controls->loadLibraryPattern(12, true); }},
        {"an idea", [&] { controls->applyIdea(OrvekControls::Idea::energy); }},
        {"cleared", [&] { controls->clearPattern(); }},
        {"copied to another slot", [&] { controls->copyPattern(1); }},
    };
    // A copy by value, taken before any change, so the edits made for one panel cannot alter it.
    const OrvekDocument start = controls->document.get();
    for (const Panel& panel : panels) {
        // Puts every panel on the same document before it is built; without it a panel would start
        // from the edits made for the previous one.
        controls->loadDocument(start);
        // The lane lies outside the document, so loading the document does not restore it.
        lane = 3;
        show(panel.make(), panel.size);
        if (panel.tab) {
            host->find(panel.tab).tap();
            // Settles the tab switch first, so the first change is met by a panel that already
            // shows the tab.
            host->update();
        }
        for (const Change& change : changes) {
            change.apply();
            // Only update is called, never invalidate: invalidating would rebuild the panel
            // whatever it observes and hide a part of the document it fails to follow.
            host->update();
            panel.expectAsAWholeBuild(*host, std::string(change.what) + " in " + panel.name);
            // A fatal assertion in a helper leaves only the helper, so the test has to look for it
            // and stop by itself. Otherwise the remaining changes would go on from a panel already
            // known to differ.
            if (HasFatalFailure()) return;
        }
    }
}

} // namespace
