/*
 * Builds the editor at chosen sizes through the ShellTest helpers, drives it by tapping elements
 * or writing to the state and the controls, and checks what the view tree then shows. A tap or a
 * written value reaches labels, traits, frames and drawings through host->update(), so an update
 * stands between most actions and the checks that read the tree. Checks on state() and the
 * controls read the model directly. Pad identifiers count from 1 and lanes from 0, so pad-13 is
 * lane 12.
 */
#include <gtest/gtest.h>

#include "editor/widgets/orvek_meter.h"
#include "platform/ui/ui_test_support.h"
#include "shell_test_support.h"

using namespace orvek::ui;
using namespace shell_testing;

namespace {

using Section = OrvekView::Section;

// Sixteen lanes form two banks of eight: lane / 8 gives the letter and lane % 8 + 1 the number, so
// lane 15 is B8. Lane 16 follows them with a name of its own.
TEST(OrvekViewLaneShortName, BanksAndTheAcidLane) {
    struct Case {
        std::int64_t lane;
        const char* name;
    } cases[] = {{0, "A1"}, {7, "A8"}, {8, "B1"}, {15, "B8"}, {16, "ACID"}};
    for (const Case& c : cases) EXPECT_EQ(OrvekView::laneShortName(c.lane), c.name) << c.lane;
}

class SectionPanesTest : public ShellTest {
protected:
    bool selected(const std::string& identifier) { return host->find(identifier).hasTrait(Trait::selected); }
    // Updates after the tap so that the next lookup sees its effect. Tests that call tap() on an
    // element directly have to update for themselves.
    void tap(const std::string& identifier) {
        host->find(identifier).tap();
        host->update();
    }
    // Counts which of the four known buttons exist, so a result of 3 alone does not say which one
    // is absent.
    int bankButtons() {
        int count = 0;
        for (const char* id : {"orvek-bank-0", "orvek-bank-1", "orvek-bank-2", "orvek-samples-button"}) {
            count += host->exists(id) ? 1 : 0;
        }
        return count;
    }
};

TEST_F(SectionPanesTest, BankSelectorOffersSamplesOnlyInTheStandaloneSequencer) {
    for (bool hosted : {true, false}) {
        for (double width : {1280.0, 600.0}) {
            // Each pass builds afresh because the one before ends in the kit section, where the
            // Samples button is gone even in standalone mode.
            build(hosted, {width, 900});
            EXPECT_EQ(bankButtons(), hosted ? 3 : 4) << hosted << " " << width;
            state().section = Section::kit;
            host->update();
            EXPECT_EQ(bankButtons(), 3) << hosted << " " << width;
        }
    }
    EXPECT_EQ(host->find("orvek-bank-2").label(), "Acid lane");
}

// A bank keeps the current lane if that lane belongs to it, and otherwise takes its first: 0, 8,
// 16 or 17. Lane 5 tapped to bank 1 therefore becomes 8, while lane 2 tapped to bank 0 stays 2.
TEST_F(SectionPanesTest, SelectingABankKeepsItsLaneOrTakesItsFirst) {
    build(false);
    struct Case {
        std::int64_t lane;
        const char* button;
        std::int64_t bank, expectedLane;
    } cases[] = {
        {5, "orvek-bank-1", 1, 8},           {2, "orvek-bank-0", 0, 2},  {12, "orvek-bank-0", 0, 0},
        {3, "orvek-bank-2", 2, 16},          {16, "orvek-bank-2", 2, 16}, {4, "orvek-samples-button", 3, 17},
        {20, "orvek-samples-button", 3, 20},
    };
    for (const Case& c : cases) {
        state().bank = 0;
        view->selectLane(c.lane);
        // Sample lanes start at 17. Bank 3 is written by hand here so that lane 20 starts out in
        // its own bank and the tap has a lane to keep.
        if (c.lane >= 17) state().bank = 3;
        host->update();
        tap(c.button);
        EXPECT_EQ(state().bank.get(), c.bank) << c.button << " from lane " << c.lane;
        EXPECT_EQ(state().lane.get(), c.expectedLane) << c.button << " from lane " << c.lane;
        EXPECT_TRUE(selected(c.button));
    }
    // From the Samples bank back to A selects its first lane.
    tap("orvek-bank-0");
    EXPECT_EQ(state().lane.get(), 0);
}

TEST_F(SectionPanesTest, LanePadTapSelectsItsBankAndLaneAndPreviewsIt) {
    build(false, {600, 900});
    EXPECT_TRUE(selected("pad-4")); // lane 3 starts selected
    tap("orvek-bank-1");
    // Lane 12 is the fifth of the second bank, 12 - 8 + 1 = 5, hence B5.
    EXPECT_EQ(host->find("pad-13").texts().front(), "B5");
    controls->toggleRecording(); // overdub writes the hit at the playhead
    controls->playhead = 5;
    host->update();
    // The counter may already have moved during the build or the bank change, so only its growth
    // from here counts.
    const int startsBefore = audioStarts;
    tap("pad-13");
    loop.settle();
    EXPECT_EQ(state().bank.get(), 1);
    EXPECT_EQ(state().lane.get(), 12);
    EXPECT_TRUE(selected("pad-13"));
    // Switching banks had selected lane 8, which is pad-9; the tap has to move the selection off
    // it.
    EXPECT_FALSE(selected("pad-9"));
    EXPECT_EQ(controls->currentGrid().level(12, 5), 1u);
    // The overdubbed hit is a single undo step.
    EXPECT_EQ(controls->undo.get().size(), 1u);
    EXPECT_GT(audioStarts, startsBefore);

    tap("orvek-bank-2");
    const Element acid = host->find("acid-lane");
    EXPECT_EQ(acid.texts().front(), "ACID");
    EXPECT_EQ(acid.label(), controls->laneName(16));
    acid.tap();
    host->update();
    EXPECT_EQ(state().bank.get(), 2);
    EXPECT_EQ(state().lane.get(), 16);
}

TEST_F(SectionPanesTest, APollBuildsOnlyWhatShowsThePlayheadAndTheMeter) {
    for (bool hosted : {true, false}) {
        build(hosted);
        controls->playhead = 3;
        controls->level = 5;
        host->update();
        // The body count only grows, so each build is measured as the difference between two
        // readings: first a whole rebuild after invalidate(), then one that follows a change of
        // playhead and level alone.
        const unsigned whole = host->viewBodyCount();
        host->invalidate();
        host->update();
        const unsigned wholeBuild = host->viewBodyCount() - whole;
        const unsigned before = host->viewBodyCount();
        controls->playhead = 4;
        controls->level = 6;
        host->update();
        const unsigned pollBuild = host->viewBodyCount() - before;
        EXPECT_GT(pollBuild, 0u);
        // Multiplying keeps the comparison exact where integer division would round. With 20 of
        // 205 bodies, 200 < 205 passes, while 205 / 10 would give 20 and fail.
        EXPECT_LT(pollBuild * 10, wholeBuild) << "a poll builds " << pollBuild << " of " << wholeBuild << " view bodies";
        // Step identifiers count from 1, so playhead 4 is step-0-5. The cell the playhead left,
        // step-0-4, must also be redrawn with its plain outline; a poll that rebuilt only the new
        // cell would leave two marked.
        EXPECT_EQ(host->find("step-0-5").drawings(DrawRecord::Op::stroke).back().paint.color,
                  OrvekPalette::textPrimary.opacity(0.76))
            << "the playhead's cell is outlined";
        EXPECT_EQ(host->find("step-0-4").drawings(DrawRecord::Op::stroke).back().paint.color,
                  OrvekPalette::hairline.opacity(0.64));
    }
}

TEST_F(SectionPanesTest, PadsLightWhileThePlayheadPassesTheirSteps) {
    build(true);
    controls->setPatternLength(32);
    // The last argument is the lane: lane 1 gets a hit on step 20 and lane 4 on step 21, so at
    // playhead 20 only the first of them is lit.
    controls->writeSteps(20, 20, 2, 1);
    controls->writeSteps(21, 21, 1, 4);
    EXPECT_FALSE(view->laneLit(1)); // stopped
    controls->playhead = 20;
    EXPECT_TRUE(view->laneLit(1));
    EXPECT_FALSE(view->laneLit(4));
    EXPECT_FALSE(view->laneLit(0));
    controls->playhead = 40; // past the pattern: nothing lit, nothing thrown
    EXPECT_FALSE(view->laneLit(1));
    // A lit pad's gradient ends brighter than an unlit one's.
    controls->playhead = 20;
    // laneLit() answers from the controls at once, but the pads' drawings change only with an
    // update.
    host->update();
    // Reads the last stop of the pad's first linear gradient. With no such fill it returns -1,
    // which no expected opacity can match.
    auto bottomOpacity = [&](const char* pad) {
        for (const DrawRecord& record : host->find(pad).drawings(DrawRecord::Op::fill)) {
            if (record.paint.kind == Paint::Kind::linearGradient) return record.paint.stops.back().color.alpha;
        }
        return -1.0;
    };
    EXPECT_NEAR(bottomOpacity("pad-2"), 0.33, 1e-6);
    EXPECT_NEAR(bottomOpacity("pad-5"), 0.1, 1e-6);
}

TEST_F(SectionPanesTest, VoiceStripsSelectMuteAndSolo) {
    build(true, {1280, 900});
    const std::string name = controls->laneName(5);
    tap("orvek-voice-strip-5");
    EXPECT_EQ(state().lane.get(), 5);
    // The strip's first child is the button that selects the lane. The list is asserted non-empty
    // because front() on an empty vector is undefined.
    const std::vector<Element> buttons = host->find("orvek-voice-strip-5").children();
    ASSERT_FALSE(buttons.empty());
    EXPECT_NE(buttons.front().label().find(name), std::string::npos);
    EXPECT_TRUE(buttons.front().hasTrait(Trait::selected));
    host->find("Mute " + name).tap();
    host->find("Solo " + name).tap();
    host->update();
    EXPECT_TRUE(controls->document.get().sound.isMuted(5));
    EXPECT_TRUE(controls->document.get().sound.isSoloed(5));
    EXPECT_TRUE(host->find("Mute " + name).hasTrait(Trait::selected));
    EXPECT_TRUE(host->find("Solo " + name).hasTrait(Trait::selected));
    // Mute and solo are independent: taking the mute off must leave the solo on.
    host->find("Mute " + name).tap();
    host->update();
    EXPECT_FALSE(controls->document.get().sound.isMuted(5));
    EXPECT_FALSE(host->find("Mute " + name).hasTrait(Trait::selected));
    EXPECT_TRUE(host->find("Solo " + name).hasTrait(Trait::selected));
}

TEST_F(SectionPanesTest, KitCardStepsThroughTheKitsBothWays) {
    build(true);
    EXPECT_EQ(controls->document.get().kit, 0);
    // Stepping back from kit 0 wraps to the last one, 2, and stepping on from 2 wraps to 0.
    host->find("orvek-kit-card").find("Previous kit").tap();
    host->update();
    EXPECT_EQ(controls->document.get().kit, 2);
    EXPECT_TRUE(host->find("orvek-kit-card").find("Foundry Kit").exists());
    host->find("orvek-kit-card").find("Next kit").tap();
    host->update();
    EXPECT_EQ(controls->document.get().kit, 0);
}

// The strips and the pads take the sizes the layouts hand them.
TEST_F(SectionPanesTest, StripAndPadSizesAtEachWidthClassAndPatternLength) {
    // The macro pads take 0.272 of the width less 16, up to 345: at 1280 that is 0.272 * 1264 =
    // 343.808, while at 1400 it would be 376.448 and the limit applies. Strips get lower with a
    // longer pattern, here by 3.75 from 16 to 64 steps.
    struct Case {
        Size size;
        std::int64_t length;
        double stripHeight, macroPadsWidth;
    } cases[] = {
        {{1280, 900}, 16, 38.875, 0.272 * 1264},
        {{1280, 900}, 64, 35.125, 0.272 * 1264},
        {{1280, 720}, 64, 22, 0.272 * 1264},
        {{1400, 720}, 16, 25.75, 345},
    };
    for (const Case& c : cases) {
        build(true, c.size);
        controls->setPatternLength(c.length);
        host->update();
        for (std::int64_t lane = 0; lane < 8; ++lane) {
            EXPECT_NEAR(host->find("orvek-voice-strip-" + std::to_string(lane)).frame().height, c.stripHeight, 1e-9)
                << c.size.height << " " << c.length;
        }
        const Rect pads = host->find("orvek-macro-pads").frame();
        EXPECT_NEAR(pads.width, c.macroPadsWidth, 1e-9);
        EXPECT_EQ(pads.height, 164);
        EXPECT_EQ(host->find("pad-1").frame().height, 64);
        EXPECT_FALSE(host->exists("orvek-kit-title-row"));
        // Step cells are exactly as high as the strips, which keeps each grid row level with its
        // strip.
        EXPECT_NEAR(host->find("step-0-1").frame().height, c.stripHeight, 1e-9);
    }
    // Not wide: the title row and compact pads, no strips.
    build(true, {600, 900});
    EXPECT_TRUE(host->exists("orvek-kit-title-row"));
    EXPECT_TRUE(host->find("orvek-kit-title-row").find("Voltage Kit").exists());
    EXPECT_FALSE(host->exists("orvek-voice-strip-0"));
    EXPECT_EQ(host->find("pad-1").frame().height, 54);
    const Rect first = host->find("pad-1").frame();
    const Rect second = host->find("pad-2").frame();
    // Pads run four to a row, so pad-5 starts the second row directly below pad-1, with the same
    // gap of 7 down as across.
    const Rect fifth = host->find("pad-5").frame();
    EXPECT_NEAR(second.x - first.maxX(), 7, 1e-9);
    EXPECT_NEAR(fifth.y - first.maxY(), 7, 1e-9);
    EXPECT_NEAR(fifth.x, first.x, 1e-9);
}

TEST_F(SectionPanesTest, KitSectionPadsAreCompactBelow620) {
    // 619 and 620 sit on either side of the limit: the first gives compact pads of 54, the second
    // already the full 64.
    for (double width : {619.0, 620.0, 1280.0}) {
        build(false, {width, 900});
        state().section = Section::kit;
        host->update();
        EXPECT_TRUE(host->exists("orvek-kit-card"));
        EXPECT_EQ(host->find("pad-1").frame().height, width < 620 ? 54 : 64) << width;
        EXPECT_FALSE(host->exists("orvek-samples-button"));
    }
    tap("pad-7");
    EXPECT_EQ(state().lane.get(), 6);
    EXPECT_EQ(state().section.get(), Section::kit);
}

TEST_F(SectionPanesTest, SectionTabsSwitchSectionsAndTheMeterShowsWhenNotCompact) {
    build(false);
    EXPECT_TRUE(selected("Sequencer"));
    EXPECT_TRUE(host->exists("Output level"));
    // The starting section comes last, so that tapping it is a real change too.
    for (const char* title : {"Kit", "Mixer", "FX", "Patterns", "Sequencer"}) {
        host->find("orvek-section-tab-bar").find(title).tap();
        host->update();
        EXPECT_EQ(OrvekView::rawValue(state().section.get()), title);
        EXPECT_TRUE(host->find("orvek-section-tab-bar").find(title).hasTrait(Trait::selected));
    }
    controls->level = 7;
    host->update();
    EXPECT_EQ(host->find("Output level").value(), OrvekMeter{7}.accessibilityValue());
    // No update follows, so the resize alone has to remove the meter by the next lookup.
    host->setSize({619, 720});
    EXPECT_FALSE(host->exists("Output level"));
}

class SampleBankScreenTest : public SectionPanesTest {
protected:
    // Copies the document, edits the copy and assigns it back whole. All eight pads are replaced,
    // so a setting from an earlier call is dropped, and pad must be below 8 because the index is
    // unchecked.
    void withPadSetting(std::size_t pad) {
        OrvekDocument document = controls->document.get();
        std::vector<std::optional<OrvekSampleSetting>> pads(8);
        pads[pad] = OrvekSampleSetting{};
        document.samplePads = pads;
        controls->document = document;
    }
};

TEST_F(SampleBankScreenTest, ClearPadOnlyForAPadWithASettingAndNotDuringAnImport) {
    build(false, {1280, 720});
    tap("orvek-samples-button");
    ASSERT_TRUE(host->exists("orvek-sample-bank-screen"));
    EXPECT_FALSE(host->exists("orvek-sample-clear"));
    withPadSetting(2);
    host->update();
    EXPECT_FALSE(host->exists("orvek-sample-clear")); // pad 0 is selected
    // Sample lanes are 17 plus the pad, so lane 19 is pad 2, the one with a setting. The dialog
    // counts from 1 and calls it Pad 3.
    state().lane = 19;
    host->update();
    ASSERT_TRUE(host->exists("orvek-sample-clear"));
    EXPECT_TRUE(host->find("orvek-sample-clear").isEnabled());
    // An import into another pad, 5, is enough to disable clearing pad 2.
    controls->importingSample = 5;
    host->update();
    EXPECT_FALSE(host->find("orvek-sample-clear").isEnabled());
    controls->importingSample = std::nullopt;
    host->update();
    tap("orvek-sample-clear");
    // The tap only raises the flag that shows the dialog; the setting is still there after Cancel.
    EXPECT_TRUE(state().clearingSample.get());
    const Presentation dialog = host->top();
    EXPECT_EQ(dialog.title(), "Clear Sample Pad 3?");
    dialog.press("Cancel");
    host->update();
    EXPECT_FALSE(state().clearingSample.get());
    EXPECT_TRUE(controls->document.get().samplePads->at(2).has_value());
}

} // namespace
