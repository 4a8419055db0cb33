/*
 * Tests the mixer's channel strips and the effects panel, both editing the sound through the
 * shared controller. A control is operated by its label, then the document, the engine's mix and
 * the rebuilt control are compared, so a break at any of these stages shows up. Some tests change
 * the document directly to see whether the panel follows. Mixer layout is judged from the frames
 * of the mute buttons, one per strip, and effect rows by whether their slider exists.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "editor/panels/orvek_effect_row.h"
#include "editor/panels/orvek_effects.h"
#include "editor/panels/orvek_mixer.h"
#include "panel_test_support.h"

using namespace panels_testing;

namespace {

// Both ends are included; a start beyond the end gives an empty list.
std::vector<std::int64_t> lanes(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> out;
    for (std::int64_t l = from; l <= to; ++l) out.push_back(l);
    return out;
}

class MixerTest : public PanelTest {
protected:
    void showMixer(std::vector<std::int64_t> tracks, double width = 900) {
        show(Node(OrvekMixer{controls, std::move(tracks), Text("BANKS")}), {width, 700});
    }
    // The strips' M buttons, in the order the grid shows them.
    std::vector<Element> muteButtons() {
        std::vector<Element> out;
        // Names are unique per lane, unlike "Gain", so all 17 lanes are tried and those without a
        // strip add nothing. This collects in lane order, whatever the layout.
        for (std::int64_t l = 0; l < 17; ++l)
            for (auto& e : host->findAll("Mute " + controls->laneName(l))) out.push_back(e);
        // Sorts into reading order, by row and then from left to right. Frames are compared
        // exactly, so buttons of one row must share the same y.
        std::sort(out.begin(), out.end(), [](const Element& a, const Element& b) {
            return a.frame().y != b.frame().y ? a.frame().y < b.frame().y : a.frame().x < b.frame().x;
        });
        return out;
    }
};

class EffectsTest : public PanelTest {
protected:
    void SetUp() override { show(Node(OrvekEffects{controls}), {320, 300}); }
    // The slider carries the bare effect name and exists only while its row is open; the row
    // itself is found as "Filter amount" and the like.
    bool sliderShown(const std::string& effect) { return host->exists(effect); }
};

} // namespace

TEST_F(MixerTest, ShowsOneStripPerLaneInListOrder) {
    showMixer(lanes(8, 15));
    const auto buttons = muteButtons();
    ASSERT_EQ(buttons.size(), 8u);
    // The sorted buttons are compared with the list order, so this checks positions and not just
    // presence.
    for (std::int64_t i = 0; i < 8; ++i) EXPECT_EQ(buttons[i].label(), "Mute " + controls->laneName(8 + i));
    EXPECT_TRUE(host->exists("BANKS"));
    EXPECT_EQ(host->findAll("Gain").size(), 8u);
    snapshot("mixer_bank_b");

    showMixer({16});
    EXPECT_EQ(host->findAll("Gain").size(), 1u);
    EXPECT_TRUE(host->exists("Mute Acid"));
    EXPECT_TRUE(host->exists("Pan Acid"));
}

TEST_F(MixerTest, GridFitsColumnsOfAtLeast104Points) {
    // The grid is the panel's width less its margins of 12.
    for (auto [gridWidth, columns] : {std::pair{215.0, 2}, {214.0, 1}, {900.0 - 24, 7}}) {
        showMixer(lanes(0, 7), gridWidth + 24);
        const auto buttons = muteButtons();
        ASSERT_EQ(buttons.size(), 8u);
        int firstRow = 0;
        // Counts the buttons level with the first one, itself included; the sort guarantees that
        // it stands in the top row.
        for (const auto& b : buttons) firstRow += std::abs(b.frame().y - buttons[0].frame().y) < 0.5;
        EXPECT_EQ(firstRow, columns) << gridWidth;
    }
}

TEST_F(MixerTest, StripControlsEditTheLaneThroughTheController) {
    showMixer(lanes(0, 7));
    const std::int64_t lane = 3;
    const std::string name = controls->laneName(lane);
    auto gains = host->findAll("Gain");
    // The gain knobs share one label, so the strip is picked by position. This works because the
    // list starts at lane 0 and has no gaps.
    Element gain = gains[lane];
    EXPECT_EQ(gain.value(), "+0.0 dB");

    turn(gain, {0, 25}); // a sixth of the span of 30 dB down
    EXPECT_FLOAT_EQ(sound().voices[lane * 4 + 3], -5.0f);
    EXPECT_FLOAT_EQ(engineMix().voices[lane * 4 + 3], -5.0f);
    EXPECT_EQ(host->findAll("Gain")[lane].value(), "-5.0 dB");
    // A step is a twentieth of the span, 1.5 dB.
    host->findAll("Gain")[lane].decrement();
    EXPECT_FLOAT_EQ(sound().voices[lane * 4 + 3], -6.5f);
    // 300 points up would add 60 dB, far beyond the upper limit of 6.
    turn(host->findAll("Gain")[lane], {0, -300});
    EXPECT_FLOAT_EQ(sound().voices[lane * 4 + 3], 6.0f) << "the knob keeps to its range";

    Element pan = host->find("Pan " + name);
    pan.increment();
    // A step of the strip's pan is 0.2, a tenth of its span of 2.
    EXPECT_NEAR(sound().voices[lane * 4 + 1], 0.2, 1e-6);
    EXPECT_NEAR(engineMix().voices[lane * 4 + 1], 0.2, 1e-6);
    // The drag is long enough to hit the left limit from any position.
    pan.drag({-1000, 0}, 2);
    EXPECT_FLOAT_EQ(sound().voices[lane * 4 + 1], -1.0f);

    Element mute = host->find("Mute " + name);
    EXPECT_FALSE(mute.hasTrait(Trait::selected));
    mute.tap();
    EXPECT_TRUE(sound().isMuted(lane));
    // Lane 3 is bit 3, the value 8; equality also rules out changes to other lanes.
    EXPECT_EQ(engineMix().muted, 1u << lane);
    EXPECT_TRUE(host->find("Mute " + name).hasTrait(Trait::selected));
    host->find("Solo " + name).activate();
    EXPECT_TRUE(sound().isSoloed(lane));
    EXPECT_EQ(engineMix().solo, 1u << lane);
    EXPECT_TRUE(host->find("Solo " + name).hasTrait(Trait::selected));
    host->find("Mute " + name).tap();
    EXPECT_FALSE(sound().isMuted(lane));
    EXPECT_FALSE(host->find("Mute " + name).hasTrait(Trait::selected));
}

TEST_F(MixerTest, ShowsChangesMadeElsewhere) {
    showMixer(lanes(0, 7));
    const std::string name = controls->laneName(5);
    controls->toggleMute(5);
    // Changes only the document, without passing the value to the engine, so just the panel's
    // display is checked afterwards.
    setSound([](OrvekSound& s) { s.voices[5 * 4 + 3] = -12; });
    EXPECT_TRUE(host->find("Mute " + name).hasTrait(Trait::selected));
    EXPECT_EQ(host->findAll("Gain")[5].value(), "-12.0 dB");
}

TEST_F(EffectsTest, AFreshPanelOpensFilterAndOneRowAtATime) {
    snapshot("effects");
    EXPECT_TRUE(sliderShown("Filter"));
    EXPECT_FALSE(sliderShown("Drive"));
    EXPECT_FALSE(sliderShown("Comp"));
    host->find("Filter amount").tap();
    EXPECT_FALSE(sliderShown("Filter"));
    EXPECT_FALSE(sliderShown("Drive"));
    host->find("Drive amount").tap();
    EXPECT_TRUE(sliderShown("Drive"));
    host->find("Comp amount").activate();
    EXPECT_FALSE(sliderShown("Drive"));
    EXPECT_TRUE(sliderShown("Comp"));
    // The arguments are the open row and the tapped one; -1 means that no row is open.
    EXPECT_EQ(OrvekEffects::toggleRow(2, 2), -1);
    EXPECT_EQ(OrvekEffects::toggleRow(-1, 0), 0);
}

TEST_F(EffectsTest, PowerSwitchesBetweenOffAndTheDefaultAmount) {
    setSound([](OrvekSound& s) {
        s.effects = {0, 0.25f, 0.7f};
    });
    // An amount of 0 is what "off" means, so the button's label follows from the amount alone and
    // no separate switch is stored.
    EXPECT_TRUE(host->exists("Enable Filter"));
    EXPECT_TRUE(host->exists("Disable Drive"));
    EXPECT_TRUE(host->exists("Disable Comp"));

    host->find("Disable Drive").tap();
    // Switching off overwrites the amount with 0, which is why 0.25 cannot come back below.
    EXPECT_EQ(sound().effects[1], 0.0f);
    EXPECT_EQ(engineMix().effects[1], 0.0f);
    host->find("Enable Drive").tap();
    EXPECT_EQ(sound().effects[1], 0.5f) << "the default amount, not the earlier 0.25";
    EXPECT_EQ(engineMix().effects[1], 0.5f);
    host->find("Disable Comp").activate();
    EXPECT_EQ(sound().effects[2], 0.0f);
}

TEST_F(EffectsTest, TheSliderOfAnOffEffectLightsItsSymbols) {
    // Filter is open and off.
    auto symbolOpacity = [&](const std::string& symbol) {
        for (const auto& r : host->drawings())
            if (r.op == DrawRecord::Op::symbol && r.text == symbol) return r.paint.color.alpha * r.opacity;
        // A negative result cannot be mistaken for an opacity, so a missing symbol fails the
        // comparison.
        return -1.0;
    };
    // The button's label changes with its state, so it is looked up anew from the current amount
    // on each call. It must draw at least one symbol, since the first is taken unchecked.
    auto powerColour = [&] { return host->find(sound().effects[0] > 0 ? "Disable Filter" : "Enable Filter")
                                 .drawings(DrawRecord::Op::symbol).front().paint.color; };
    EXPECT_EQ(powerColour(), OrvekPalette::textTertiary);
    EXPECT_NEAR(symbolOpacity("waveform.path"), 0.33, 1e-9);

    Element slider = host->find("Filter");
    slider.increment();
    EXPECT_GT(sound().effects[0], 0.0f);
    EXPECT_FLOAT_EQ(engineMix().effects[0], sound().effects[0]);
    EXPECT_EQ(powerColour(), OrvekPalette::accentPurple);
    // One step above 0 already gives the full lit opacity: the look depends on on or off, not on
    // the amount.
    EXPECT_NEAR(symbolOpacity("waveform.path"), 0.9, 1e-9);
    host->find("Filter").drag({1000, 0}, 2);
    EXPECT_EQ(sound().effects[0], 1.0f);
}
