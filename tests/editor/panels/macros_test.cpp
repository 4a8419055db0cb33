/*
 * Tests the macros panel: its Punch and Tone pad, four macro knobs, groove browser, pattern ideas
 * and layer list. Pad geometry is checked first as pure arithmetic, then through pointer events
 * placed relative to the pad's drawn frame. Edits are read back from the controller's document and
 * from the engine's mix, and a counter of document changes shows when a gesture wrote nothing. The
 * pad and dials are located by the shapes they draw, so their corner radius and proportions are
 * part of what these helpers rely on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/panels/orvek_macros.h"
#include "panel_test_support.h"

using namespace panels_testing;

namespace {

class MacrosTest : public PanelTest {
protected:
    void showMacros(bool compact, std::int64_t lane = 3, Size size = {760, 200}) {
        OrvekMacros macros{controls, lane, compact, [this] { ++libraryOpened; }};
        show(Node(macros), size);
    }
    // The pad's frame in the host: its well, the one fill of corner radius 7.
    Rect padFrame() {
        // The first match wins. Without a pad the test is marked as failed but goes on with an
        // empty rectangle, so tests of layouts without a pad must look for the shape themselves.
        for (const auto& r : host->drawings())
            if (r.op == DrawRecord::Op::fill && r.path.shape().kind == ShapeInfo::Kind::roundedRectangle &&
                r.path.shape().cornerRadius == 7)
                return r.path.shape().rect;
        ADD_FAILURE() << "no pad";
        return {};
    }
    // Points are relative to the pad's top-left corner and at least one is required. One point
    // makes a press and release without a move; with more, the release repeats the last one.
    void touchPad(std::vector<Point> points) {
        const Rect pad = padFrame();
        host->pointerDown(pad.origin() + points.front());
        for (std::size_t i = 1; i < points.size(); ++i) host->pointerMove(pad.origin() + points[i]);
        host->pointerUp(pad.origin() + points.back());
    }
    // The side of a knob's dial, from its body circle (0.6468 of the side).
    double dialSize(const Element& knob) {
        for (const auto& r : knob.drawings(DrawRecord::Op::fill))
            if (r.path.shape().kind == ShapeInfo::Kind::circle) return r.path.shape().rect.width / (2 * 0.77 * 0.42);
        // Zero matches no expected size, so a knob without a circle fails the comparison.
        return 0;
    }
    int libraryOpened = 0;
};

} // namespace

TEST(OrvekMacrosValues, PadTouchesMapToPunchAndTone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The pad is inset by 8 on each side, which leaves 93 by 81 of 109 by 97. Punch grows to the
    // right and Tone upwards: (101, 89) gives 93 / 93 = 1 and 1 - 81 / 81 = 0. On the small pad
    // the inset leaves 0.5 across and less than nothing down, so the divisor is 1 and the offsets
    // 0.5 and 0.25 give 0.5 and 0.75. A touch that is not a number counts as the top-left corner.
    struct Case {
        Point touch;
        Size pad;
        double punch, tone;
    } cases[] = {
        {{8, 8}, {109, 97}, 0, 1},         {{101, 89}, {109, 97}, 1, 0},   {{54.5, 48.5}, {109, 97}, 0.5, 0.5},
        {{-20, 200}, {109, 97}, 0, 0},     {{500, -5}, {109, 97}, 1, 1},   // clamped to the inset area
        {{8.5, 8.25}, {16.5, 10}, 0.5, 0.75}, // too small to scale: the offset stays unscaled
        {{nan, nan}, {109, 97}, 0, 1},
    };
    for (const auto& c : cases) {
        const auto [punch, tone] = OrvekMacros::padValues(c.touch, c.pad);
        EXPECT_DOUBLE_EQ(punch, c.punch) << c.touch.x << "," << c.touch.y;
        EXPECT_DOUBLE_EQ(tone, c.tone) << c.touch.x << "," << c.touch.y;
    }
    // The inverse of `padValues`: 8 + 0.5 * 93 = 54.5 across and 8 + 0.5 * 81 = 48.5 down.
    EXPECT_EQ(OrvekMacros::dotCentre({109, 97}, 0.5, 0.5), (Point{54.5, 48.5}));
    EXPECT_EQ(OrvekMacros::dotCentre({109, 97}, 1, 1), (Point{101, 8}));
    EXPECT_EQ(OrvekMacros::mode("Browse"), OrvekMacros::Mode::browse);
    EXPECT_EQ(OrvekMacros::mode("browse"), std::nullopt);
}

TEST_F(MacrosTest, PadDragSetsPunchAndToneTogether) {
    showMacros(false);
    snapshot("macros");
    const Rect pad = padFrame();
    // The touch points below are chosen for this exact size: 101 is 109 - 8 and 89 is 97 - 8.
    EXPECT_DOUBLE_EQ(pad.width, 109);
    EXPECT_DOUBLE_EQ(pad.height, 97);

    touchPad({{8, 8}});
    EXPECT_EQ(sound().macros[0], 0.0f);
    EXPECT_EQ(sound().macros[1], 1.0f);
    EXPECT_EQ(engineMix().macros[0], 0.0f);
    EXPECT_EQ(engineMix().macros[1], 1.0f);

    // The drag crosses the middle and the bottom-right corner and ends outside the pad, where
    // clamping gives 0 for both values. Only the last point counts in the result.
    touchPad({{54.5, 48.5}, {101, 89}, {-20, 200}});
    EXPECT_EQ(sound().macros[0], 0.0f);
    EXPECT_EQ(sound().macros[1], 0.0f);
    EXPECT_FALSE(controls->undo->size()) << "not an undoable edit";

    // The dot follows: Punch 0 and Tone 0 put it at the bottom-leading corner of the inset area.
    bool dot = false;
    for (const auto& r : host->drawings())
        if (r.op == DrawRecord::Op::fill && r.path.shape().kind == ShapeInfo::Kind::circle && r.shadow &&
            r.paint.color == OrvekPalette::accentOrange) {
            // Adding the radius of 4 turns the circle's bounding corner into its centre.
            EXPECT_NEAR(r.path.shape().rect.x + 4 - pad.x, 8, 1e-9);
            EXPECT_NEAR(r.path.shape().rect.y + 4 - pad.y, 89, 1e-9);
            dot = true;
        }
    // Without this flag the test would pass when no dot is drawn at all.
    EXPECT_TRUE(dot);
}

TEST_F(MacrosTest, APadDragBackToTheSetPointWritesNothing) {
    showMacros(false);
    touchPad({{54.5, 48.5}});
    const int changes = *documentChanges;
    // Starts from the document's own mix, so the engine differs from it in Punch alone.
    OrvekMix mix = sound().mix();
    mix.macros[0] = 0.9f; // behind the document's back: a write would restore it
    orvek_set_mix(handle->pointer, &mix);
    touchPad({{54.5, 48.5}, {54.5, 48.5}});
    EXPECT_EQ(*documentChanges, changes);
    // The document still holds 0.5 for Punch, so a needless write would have replaced 0.9 in the
    // engine.
    EXPECT_EQ(engineMix().macros[0], 0.9f);
}

TEST_F(MacrosTest, MacroKnobsTurnAndReset) {
    showMacros(false);
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string name = OrvekMacros::macros[i].name;
        host->find(name).increment();
        EXPECT_FLOAT_EQ(sound().macros[i], OrvekSound::defaultSound().macros[i] + 0.05f) << name;
        EXPECT_FLOAT_EQ(engineMix().macros[i], sound().macros[i]) << name;
        // 150 points cover the whole range, so the knob reaches 1 from any starting value.
        turn(host->find(name), {150, 0});
        EXPECT_EQ(sound().macros[i], 1.0f) << name;
        EXPECT_EQ(host->find(name).value(), "100%");
        Element knob = host->find(name);
        knob.doubleTap(dialCentre(knob));
        // A double tap on the dial resets the knob; Glue goes back to 0, the other three to 0.5.
        EXPECT_EQ(sound().macros[i], name == "Glue" ? 0.0f : 0.5f) << name;
    }
}

TEST_F(MacrosTest, CompactLayoutHasSmallerKnobsAndNoPad) {
    showMacros(false);
    EXPECT_NEAR(dialSize(host->find("Punch")), 49, 1e-6);
    showMacros(true, 3, {520, 300});
    EXPECT_NEAR(dialSize(host->find("Width")), 39, 1e-6);
    for (const auto& r : host->drawings())
        EXPECT_FALSE(r.op == DrawRecord::Op::fill && r.path.shape().cornerRadius == 7) << "a pad";
    snapshot("macros_compact");
}

TEST_F(MacrosTest, BrowseListsTheCurrentKitsGroovesAndLoadsOne) {
    showMacros(false, 3, {760, 600});
    host->find("Browse").tap();
    host->find("Genre library").tap();
    EXPECT_EQ(libraryOpened, 1);

    const auto grooves = controls->factoryGrooves();
    ASSERT_FALSE(grooves.empty());
    for (const auto& g : grooves) {
        EXPECT_TRUE(host->exists(g.name + ", " + std::to_string(g.tempo) + " BPM")) << g.name;
    }
    snapshot("macros_browse");
    const auto& last = grooves.back();
    host->find(last.name + ", " + std::to_string(last.tempo) + " BPM").activate();
    EXPECT_EQ(controls->document->tempo, last.tempo);
    // Compares the first row with the factory data of kit 0, which shows that the steps were
    // loaded along with the tempo.
    EXPECT_EQ(controls->currentGrid().rows[0], orvek_factory_groove(0, static_cast<std::uint32_t>(last.id))->state.rows[0]);

    controls->setKit(1);
    const auto other = controls->factoryGrooves();
    // The lists must differ, or the loop below could pass on a panel that still shows the old kit.
    // The panel is not shown again, so it has to follow the kit change itself.
    ASSERT_NE(other, grooves);
    for (const auto& g : other) EXPECT_TRUE(host->exists(g.name + ", " + std::to_string(g.tempo) + " BPM")) << g.name;
}

TEST_F(MacrosTest, MenuAndChipsOfferTheSameIdeasAndApplyEachOnce) {
    showMacros(false);
    host->find("Vary Pattern").tap();
    EXPECT_EQ(host->top().menuItems(), (std::vector<std::string>{"More Energy", "Less Busy", "Fills", "Variation"}));
    // The menu is a layer on top of the panel and is closed before the chips, which carry the same
    // names, are looked up in the panel.
    host->top().dismiss();
    for (const char* chip : {"More Energy", "Less Busy", "Fills", "Variation"}) EXPECT_TRUE(host->exists(chip));

    // A grid on which each idea in turn changes something.
    controls->writeSteps(1, 1, 1, 4);  // Less Busy clears it
    controls->writeSteps(14, 14, 1, 2); // Variation moves it to step 15
    host->find("More Energy").tap();
    EXPECT_EQ(controls->currentGrid().level(0, 0), 2u);
    host->find("Vary Pattern").tap();
    host->top().choose("Less Busy");
    EXPECT_EQ(controls->currentGrid().level(4, 1), 0u);
    host->find("Fills").tap();
    EXPECT_EQ(controls->currentGrid().level(15, 15), 2u);
    host->find("Vary Pattern").tap();
    host->top().choose("Variation");
    // The order of the ideas matters because all four work on one grid. Applied twice, Variation
    // would have carried the step past 15 and left this cell empty.
    EXPECT_EQ(controls->currentGrid().level(2, 15), 1u) << "rotated once";
    EXPECT_EQ(controls->currentGrid().level(2, 14), 0u);
}

TEST_F(MacrosTest, LayersModeShowsTheSelectedLane) {
    showMacros(false, 16, {760, 220});
    host->find("Layers").tap();
    EXPECT_TRUE(host->find("Layers").hasTrait(Trait::selected));
    EXPECT_TRUE(host->exists("Acid"));
    EXPECT_TRUE(host->exists("Resonant bass synthesizer"));
    // The layer list takes the place of the macro knobs.
    EXPECT_FALSE(host->exists("Punch"));
}
