/*
 * Checks the swing and humanize knobs: the text they show, how values are rounded, and that an
 * edit arrives both in the document, read with sound(), and in the engine, read with engineMix().
 * Some tests work the knobs as a user would, others call the static setters directly.
 */
#include <gtest/gtest.h>

#include "editor/panels/orvek_timing_controls.h"
#include "panel_test_support.h"

using namespace panels_testing;

namespace {

class TimingControlsTest : public PanelTest {
protected:
    void SetUp() override { show(Node(OrvekTimingControls{controls}), {300, 33}); }
};

} // namespace

TEST_F(TimingControlsTest, KnobsShowTheStoredPercentages) {
    setSound([](OrvekSound& s) {
        s.swing = 58;
        s.humanize = 12;
    });
    EXPECT_EQ(host->find("Swing").value(), "58%");
    EXPECT_EQ(host->find("Humanize").value(), "12%");
}

TEST_F(TimingControlsTest, ValuesRoundHalvesAwayFromZero) {
    struct Case {
        double swing, humanize;
        std::uint32_t storedSwing, storedHumanize;
    } cases[] = {{62.5, 0.5, 63, 1}, {62.49, 0.49, 62, 0}, {75, 100, 75, 100}, {50.5, 99.5, 51, 100}};
    // Rounding halves to even would store 62 for 62.5, 0 for 0.5 and 50 for 50.5, so these cases
    // tell the two rules apart.
    for (const auto& c : cases) {
        OrvekTimingControls::setSwing(*controls, c.swing);
        OrvekTimingControls::setHumanize(*controls, c.humanize);
        EXPECT_EQ(sound().swing, c.storedSwing) << c.swing;
        EXPECT_EQ(sound().humanize, c.storedHumanize) << c.humanize;
        EXPECT_EQ(engineMix().swing, c.storedSwing);
        EXPECT_EQ(engineMix().humanize, c.storedHumanize);
    }
}

TEST_F(TimingControlsTest, DragsAndAdjustmentsReachDocumentAndEngine) {
    // 75 points right over a span of 25 from 50 gives 62.5, stored as 63.
    turn(host->find("Swing"), {75, 0});
    EXPECT_EQ(sound().swing, 63u);
    EXPECT_EQ(engineMix().swing, 63u);
    EXPECT_EQ(host->find("Swing").value(), "63%");

    host->find("Humanize").increment(); // a twentieth of 0 to 100
    EXPECT_EQ(sound().humanize, 5u);
    EXPECT_EQ(engineMix().humanize, 5u);
    host->find("Humanize").decrement();
    host->find("Humanize").decrement(); // clamped at 0
    EXPECT_EQ(sound().humanize, 0u);
}

TEST_F(TimingControlsTest, AValueThatRoundsToTheStoredOneSendsNothing) {
    OrvekTimingControls::setSwing(*controls, 62);
    // A copy of the count, to compare after the calls that should change nothing.
    const int changes = *documentChanges;
    // Change the engine's swing behind the document's back: an edit that writes would restore it.
    OrvekMix mix = controls->document->sound.mix();
    mix.swing = 70;
    orvek_set_mix(handle->pointer, &mix);

    OrvekTimingControls::setSwing(*controls, 61.6);
    // 61.6 and 62.4 both round to the stored 62, and 0.3 rounds to the stored 0.
    OrvekTimingControls::setSwing(*controls, 62.4);
    OrvekTimingControls::setHumanize(*controls, 0.3);
    EXPECT_EQ(*documentChanges, changes);
    // One mix carries both swing and humanize, so a write from any of the three calls would have
    // put 62 back.
    EXPECT_EQ(engineMix().swing, 70u);
}
