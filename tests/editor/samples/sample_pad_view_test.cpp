// The bank view alone: its cells in every pad state, what each control reports, and the gate
// button's holds.
#include "samples_test_support.h"

#include <functional>

using namespace samples_testing;

namespace {

// Builds on readyPad, so the source is ready and the asset identity is set. The playing flag alone
// does not turn the cell's control into a stop button, as the last two rows of the table below
// show.
OrvekSamplePadState gatedPad(std::string name, bool playing = false) {
    OrvekSamplePadState state = readyPad(std::move(name));
    state.mode = Mode::gated;
    state.isPlaying = playing;
    return state;
}

} // namespace

// Each case goes in at index 1 while the selection stays at its default 0, so pad 2 is shown
// unselected throughout. Ids and labels count pads from 1: index 1 gives "orvek-sample-select-2"
// and "PAD 2".
TEST_F(BankViewTest, CellsShowEveryPadState) {
    OrvekSamplePadState playingMissing = withSource(Source::missing("Lost"));
    playingMissing.isPlaying = true; // a one-shot pad that sounds shows its stop button, ready or not
    const struct Case {
        OrvekSamplePadState state;
        std::string name;  // the cell's name line
        std::string value; // the select button's accessibility value
        std::string control;
        bool controlEnabled;
    } cases[] = {
        {readyPad("Kick 01"), "Kick 01", "Kick 01", "Trigger sample pad 2", true},
        {withSource(Source::missing("Snare")), "Snare", "Missing sample: Snare", "Trigger sample pad 2", false},
        {withSource(Source::empty()), "Empty", "Empty", "Trigger sample pad 2", false},
        {withSource(Source::importing()), "Importing…", "Importing…", "Trigger sample pad 2", false},
        {playingMissing, "Lost", "Missing sample: Lost", "Stop sample pad 2", true},
        {gatedPad("Pad"), "Pad", "Pad", "Trigger sample pad 2", true},
        {gatedPad("Pad", true), "Pad", "Pad", "Trigger sample pad 2", true},
    };
    // The host from the first case is kept and given a new root for each later one, so a case also
    // checks that the cell leaves the previous state behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value + " / " + c.control);
        show(bankWith(1, c.state));
        const Element select = host->find("orvek-sample-select-2");
        EXPECT_EQ(select.label(), "Select sample pad 2");
        EXPECT_EQ(select.value(), c.value);
        EXPECT_EQ(select.texts(), (std::vector<std::string>{"PAD 2", c.name}));
        // The expected label decides which id to look for, because the trigger and stop buttons
        // are separate elements with their own ids. The same flag picks the expected symbol, so a
        // stop button is expected to draw "stop.fill" whatever the mode.
        const bool stops = c.control.starts_with("Stop");
        const Element control = host->find(stops ? "orvek-sample-stop-2" : "orvek-sample-trigger-2");
        EXPECT_EQ(control.label(), c.control);
        EXPECT_EQ(control.isEnabled(), c.controlEnabled);
        // Both conditions count: a ready pad in the mode it starts with shows the plain play
        // symbol, and a gated one shows "playpause.fill" plus the hint that explains how to hold
        // through accessibility.
        const bool gate = c.state.mode == Mode::gated && c.state.source.kind == Source::Kind::ready;
        EXPECT_EQ(control.symbols(), (std::vector<std::string>{stops ? "stop.fill" : gate ? "playpause.fill" : "play.fill"}));
        if (gate) {
            EXPECT_EQ(control.hint(), "Activate once to hold, then again to release.");
        }
        EXPECT_TRUE(control.hasTrait(Trait::button));
    }
}

TEST_F(BankViewTest, AShortListShowsEmptyPadsAndTheSelectionIsClamped) {
    OrvekSamplePadState playing = gatedPad("Hold", true);
    // Anything below the list selects the first pad: -3 and 0 must give the same view.
    for (std::int64_t selected : {-3, 0}) {
        show({playing, readyPad("Two")}, selected);
        EXPECT_TRUE(host->find("orvek-sample-select-1").hasTrait(Trait::selected)) << selected;
        EXPECT_FALSE(host->find("orvek-sample-select-2").hasTrait(Trait::selected));
        // The list holds two states, yet pad 8 still has a cell. It behaves like a pad with an
        // empty source: value "Empty" and a disabled trigger.
        EXPECT_EQ(host->find("orvek-sample-select-8").value(), "Empty");
        EXPECT_FALSE(host->find("orvek-sample-trigger-8").isEnabled());
        // The playing gated pad is the selected one, so the bank adds a stop button of its own,
        // with the text "Stop Pad 1". This differs from the "Stop sample pad N" label that a
        // one-shot cell carries.
        EXPECT_EQ(host->find("orvek-sample-stop-1").texts(), (std::vector<std::string>{"Stop Pad 1"}));
    }
    // Above 7 selects pad 8, a pad the list does not hold: its editor shows the empty pad, and
    // every callback of the editor and the bank carries 7; the select buttons report their own.
    show({playing, readyPad("Two")}, 12);
    // 12 is clamped to index 7, which the ids and texts show as pad 8.
    EXPECT_TRUE(host->find("orvek-sample-select-8").hasTrait(Trait::selected));
    EXPECT_FALSE(host->exists("orvek-sample-stop-1")) << "pad 1 is not selected";
    const Element editor = host->find("Sample pad editor");
    EXPECT_EQ(editor.texts(), (std::vector<std::string>{"PAD 8", "Empty", "Import Audio…",
                                                        "Import an instrument hit, vocal, or audio clip."}));
    host->find("orvek-sample-import").tap();
    host->find("orvek-sample-select-2").tap();
    host->find("orvek-sample-trigger-2").tap();
    host->find("orvek-sample-trigger-8").tap(); // disabled: nothing
    // The exact list also proves that the tap on the disabled trigger added nothing. The import
    // line carries the clamped 7 and not the 12 that was passed in, while pad 2's buttons report
    // index 1 although another pad is selected.
    EXPECT_EQ(reports->lines, (std::vector<std::string>{"import 7", "select 1", "trigger 1"}));
}

// Two kinds of stop button report through the same callback: the one in a one-shot pad's cell and
// the one the bank adds for a selected gated pad. Reports count from 0, so "stop-3" gives "stop 2"
// and "stop-6" gives "stop 5".
TEST_F(BankViewTest, StopButtonsStopTheirPad) {
    OrvekSamplePadState oneShot = readyPad("Shot");
    oneShot.isPlaying = true;
    std::vector<OrvekSamplePadState> pads(8);
    pads[2] = oneShot;
    pads[5] = gatedPad("Held", true);
    show(pads, 5);
    host->find("orvek-sample-stop-3").tap();
    host->find("orvek-sample-stop-6").tap(); // the bank's, for the selected gated pad
    EXPECT_EQ(reports->lines, (std::vector<std::string>{"stop 2", "stop 5"}));
    EXPECT_EQ(host->find("orvek-sample-stop-6").label(), "Stop Pad 6");

    // The view was given a copy of the states, so the change has no effect until show is called
    // again.
    pads[5].isPlaying = false;
    show(pads, 5);
    EXPECT_FALSE(host->exists("orvek-sample-stop-6"));
    EXPECT_TRUE(host->exists("orvek-sample-trigger-6")) << "a ready gated pad keeps its gate button";
}

// --- The gate button ---

class GateButtonTest : public BankViewTest {
public:
    void SetUp() override {
        // The gate sits at index 3 and is also the selected pad. Its ids end in 4 and its reports
        // say 3.
        pads = bankWith(3, gatedPad("Gate"));
        pads[0] = readyPad("Other");
        show(pads, 3);
    }
    // Looks the button up on every call, so a test that rebuilds the bank between two inputs acts
    // on the button of the current build.
    Element gate() { return host->find("orvek-sample-trigger-4"); }
    // Focuses the gate before every key event and returns whether the event was handled. A test
    // that needs the focus to stay elsewhere has to send the key through the host itself.
    bool space(KeyPhase phase) {
        host->focus(gate().path());
        return host->key(KeyEvent{"space", 0, phase, {}});
    }
    std::vector<OrvekSamplePadState> pads;
};

// Each script drives one way to start and end a hold, and all of them must leave exactly one down
// and one up. A second down would start the pad twice, and a lost up would leave it sounding.
TEST_F(GateButtonTest, EveryHoldStartsAndEndsOnce) {
    const std::vector<std::string> holdAndRelease{"gate 3 down", "gate 3 up"};
    const struct Case {
        const char* name;
        std::function<void(GateButtonTest&)> input;
    } cases[] = {
        {"pointer", [](GateButtonTest& t) { t.gate().press(); t.gate().release(); }},
        {"space, repeats unhandled",
         [](GateButtonTest& t) {
             // A repeat is left unhandled, while a second down without an up between them is taken
             // but reports nothing. The four calls therefore yield two lines.
             EXPECT_TRUE(t.space(KeyPhase::down));
             EXPECT_FALSE(t.space(KeyPhase::repeat));
             EXPECT_TRUE(t.space(KeyPhase::down)) << "handled, though it changes nothing";
             EXPECT_TRUE(t.space(KeyPhase::up));
         }},
        {"pointer over space: space's release ends it, the pointer's sends nothing more",
         [](GateButtonTest& t) {
             // Space opens the hold and sends "gate 3 down", and the press joins it without a
             // line. The key's release sends "gate 3 up", so the pointer's later release finds no
             // hold to end.
             t.space(KeyPhase::down);
             t.gate().press();
             t.space(KeyPhase::up);
             t.gate().release();
         }},
        {"focus moves away", [](GateButtonTest& t) { t.gate().press(); t.host->find("orvek-sample-select-1").focus(); t.gate().release(); }},
        {"the window loses focus", [](GateButtonTest& t) { t.gate().press(); t.host->windowFocusLost(); t.gate().release(); }},
        {"two accessibility activations", [](GateButtonTest& t) { t.gate().activate(); t.gate().activate(); }},
        {"the button leaves the screen",
         [](GateButtonTest& t) {
             // The hold has to end when its button goes, since the key's release then arrives at a
             // trigger button. That release must not add a second up.
             t.space(KeyPhase::down);
             t.pads[3].mode = Mode::oneShot; // a trigger button replaces it
             t.show(t.pads, 3);
             t.space(KeyPhase::up);
         }},
        {"a new sample on the pad",
         [](GateButtonTest& t) {
             t.gate().activate();
             // Only the identity changes, from the 64 'a' characters of readyPad to 'b'. That is
             // enough to end the hold, although name, mode and source stay the same.
             t.pads[3].assetIdentity = std::string(64, 'b');
             t.show(t.pads, 3);
             EXPECT_EQ(t.gate().value(), "Gated, stopped") << "the new button holds nothing";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the pads that a script may have altered, such as the mode or the identity, and
        // shows them on the same host. The reports are cleared after this, so nothing sent during
        // the rebuild counts towards the case.
        SetUp();
        reports->clear();
        c.input(*this);
        EXPECT_EQ(reports->lines, holdAndRelease);
    }
}

TEST_F(GateButtonTest, ItShowsWhetherItHolds) {
    const Element button = gate();
    EXPECT_EQ(button.value(), "Gated, stopped");
    // The first fill recorded is compared, before and during the hold: the panel colour at rest
    // and a translucent purple while held.
    EXPECT_EQ(button.drawings(DrawRecord::Op::fill).front().paint.color, OrvekPalette::panel);
    space(KeyPhase::down);
    // The state's isPlaying is still false here. The value and the stop symbol come from the
    // button's own hold.
    EXPECT_EQ(gate().value(), "Gated, playing");
    EXPECT_EQ(gate().symbols(), (std::vector<std::string>{"stop.fill"}));
    EXPECT_EQ(gate().drawings(DrawRecord::Op::fill).front().paint.color, OrvekPalette::accentPurple.opacity(0.33));
    // The hold outlives a build of the bank with new states, and other pads take the pointer
    // while Space holds this one.
    pads[0].source = Source::ready("Renamed");
    show(pads, 3);
    EXPECT_EQ(gate().value(), "Gated, playing");
    host->find("orvek-sample-trigger-1").tap();
    // Sent through the host and not through space(), which would focus the gate again. The release
    // has to end the hold after the tap on another pad.
    EXPECT_TRUE(host->key(KeyEvent{"space", 0, KeyPhase::up, {}}));
    EXPECT_EQ(reports->lines, (std::vector<std::string>{"gate 3 down", "trigger 0", "gate 3 up"}));
}

// --- The values that cross between the bank and the controller ---

TEST(SamplePadValues, EditsAreEqualOnlyInTheSameCaseWithTheSamePayload) {
    // The trim, gain and pan edits here all carry 0.5, so comparing payloads alone would make them
    // equal. The case has to take part in the comparison.
    EXPECT_EQ(Edit::setTrimStart(0.5), Edit::setTrimStart(0.5));
    EXPECT_NE(Edit::setTrimStart(0.5), Edit::setTrimEnd(0.5)) << "the same payload in another case";
    EXPECT_NE(Edit::setGainDB(0.5), Edit::setPan(0.5));
    EXPECT_NE(Edit::setTune(3), Edit::setTune(4));
    EXPECT_EQ(Edit::setMode(Mode::gated).tag(), Edit::mode);
    // Sources compare by kind and by name, and a difference in either one is enough.
    EXPECT_EQ(Source::ready("Kick"), Source::ready("Kick"));
    EXPECT_NE(Source::ready("Kick"), Source::missing("Kick"));
    EXPECT_NE(Source::ready("Kick"), Source::ready("Snare"));

    // Reading a raw value is exact, including upper and lower case: "Gated" is a mode and "gated"
    // is not.
    const std::pair<const char*, std::optional<Mode>> modes[] = {
        {"One-shot", Mode::oneShot}, {"Gated", Mode::gated}, {"gated", std::nullopt}, {"", std::nullopt}};
    for (const auto& [raw, mode] : modes) EXPECT_EQ(OrvekSamplePadState::modeFromRawValue(raw), mode) << raw;
    // Walks allModes, so a mode added there is checked for a raw value that reads back to itself.
    for (Mode mode : OrvekSamplePadState::allModes) {
        EXPECT_EQ(OrvekSamplePadState::modeFromRawValue(OrvekSamplePadState::rawValue(mode)), mode);
    }
}
