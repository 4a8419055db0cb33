/*
 * Works the header as a user would, by taps, keys and menus, and checks the controller, the engine
 * and the view state behind it. build() takes true for hosted and false for standalone mode, with
 * an optional size. Several labels follow the state, such as "Follow host" turning into "Use local
 * transport", so a lookup after a change uses the new label. Playback starts in the background and
 * needs loop.drain() to finish, while stopping takes effect at once.
 */
#include <gtest/gtest.h>

#include "editor/widgets/palette.h"
#include "shell_test_support.h"

using namespace orvek::ui;
using namespace shell_testing;

namespace {

class HeaderBarTest : public ShellTest {
protected:
    // A button counts as lit when its first fill differs from the idle colour. One that draws no
    // fill is not lit.
    bool lit(const std::string& label) {
        auto fills = host->find(label).drawings(DrawRecord::Op::fill);
        return !fills.empty() && fills.front().paint.color != OrvekPalette::controlBase.opacity(0.76);
    }
    // Renders a block of 4800 frames before reading the playhead, which is negative while the
    // engine is stopped. The call moves a running engine forward.
    bool engineRuns() {
        std::vector<float> left(4800), right(4800);
        orvek_render(engine(), left.data(), right.data(), 4800, nullptr, 0, 0, 120, 0);
        return orvek_playhead(engine()) >= 0;
    }
    // Paints one step so that undo has an entry.
    void edit() {
        // The grid is copied before the write, because the undo entry is made from that earlier
        // state. writeSteps adds no entry itself.
        const OrvekGrid before = controls->currentGrid();
        controls->writeSteps(1, 1, 1, 3);
        controls->recordGridEdit(before, controls->document.get().slot);
    }
};

TEST_F(HeaderBarTest, BrandBlockIsOneHeaderElement) {
    build(true);
    Element brand = host->find("ORVEK, DRUM MACHINE");
    EXPECT_TRUE(brand.hasTrait(Trait::header));
    EXPECT_EQ(brand.texts(), (std::vector<std::string>{"ORVEK", "DRUM MACHINE"}));
    EXPECT_EQ(brand.symbols(), std::vector<std::string>{"bolt.fill"});
}

TEST_F(HeaderBarTest, ModesDifferInProjectIconsFollowSwitchAndShortcuts) {
    for (bool hosted : {true, false}) {
        build(hosted);
        EXPECT_EQ(host->exists("Save project"), !hosted);
        EXPECT_EQ(host->exists("Open project"), !hosted);
        EXPECT_EQ(host->exists("Follow host"), hosted);
        EXPECT_TRUE(host->exists("Grooves"));
        EXPECT_EQ(host->find("Grooves").help(), "Load a factory groove");
        // Space plays only in standalone mode.
        host->key(KeyEvent{"space"});
        // Draining lets a start that was under way finish, so a false in hosted mode means that
        // the key did nothing, not that playback was still to come.
        loop.drain();
        EXPECT_EQ(controls->playing.get(), !hosted);
        controls->stop();
    }
}

TEST_F(HeaderBarTest, PlayStartsAndStopsTheTransport) {
    build(false);
    Element play = host->find("Play");
    EXPECT_FALSE(lit("Play"));
    play.tap();
    EXPECT_TRUE(controls->startingPlayback);
    // Pressed again while the audio is starting, it stops instead.
    host->find("Play").tap();
    EXPECT_FALSE(controls->startingPlayback);
    // The cancelled start gets its chance to finish here and must not set playing after all.
    loop.drain();
    EXPECT_FALSE(controls->playing.get());

    host->find("Play").tap();
    loop.drain();
    EXPECT_TRUE(controls->playing.get());
    EXPECT_TRUE(engineRuns());
    EXPECT_TRUE(lit("Play"));
    EXPECT_TRUE(host->find("Stop").isEnabled());
    host->find("Stop").tap();
    EXPECT_FALSE(controls->playing.get());
    EXPECT_FALSE(host->find("Stop").isEnabled());
    // The start that was cancelled counts as well as the one that went through.
    EXPECT_EQ(audioStarts, 2);
}

TEST_F(HeaderBarTest, PlayIsLitByARunningPlayheadAndStopBySoundingPads) {
    build(true);
    // playing is not touched in this test: a playhead of 0, the first step, is enough to light
    // Play, and -1 means stopped.
    controls->playhead = 0;
    EXPECT_TRUE(lit("Play"));
    controls->playhead = -1;
    EXPECT_FALSE(lit("Play"));
    EXPECT_FALSE(host->find("Stop").isEnabled());
    // Sounding pads give Stop something to do even though the playhead is at -1.
    controls->playingSamplePads = 4;
    EXPECT_TRUE(host->find("Stop").isEnabled());
    controls->playingSamplePads = 0;
    EXPECT_FALSE(host->find("Stop").isEnabled());
}

TEST_F(HeaderBarTest, FollowingTheHostDisablesTheTransport) {
    build(true);
    EXPECT_TRUE(host->find("Play").isEnabled());
    EXPECT_EQ(drawnOpacity("Play"), 1);
    host->find("Follow host").tap();
    EXPECT_TRUE(controls->document.get().followsHost);
    // The same button under its new label, which names what the next tap does.
    Element follow = host->find("Use local transport");
    EXPECT_TRUE(lit("Use local transport"));
    EXPECT_FALSE(host->find("Play").isEnabled());
    EXPECT_NEAR(drawnOpacity("Play"), 0.65, 1e-9);
    EXPECT_FALSE(host->find("Stop").isEnabled());
    Element tempo = host->find("Host tempo");
    EXPECT_FALSE(tempo.isEnabled());
    // Until the host has reported a tempo, a word stands in place of the number.
    EXPECT_EQ(tempo.texts(), std::vector<std::string>{"HOST"});
    // The tempo can't be edited while following, so the arrow that marks the popover is gone.
    EXPECT_TRUE(tempo.symbols().empty());
    controls->hostTempo = 128;
    EXPECT_EQ(host->find("Host tempo").texts(), std::vector<std::string>{"128 BPM"});
    follow.tap();
    EXPECT_FALSE(controls->document.get().followsHost);
    EXPECT_TRUE(host->exists("Follow host"));
}

TEST_F(HeaderBarTest, KitMenuAndPreviousKit) {
    build(false);
    Element menu = host->find("Kit, Voltage");
    EXPECT_EQ(menu.texts(), std::vector<std::string>{"Voltage Kit"});
    menu.tap();
    Presentation items = host->top();
    EXPECT_EQ(items.kind(), PresentationRequest::Kind::menu);
    EXPECT_EQ(items.menuItems(), (std::vector<std::string>{"Voltage", "Pressure", "Foundry"}));
    int published = 0;
    auto counted = controls->document.observe([&](const OrvekDocument&) { ++published; });
    items.choose("Voltage");
    // Choosing the kit already loaded publishes no document at all, not even an equal one.
    EXPECT_EQ(published, 0); // the current kit changes nothing
    host->find("Kit, Voltage").tap();
    host->top().choose("Foundry");
    EXPECT_EQ(controls->document.get().kit, 2);
    EXPECT_EQ(orvek_workspace(engine()).current.kit, 2u);
    host->find("Previous kit").tap();
    EXPECT_EQ(controls->document.get().kit, 1);
    // The kit is now 1, so these two taps go to 0 and then wrap round to the last kit, 2.
    host->find("Previous kit").tap();
    host->find("Previous kit").tap();
    EXPECT_EQ(controls->document.get().kit, 2);
    EXPECT_TRUE(controls->undo.get().empty()); // kit changes are not undoable

    // Compact: the name alone.
    host->setSize({600, 900});
    // The label used for lookup keeps its "Kit, " prefix; what gets shorter is the drawn text.
    EXPECT_EQ(host->find("Kit, Foundry").texts(), std::vector<std::string>{"Foundry"});
}

TEST_F(HeaderBarTest, GroovesMenuLoadsAGrooveOfTheKitOrOpensTheLibrary) {
    build(false);
    // Puts a 1 at index 1 of lane 3, which the groove must overwrite, and adds the first undo
    // entry.
    edit();
    controls->setTempo(90);
    host->find("Grooves").tap();
    Presentation menu = host->top();
    const auto grooves = controls->factoryGrooves();
    ASSERT_FALSE(grooves.empty());
    std::vector<std::string> expected{"Browse by genre…", "-"};
    for (const auto& groove : grooves) expected.push_back(groove.name + " • " + std::to_string(groove.tempo) + " BPM");
    EXPECT_EQ(menu.menuItems(), expected);
    // Grooves are chosen by an identifier built from their id, whereas the library entry further
    // down is chosen by its title.
    menu.choose("groove-" + std::to_string(grooves.back().id));
    EXPECT_EQ(controls->document.get().tempo, grooves.back().tempo);
    EXPECT_EQ(controls->currentGrid().level(3, 1), 0u);
    // Loading a groove can be undone as one step: the entry from edit() plus one.
    EXPECT_EQ(controls->undo.get().size(), 2u);

    host->find("Grooves").tap();
    host->top().choose("Browse by genre…");
    EXPECT_EQ(state().section.get(), OrvekView::Section::patterns);
    EXPECT_EQ(state().patternSection.get(), OrvekView::PatternSection::library);
}

// The button's label turns from arming to disarming, so each state is found under its own name.
TEST_F(HeaderBarTest, OverdubArmTogglesRecording) {
    build(false);
    host->find("Record pads into pattern").tap();
    EXPECT_TRUE(controls->recording.get());
    EXPECT_TRUE(lit("Disarm pad overdub"));
    EXPECT_EQ(host->find("Disarm pad overdub").drawings(DrawRecord::Op::fill).front().paint.color,
              OrvekPalette::accentPink.opacity(0.17));
    host->find("Disarm pad overdub").tap();
    EXPECT_FALSE(controls->recording.get());
}

TEST_F(HeaderBarTest, TempoPopoverSetsTheTempoWithStepperAndSlider) {
    build(false);
    Element tempo = host->find("124 BPM");
    EXPECT_EQ(tempo.symbols(), std::vector<std::string>{"chevron.down"});
    tempo.tap();
    EXPECT_TRUE(state().showTempo.get());
    Presentation popover = host->top();
    EXPECT_EQ(popover.kind(), PresentationRequest::Kind::popover);
    Element slider = popover.find("Tempo");
    // One increment is one BPM, from 124 to 125.
    slider.increment();
    EXPECT_EQ(controls->document.get().tempo, 125);
    popover.dismiss();
    // Dismissing the popover from outside must also reset the state that opened it, or the view
    // would still think it open.
    EXPECT_FALSE(state().showTempo.get());
    EXPECT_EQ(host->find("125 BPM").texts().front(), "125 BPM");
    // Tempo changes, like kit changes, stay out of the undo list.
    EXPECT_TRUE(controls->undo.get().empty());
}

TEST_F(HeaderBarTest, UndoAndRedoDimWhenEmptyAndAnswerCtrlZInStandalone) {
    build(false);
    for (const char* label : {"Undo step edit", "Redo step edit"}) {
        EXPECT_FALSE(host->find(label).isEnabled());
        EXPECT_NEAR(drawnOpacity(label), 0.45, 1e-9);
    }
    // With nothing to undo the shortcut must do nothing; the single redo entry further down shows
    // that it left none behind.
    host->key(KeyEvent{"z", Modifier::command});
    edit();
    EXPECT_TRUE(host->find("Undo step edit").isEnabled());
    EXPECT_EQ(drawnOpacity("Undo step edit"), 1);
    // Undo moves the entry over to the redo list, and the shifted shortcut moves it back.
    host->key(KeyEvent{"z", Modifier::command});
    EXPECT_TRUE(controls->undo.get().empty());
    EXPECT_EQ(controls->redo.get().size(), 1u);
    EXPECT_TRUE(host->find("Redo step edit").isEnabled());
    host->key(KeyEvent{"z", Modifier::command | Modifier::shift});
    EXPECT_EQ(controls->undo.get().size(), 1u);
    host->find("Undo step edit").tap();
    EXPECT_TRUE(controls->undo.get().empty());
}

TEST_F(HeaderBarTest, HostedModeBindsNoShortcuts) {
    build(true);
    edit();
    // The key is left unhandled in hosted mode, so the entry stays until the button is tapped.
    host->key(KeyEvent{"z", Modifier::command});
    EXPECT_EQ(controls->undo.get().size(), 1u);
    host->find("Undo step edit").tap();
    EXPECT_TRUE(controls->undo.get().empty());
}

TEST_F(HeaderBarTest, CompactHeaderMovesTransportAndProjectToASecondRow) {
    build(false, {600, 900});
    const Rect kit = host->find("Kit, Voltage").frame();
    const Rect play = host->find("Play").frame();
    const Rect save = host->find("Save project").frame();
    EXPECT_EQ(kit.size(), (Size{104, 40}));
    EXPECT_EQ(play.size(), (Size{39, 41}));
    EXPECT_EQ(host->find("Stop").frame().size(), (Size{38, 41}));
    EXPECT_EQ(host->find("Undo step edit").frame().size(), (Size{36, 34}));
    // Play starts below the kit menu's bottom edge, so it is in the second row; Save shares its
    // centre line and sits to its right.
    EXPECT_GT(play.y, kit.maxY());
    EXPECT_NEAR(save.midY(), play.midY(), 1e-9);
    EXPECT_GT(save.x, play.x);
    // The compact tempo button drops its arrow even in standalone mode, where the tempo can be
    // edited.
    EXPECT_TRUE(host->find("124 BPM").symbols().empty());
}

} // namespace
