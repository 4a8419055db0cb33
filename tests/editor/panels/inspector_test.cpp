/*
 * Checks the inspector on two levels: its static helpers and the layer lists are called directly
 * with plain values, while the panel itself is built into a host and worked through taps, drags
 * and steps on its elements. A panel test shows the inspector for a lane, acts on elements found
 * by label, then compares what the panel shows with the controller's sound and the engine's mix.
 * Calling showInspector again within a test replaces the host but keeps the controller and the
 * recorded selections. The waveform tests read recorded draw calls, in which the centre line comes
 * first and the waveform second.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "editor/panels/orvek_inspector.h"
#include "editor/panels/orvek_layers.h"
#include "panel_test_support.h"

using namespace panels_testing;

namespace {

// GoogleTest creates a new fixture for each test, so sound edits and recorded selections carry
// over between the inspectors shown in one test but not between tests.
class InspectorTest : public PanelTest {
protected:
    void showInspector(std::int64_t lane, bool showsTiming = false) {
        // The callback only records the lane asked for. The inspector keeps showing the lane it
        // was built with until showInspector runs again.
        OrvekInspector inspector{controls, lane, [this](std::int64_t l) { selected.push_back(l); }, showsTiming};
        show(Node(inspector), {314, 520});
    }
    void chooseMode(const std::string& title) { host->find(title).tap(); }
    // The waveform's segments: every stroke with a gradient paint.
    std::vector<DrawRecord> waveStrokes() {
        std::vector<DrawRecord> out;
        // The centre line is stroked in a plain colour, so the gradient alone tells the waveform
        // from it.
        for (const auto& r : host->drawings())
            if (r.op == DrawRecord::Op::stroke && r.paint.isGradient()) out.push_back(r);
        return out;
    }
    // Never cleared by showInspector, so a test that shows a second inspector looks at the last
    // entry.
    std::vector<std::int64_t> selected;
};

// What drawWaveform draws for `wave` on a canvas of `size`.
std::vector<DrawRecord> drawn(const std::vector<std::pair<float, float>>& wave, Size size) {
    std::vector<DrawRecord> records;
    // The draw calls land in records in the order they are made, which lets the tests address them
    // by index.
    GraphicsContext g(nullptr, 1, &records);
    OrvekInspector::drawWaveform(g, size, wave);
    return records;
}

} // namespace

TEST(OrvekInspectorValues, ModesByExactRawValue) {
    EXPECT_EQ(OrvekInspector::mode("Layers"), OrvekInspector::Mode::layers);
    EXPECT_EQ(OrvekInspector::mode("Mix"), OrvekInspector::Mode::mix);
    // Matching respects case and trailing spaces; a near miss gives no mode instead of a default
    // one.
    EXPECT_EQ(OrvekInspector::mode("mix"), std::nullopt);
    EXPECT_EQ(OrvekInspector::mode("Synth "), std::nullopt);
}

TEST(OrvekInspectorValues, PanText) {
    struct Case {
        float pan;
        const char* text;
    } cases[] = {{0, "C"},          {1.0f / 128, "C"}, {-1.0f / 128, "C"}, {1.0f / 64, "R1"}, {-0.75f, "L75"},
                 {0.02f, "R1"},     {-0.5f, "L50"},    {0.25f, "R25"},     {1, "R100"},       {-1, "L100"}};
    for (const auto& c : cases) EXPECT_EQ(OrvekInspector::panText(c.pan), c.text) << c.pan;
}

TEST(OrvekInspectorValues, WaveformDrawing) {
    const Size size{200, 72};
    // No pairs: only the centre line.
    auto empty = drawn({}, size);
    // The size is asserted before indexing, because reading a missing record would be undefined
    // behaviour.
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].path, Path::line({0, 36}, {200, 36}));
    EXPECT_DOUBLE_EQ(empty[0].stroke.lineWidth, 0.7);
    EXPECT_EQ(empty[0].paint.color, OrvekPalette::accentPurple.opacity(0.22));

    // Silence: zero-length segments on the centre line.
    auto silent = drawn(std::vector<std::pair<float, float>>(160, {0, 0}), size);
    ASSERT_EQ(silent.size(), 2u);
    auto flat = segments(silent[1]);
    ASSERT_EQ(flat.size(), 160u);
    for (const auto& s : flat) {
        EXPECT_DOUBLE_EQ(s.top, 36);
        EXPECT_DOUBLE_EQ(s.bottom, 36);
    }
    EXPECT_DOUBLE_EQ(flat.back().x, 200);
    // The width is 0.72 of the spacing but at least 1: here 200 / 159 * 0.72 is about 0.91, so the
    // lower bound applies.
    EXPECT_DOUBLE_EQ(silent[1].stroke.lineWidth, std::max(1.0, 200.0 / 159 * 0.72));

    // Two pairs span the width; one pair stands at x = 0.
    auto two = segments(drawn({{0, 0.1f}, {-0.1f, 0}}, size)[1]);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_DOUBLE_EQ(two[0].x, 0);
    EXPECT_DOUBLE_EQ(two[1].x, 200);
    // With a single pair the spacing has no second point to divide by, so this covers the count
    // minus one being zero.
    auto one = segments(drawn({{-0.2f, 0.2f}}, size)[1]);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_DOUBLE_EQ(one[0].x, 0);

    // The loudest point reaches 0.44 of the height from the centre, positive values above it.
    auto peaked = drawn({{-0.25f, 0.5f}, {-0.5f, 0.1f}, {0, 0}}, size);
    auto s = segments(peaked[1]);
    EXPECT_NEAR(s[0].top, 36 - 0.44 * 72, 1e-9);
    EXPECT_NEAR(s[1].bottom, 36 + 0.44 * 72, 1e-9);
    EXPECT_NEAR(s[0].bottom, 36 + 0.22 * 72, 1e-9);
    EXPECT_DOUBLE_EQ(s[2].x, 200);
    EXPECT_TRUE(peaked[1].paint.isGradient());
}

TEST(OrvekLayersLines, FollowTheMaskAndTheAcidLane) {
    using Lines = std::vector<std::pair<std::string, std::string>>;
    // The mask holds one bit per layer: 5 has bits 0 and 2 set, which gives the first and third
    // names and skips the second.
    EXPECT_EQ(OrvekLayers::lines(3, 5), (Lines{{"Transient", "waveform.path"}, {"Tail", "waveform.path.ecg"}}));
    EXPECT_EQ(OrvekLayers::lines(3, 0), Lines{});
    EXPECT_EQ(OrvekLayers::lines(0, 7).size(), 3u);
    // Lane 16 has one fixed line whatever the mask, so 0 does not empty its list as it does for
    // lane 3.
    EXPECT_EQ(OrvekLayers::lines(16, 0), (Lines{{"Resonant bass synthesizer", "waveform"}}));
    EXPECT_EQ(OrvekLayers::lines(16, 7), (Lines{{"Resonant bass synthesizer", "waveform"}}));
}

TEST_F(InspectorTest, VoiceButtonsAskTheOwnerForTheNeighbouringLane) {
    showInspector(0);
    host->find("Previous voice").tap();
    host->find("Next voice").tap();
    // Lanes run from 0 to 16 and wrap, so the one before 0 is 16. The second entry is 1, not 0,
    // because the panel still shows lane 0 after the first tap.
    EXPECT_EQ(selected, (std::vector<std::int64_t>{16, 1}));
    showInspector(16);
    host->find("Next voice").activate();
    EXPECT_EQ(selected.back(), 0);
    EXPECT_TRUE(host->exists("Acid"));
}

// The cases run in order and each starts from the value the last one left. The numbers fit a drag
// of 150 points for the full range and a step of a twentieth of it: Pan at 0.1 dragged by -45
// moves 45 / 150 * 2 = 0.6 down to -0.5. Dragging right or up raises a value, and the 300 point
// drag on Decay stops at 2.
TEST_F(InspectorTest, KnobsSetTheLanesVoiceParameters) {
    const std::int64_t lane = 5;
    showInspector(lane);
    struct Case {
        const char* knob;
        std::int64_t parameter;
        std::function<void(Element)> act;
        float expected;
        const char* text;
    } cases[] = {
        {"Tune", 0, [](Element e) { turn(e, {75, 0}); }, 24, "+24.0 st"},
        {"Tune", 0, [](Element e) { e.decrement(); }, 21.6f, "+21.6 st"},
        {"Pan", 1, [](Element e) { e.increment(); }, 0.1f, "R10"},
        {"Pan", 1, [](Element e) { turn(e, {-45, 0}); }, -0.5f, "L50"},
        {"Decay", 2, [](Element e) { e.decrement(); }, 0.9125f, "0.91\u00d7"},
        {"Decay", 2, [](Element e) { turn(e, {0, -300}); }, 2, "2.00\u00d7"},
        {"Gain", 3, [](Element e) { turn(e, {0, 30}); }, -6, "-6.0 dB"},
        {"Gain", 3, [](Element e) { e.increment(); }, -4.5f, "-4.5 dB"},
    };
    for (const auto& c : cases) {
        c.act(host->find(c.knob));
        // Voice parameters lie in one flat array, four to a lane, so Pan of lane 5 is at 5 * 4 + 1
        // = 21.
        EXPECT_NEAR(sound().voices[lane * 4 + c.parameter], c.expected, 1e-5) << c.knob;
        // The engine is read straight after the action, so an edit has to reach it without a
        // further step.
        EXPECT_FLOAT_EQ(engineMix().voices[lane * 4 + c.parameter], sound().voices[lane * 4 + c.parameter]) << c.knob;
        EXPECT_EQ(host->find(c.knob).value(), c.text);
    }
    // Other lanes are untouched.
    EXPECT_EQ(sound().voices[4 * 4 + 0], OrvekSound::defaultSound().voices[4 * 4 + 0]);
}

TEST_F(InspectorTest, WaveformFollowsTuneAndDecayAndIsNotRenderedAgainOtherwise) {
    showInspector(0);
    const auto first = waveStrokes();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(controls->cachedWave.has_value());

    // Mark the cached picture: a render replaces it, a reuse keeps showing the mark.
    auto& pairs = controls->cachedWave->second;
    // The values are changed in place without telling the host, so only the cache can bring them
    // to the screen.
    for (auto& p : pairs) p = {-0.01f, 0.02f};
    // Both the drawing and the cache must carry the mark; the drawing alone could be a fresh
    // render that also has height.
    auto marked = [&] {
        const auto strokes = waveStrokes();
        return strokes.size() == 1 && segments(strokes[0]).front().top < segments(strokes[0]).front().bottom &&
               controls->cachedWave->second.front() == std::pair{-0.01f, 0.02f};
    };
    host->invalidate();
    EXPECT_TRUE(marked()) << "a rebuild that changes nothing";
    host->find("Pan").increment();
    host->find("Gain").decrement();
    EXPECT_TRUE(marked()) << "pan and gain do not shape the waveform";

    host->find("Tune").increment();
    EXPECT_FALSE(marked());
    const auto tuned = waveStrokes();
    // Comparing with the earlier path shows that the new tune shaped the picture, not merely that
    // the mark is gone.
    EXPECT_NE(tuned[0].path, first[0].path);

    host->find("Decay").decrement();
    EXPECT_NE(waveStrokes()[0].path, tuned[0].path);
}

TEST_F(InspectorTest, SynthEffectRowsExpandOneAtATime) {
    showInspector(3);
    EXPECT_FALSE(host->exists("Filter"));
    host->find("Drive amount").tap();
    EXPECT_TRUE(host->exists("Drive"));
    host->find("Comp amount").tap();
    EXPECT_FALSE(host->exists("Drive"));
    EXPECT_TRUE(host->exists("Comp"));
    snapshot("inspector_synth");

    // Another mode keeps the expansion for the return to Synth.
    chooseMode("Mix");
    EXPECT_FALSE(host->exists("Comp amount"));
    chooseMode("Synth");
    // The open row has to be remembered outside the Synth view, since that view's rows are gone
    // while Mix is shown.
    EXPECT_TRUE(host->exists("Comp"));
    host->find("Comp amount").tap();
    EXPECT_FALSE(host->exists("Comp"));
    EXPECT_FALSE(host->exists("Filter"));
}

TEST_F(InspectorTest, MixModeTogglesMuteAndSolo) {
    const std::int64_t lane = 2;
    showInspector(lane);
    chooseMode("Mix");
    EXPECT_TRUE(host->find("Mix").hasTrait(Trait::selected));
    EXPECT_FALSE(host->find("Synth").hasTrait(Trait::selected));
    EXPECT_TRUE(host->exists(controls->laneName(lane)));
    EXPECT_FALSE(host->find("Mute").hasTrait(Trait::selected));
    host->find("Mute").tap();
    EXPECT_TRUE(sound().isMuted(lane));
    // Mute and solo are masks with one bit per lane, so lane 2 alone gives 4.
    EXPECT_EQ(engineMix().muted, 1u << lane);
    EXPECT_TRUE(host->find("Mute").hasTrait(Trait::selected));
    host->find("Solo").tap();
    EXPECT_EQ(engineMix().solo, 1u << lane);
    EXPECT_TRUE(host->find("Solo").hasTrait(Trait::selected));
    snapshot("inspector_mix");
    // This bypasses the button, so the button must take its state from the document and not from
    // its own taps.
    controls->toggleMute(lane); // from elsewhere
    EXPECT_FALSE(host->find("Mute").hasTrait(Trait::selected));
    EXPECT_EQ(host->findAll("Tune").size(), 1u);
}

TEST_F(InspectorTest, LayersModeListsTheKitsLayers) {
    showInspector(2);
    chooseMode("Layers");
    // The names expected below depend on this engine data: mask 3 has bits 0 and 1 set, for
    // Transient and Body. If the kit's data differs, the test stops here.
    ASSERT_EQ(orvek_pad_layers(0, 2), 3);
    EXPECT_TRUE(host->exists("Transient"));
    EXPECT_TRUE(host->exists("Body"));
    EXPECT_FALSE(host->exists("Tail"));
    EXPECT_EQ(host->findAll("Decay").size(), 1u);
    snapshot("inspector_layers");

    showInspector(16);
    // The new host starts in Synth mode again, so the mode has to be chosen once more.
    chooseMode("Layers");
    EXPECT_TRUE(host->exists("Resonant bass synthesizer"));
    EXPECT_FALSE(host->exists("Transient"));
}

TEST_F(InspectorTest, TimingStripOnlyWhenAsked) {
    showInspector(3, false);
    EXPECT_FALSE(host->exists("Swing"));
    showInspector(3, true);
    EXPECT_TRUE(host->exists("Swing"));
    EXPECT_TRUE(host->exists("Humanize"));
    snapshot("inspector_synth_timing");
}
