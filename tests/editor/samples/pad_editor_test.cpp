// The pad editor through the bank view: what it shows of a pad's state, with the edge cases of
// trims, knobs and peaks, and what its controls send under pointer, keyboard and accessibility
// input.
#include "samples_test_support.h"

#include <unicode/locid.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "editor/samples/orvek_sample_pad_editor.h"
#include "editor/widgets/pelmar_knob.h"

using namespace samples_testing;
using panels_testing::segments;
using panels_testing::Segment;
using panels_testing::turn;

namespace {

// NaN and infinity go in as trims, durations, gain and pan below, where the editor must still show
// a finite readout.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinite = std::numeric_limits<double>::infinity();

// Pad 3 selected; percentages in English.
class PadEditorTest : public BankViewTest {
protected:
    // ICU's default locale belongs to the whole process, so it is set before each test and put
    // back in TearDown. Readouts such as "49.0%" are compared as exact text and would vary with
    // the machine's locale.
    void SetUp() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
    void TearDown() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved, status);
    }
    // Pads count from 0 in the code and from 1 on screen: index 2 is headed "PAD 3" and reports
    // "import 2". The state shown is fixed, so an edit that a control sends does not change what
    // the next control starts from.
    void showPad(const OrvekSamplePadState& state) { show(bankWith(2, state), 2); }
    Element editor() { return host->find("Sample pad editor"); }
    // The text at the right of a trim block's title row.
    std::string trimText(const std::string& title) {
        // Relies on the order of the texts, where a block's readout directly follows its title. A
        // title that is absent or last gives an empty string, which matches none of the expected
        // readouts.
        const auto texts = editor().texts();
        const auto at = std::find(texts.begin(), texts.end(), title);
        return at != texts.end() && at + 1 != texts.end() ? *(at + 1) : std::string();
    }
    // The waveform's centre line: from (x, mid) across the canvas's width.
    DrawRecord centreLine() {
        // The line is recognised by its hairline colour and a path of exactly two elements; the
        // first such stroke wins. The other waveform checks measure from it, so they hold wherever
        // the editor is laid out.
        for (const DrawRecord& r : editor().drawings(DrawRecord::Op::stroke)) {
            if (r.paint.color == OrvekPalette::hairline && r.path.elements().size() == 2) return r;
        }
        // ASSERT macros cannot be used in a function that returns a value, so the failure is
        // recorded here and an empty record goes back to the caller.
        ADD_FAILURE() << "no centre line";
        return {};
    }
    // The strokes of the waveform's columns, in the 68-point band of its centre line: outside
    // the range, then inside it.
    std::vector<DrawRecord> columnStrokes() {
        const Rect line = centreLine().path.bounds();
        // Columns reach 34 points above and below the centre line. Half a point of slack on each
        // side makes the band 69 high and one point wider than the line, so rounding does not drop
        // a column at the edge.
        const Rect band{line.x - 0.5, line.y - 34.5, line.width + 1, 69};
        std::vector<DrawRecord> out;
        for (const DrawRecord& r : editor().drawings(DrawRecord::Op::stroke)) {
            const Rect b = r.path.bounds();
            const bool inBand = b.x >= band.x && b.maxX() <= band.maxX() && b.y >= band.y && b.maxY() <= band.maxY();
            // Colour alone is not enough, as other parts of the editor may stroke in the same
            // colours; a stroke must also lie wholly inside the band.
            if (inBand && (r.paint.color == OrvekPalette::textTertiary || r.paint.color == OrvekPalette::accentPurple)) {
                out.push_back(r);
            }
        }
        return out;
    }
    // Initialised when the fixture is constructed, which is before SetUp runs, so it holds the
    // locale from before the change.
    icu::Locale saved = icu::Locale::getDefault();
};

// The trims are fractions of the sample and are passed on unsanitised. Duration is in seconds and
// independent of the frame count, so a case can have 100 frames and a duration of 0, which makes
// the readouts fall back to percentages.
OrvekSamplePadState trimmed(std::int64_t frames, double duration, double start, double end) {
    OrvekSamplePadState state = readyPad("Pad", frames);
    state.duration = duration;
    state.trimStart = start;
    state.trimEnd = end;
    return state;
}


} // namespace

// The first three texts are the pad's title, the status and the button. A notice and the trim
// controls exclude each other: only the ready source has no notice and shows the sliders.
TEST_F(PadEditorTest, TheHeaderAndNoticeFollowTheSource) {
    const struct Case {
        Source source;
        std::string status, button;
        bool enabled;
        std::string notice;
    } cases[] = {
        {Source::ready("Kick"), "Kick", "Replace Audio…", true, ""},
        {Source::missing("Snare"), "Missing sample: Snare", "Replace Audio…", true,
         "Replace this pad’s missing audio. The rest of the bank stays playable."},
        {Source::empty(), "Empty", "Import Audio…", true, "Import an instrument hit, vocal, or audio clip."},
        {Source::importing(), "Importing…", "Importing…", false, "Preparing audio…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        OrvekSamplePadState state = readyPad("Kick");
        state.source = c.source;
        showPad(state);
        const auto texts = editor().texts();
        // Guards the begin() + 3 below, which would run past the end of a shorter list.
        ASSERT_GE(texts.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3),
                  (std::vector<std::string>{"PAD 3", c.status, c.button}));
        const Element button = host->find("orvek-sample-import");
        EXPECT_EQ(button.isEnabled(), c.enabled);
        EXPECT_EQ(host->exists("orvek-sample-trim-start"), c.notice.empty());
        if (!c.notice.empty()) {
            EXPECT_EQ(texts.back(), c.notice);
        }
        // Reports accumulate over the cases, so they are cleared just before the tap. For the
        // importing source the button is disabled and the list must stay empty.
        reports->clear();
        button.tap();
        EXPECT_EQ(reports->lines, c.enabled ? std::vector<std::string>{"import 2"} : std::vector<std::string>{});
    }
}

TEST_F(PadEditorTest, TrimReadoutsAndSlidersShowTheSanitisedRange) {
    const struct Case {
        const char* name;
        OrvekSamplePadState state;
        std::string start, end;
        bool startEnabled, endEnabled;
    } cases[] = {
        {"0 frames", trimmed(0, 0, 0.3, 0.6), "0.0%", "100.0%", false, false},
        {"1 frame", trimmed(1, 1.0 / 48000, 0.3, 0.6), "0.000 s", "0.000 s", false, false},
        {"an end below one frame", trimmed(100, 0, 0.2, 0.005), "0.0%", "1.0%", false, true},
        {"a start past the end", trimmed(100, 0, 0.9, 0.5), "49.0%", "50.0%", true, true},
        {"not finite", trimmed(48000, notANumber, notANumber, infinite), "0.0%", "100.0%", true, true},
        {"an infinite duration", trimmed(48000, infinite, 0.25, 1), "25.0%", "100.0%", true, true},
        {"2 seconds", trimmed(96000, 2, 0.25, 1), "0.500 s", "2.000 s", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showPad(c.state);
        EXPECT_EQ(trimText("Trim Start"), c.start);
        EXPECT_EQ(trimText("Trim End"), c.end);
        const Element start = host->find("orvek-sample-trim-start");
        const Element end = host->find("orvek-sample-trim-end");
        EXPECT_EQ(start.label(), "Trim Start");
        EXPECT_EQ(start.value(), c.start);
        EXPECT_EQ(end.value(), c.end);
        EXPECT_EQ(start.isEnabled(), c.startEnabled);
        EXPECT_EQ(end.isEnabled(), c.endEnabled);
    }
}

TEST_F(PadEditorTest, TrimSlidersSendWithinTheirBounds) {
    showPad(trimmed(100, 0, 0.9, 0.5)); // S = 0.49, E = 0.5
    const Element start = host->find("orvek-sample-trim-start");
    const Element end = host->find("orvek-sample-trim-end");
    // 400 points is more than enough to reach a bound. The start stops one frame, 0.01, short of
    // the end. The pad is not redrawn with the sent values, so the end slider's lower bound stays
    // at 0.49 + 0.01 even after the start has sent 0.
    start.drag({400, 0});
    ASSERT_FALSE(reports->edits.empty());
    EXPECT_EQ(reports->edits.back(), Edit::setTrimStart(0.5 - 0.01));
    start.drag({-400, 0});
    EXPECT_EQ(reports->edits.back(), Edit::setTrimStart(0));
    end.drag({-400, 0});
    EXPECT_EQ(reports->edits.back(), Edit::setTrimEnd(0.5));
    end.drag({400, 0});
    EXPECT_EQ(reports->edits.back(), Edit::setTrimEnd(1));
    // Looks at the edits sent along the way too, not just the last of each drag. The tag is read
    // first because std::get throws for an alternative that is not held.
    for (const Edit& edit : reports->edits) {
        const double v = edit.tag() == Edit::trimStart ? std::get<Edit::trimStart>(edit.value) : std::get<Edit::trimEnd>(edit.value);
        EXPECT_TRUE(edit.tag() == Edit::trimStart ? v >= 0 && v <= 0.49 : v >= 0.5 && v <= 1) << v;
    }
    // Every step of a drag sends; nothing is sent for the disabled slider of a 1-frame pad.
    EXPECT_GE(reports->edits.size(), 16u);
    reports->clear();
    showPad(trimmed(1, 0, 0, 1));
    host->find("orvek-sample-trim-start").drag({100, 0});
    host->find("orvek-sample-trim-end").drag({-100, 0});
    EXPECT_TRUE(reports->edits.empty());
}

TEST_F(PadEditorTest, KnobsShowLimitedValuesAndSendTheirEdits) {
    const struct Case {
        const char* name;
        std::function<void(OrvekSamplePadState&)> set;
        std::string tune, gain, pan;
    } cases[] = {
        {"defaults", [](auto&) {}, "0 st", "0.0 dB", "Center"},
        {"beyond their ranges", [](auto& s) { s.semitones = 30, s.gainDB = 7, s.pan = -1.5; }, "24 st", "6.0 dB", "100% L"},
        {"not finite", [](auto& s) { s.semitones = -3, s.gainDB = notANumber, s.pan = notANumber; }, "-3 st", "0.0 dB", "Center"},
        {"a pan that rounds to 0", [](auto& s) { s.pan = -0.004; }, "0 st", "0.0 dB", "0% L"},
        {"a pan to the right", [](auto& s) { s.pan = 0.25; }, "0 st", "0.0 dB", "25% R"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrvekSamplePadState state = readyPad("Pad");
        c.set(state);
        showPad(state);
        EXPECT_EQ(host->find("orvek-sample-tune").value(), c.tune);
        EXPECT_EQ(host->find("orvek-sample-gain").value(), c.gain);
        EXPECT_EQ(host->find("orvek-sample-pan").value(), c.pan);
    }
    // A gain of 7 dB draws the dial at its top, 6 dB: the value arc runs to its end.
    OrvekSamplePadState loud = readyPad("Pad");
    loud.gainDB = 7;
    showPad(loud);
    // The second stroke is the value arc, hence the check for at least two before it is indexed.
    const auto arcs = host->find("orvek-sample-gain").drawings(DrawRecord::Op::stroke);
    ASSERT_GE(arcs.size(), 2u);
    EXPECT_DOUBLE_EQ(arcs[1].path.elements().back().endAngle, 400);

    // Tune sends whole semitones as the pointer turns it; the others send their value.
    showPad(readyPad("Pad"));
    // The knob covers 48 semitones, from -24 to 24, over one drag span, so this distance turns it
    // by one semitone.
    const double pointsPerSemitone = PelmarKnob::dragSpan / 48;
    // Each drag starts from the 0 that is shown, not from the value last sent: -0.6 after a sent 3
    // gives -1, where a running total would give 2.
    for (const auto& [semitones, sent] : {std::pair{2.6, 3}, {-0.6, -1}, {-2.4, -2}}) {
        reports->clear();
        host->advanceTime(1); // two short drags in a row would be a double click, which resets
        turn(host->find("orvek-sample-tune"), {semitones * pointsPerSemitone, 0});
        ASSERT_FALSE(reports->edits.empty());
        EXPECT_EQ(reports->edits.back(), Edit::setTune(sent)) << semitones;
    }
    reports->clear();
    host->find("orvek-sample-gain").increment();
    host->find("orvek-sample-pan").decrement();
    // Pan covers 2, from -1 to 1, over the drag span, so an eighth of it is 0.25. The earlier
    // decrement to -0.1 was only reported, so the drag begins at 0 and does not end at 0.15.
    turn(host->find("orvek-sample-pan"), {PelmarKnob::dragSpan / 8, 0});
    ASSERT_GE(reports->edits.size(), 3u);
    EXPECT_EQ(reports->edits[0], Edit::setGainDB(1.5));
    EXPECT_EQ(reports->edits[1], Edit::setPan(-0.1));
    EXPECT_EQ(reports->edits.back(), Edit::setPan(0.25)) << "every step of the drag sends, the last at its end";
}

// The negative halves tell this rounding from others: floor(x + 0.5) would turn -2.5 into -2, and
// rounding half to even would turn 2.5 into 2.
TEST(PadEditorTune, KnobValuesRoundHalfAwayFromZero) {
    const std::pair<double, std::int64_t> cases[] = {{2.5, 3}, {-2.5, -3}, {-0.5, -1}, {0.5, 1}, {0.49, 0}, {-23.7, -24}};
    for (const auto& [value, semitones] : cases) EXPECT_EQ(OrvekSamplePadEditor::tuneOf(value), semitones) << value;
}

// Tap and space both send true, since the pad shown stays unreversed between them. The whole list
// of edits is compared, so it also proves that the import button's key press adds no edit, just a
// report line.
TEST_F(PadEditorTest, ReverseAndModeSendTheirChoice) {
    OrvekSamplePadState state = readyPad("Pad");
    showPad(state);
    const Element reverse = host->find("orvek-sample-reverse");
    EXPECT_EQ(reverse.value(), "Off");
    reverse.tap();
    reverse.focus(); // the keyboard presses it too
    reverse.key("space");
    EXPECT_EQ(host->find("orvek-sample-mode").label(), "Trigger Mode");
    EXPECT_TRUE(host->find("One-shot").hasTrait(Trait::selected));
    host->find("Gated").tap();
    host->find("orvek-sample-import").focus();
    host->find("orvek-sample-import").key("space");
    EXPECT_EQ(reports->edits, (std::vector<Edit>{Edit::setReverse(true), Edit::setReverse(true), Edit::setMode(Mode::gated)}));
    EXPECT_EQ(reports->lines.back(), "import 2");

    // Controls show the state they were drawn with, not the value last sent.
    state.isReversed = true;
    state.mode = Mode::gated;
    showPad(state);
    EXPECT_EQ(host->find("orvek-sample-reverse").value(), "On");
    EXPECT_TRUE(host->find("Gated").hasTrait(Trait::selected));
    reports->clear();
    host->find("orvek-sample-reverse").tap();
    host->find("One-shot").tap();
    EXPECT_EQ(reports->edits, (std::vector<Edit>{Edit::setReverse(false), Edit::setMode(Mode::oneShot)}));
}

TEST_F(PadEditorTest, WithoutPeaksTheWaveformShowsTheRangeAndTheCentreLine) {
    OrvekSamplePadState state = trimmed(48000, 1, 0.25, 0.75);
    state.peaks.clear();
    showPad(state);
    const auto texts = editor().texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Waveform preview unavailable"), texts.end());
    EXPECT_TRUE(columnStrokes().empty());
    // The shaded range is told from other fills by its colour and opacity. With trims of 0.25 and
    // 0.75 it starts a quarter of the way along the centre line and is half as wide.
    const auto fills = editor().drawings(DrawRecord::Op::fill);
    const auto shading = std::find_if(fills.begin(), fills.end(), [](const DrawRecord& r) {
        return r.paint.color == OrvekPalette::accentPurple.opacity(0.13);
    });
    ASSERT_NE(shading, fills.end());
    const Rect line = centreLine().path.bounds();
    // Without this, a line of width 0 would satisfy the proportional checks below.
    EXPECT_GT(line.width, 200);
    EXPECT_NEAR(shading->path.bounds().x, line.x + line.width * 0.25, 1e-9);
    EXPECT_NEAR(shading->path.bounds().width, line.width * 0.5, 1e-9);
    EXPECT_NEAR(shading->path.bounds().height, 68, 1e-9);
    EXPECT_NEAR(line.y, shading->path.bounds().y + 34, 1e-9);
}

TEST_F(PadEditorTest, TheWaveformDrawsAtMost512ColumnsInTwoStrokes) {
    // 2000 peaks, peak j reaching j / 2000 up and half that down.
    OrvekSamplePadState state = trimmed(48000, 1, 0, 1);
    state.peaks.clear();
    for (int j = 0; j < 2000; ++j) state.peaks.push_back({-static_cast<float>(j) / 4000, static_cast<float>(j) / 2000});
    showPad(state);
    // With trims of 0 and 1 no column falls outside the range, and no empty stroke is drawn for
    // that side.
    const auto strokes = columnStrokes();
    ASSERT_EQ(strokes.size(), 1u) << "every column lies in the range";
    const auto columns = segments(strokes[0]);
    ASSERT_EQ(columns.size(), 512u);
    const Rect line = centreLine().path.bounds();
    for (std::size_t i = 0; i < 512; ++i) {
        // A column reads the one peak under its centre, and the peaks between are skipped. Column
        // 0 has f = 0.5 / 512, and f * 2000 = 1.95 gives peak 1; column 511 gives peak 1998.
        const double f = (static_cast<double>(i) + 0.5) / 512;
        const int j = std::min(1999, static_cast<int>(f * 2000));
        // Divided as float, just as the peaks were built, and only then widened. A division in
        // double would differ from the stored peaks by more than the 1e-9 tolerance once scaled by
        // 34.
        const double high = static_cast<float>(j) / 2000, low = -static_cast<float>(j) / 4000;
        ASSERT_NEAR(columns[i].x, line.x + f * line.width, 1e-9) << i;
        ASSERT_NEAR(columns[i].top, line.y - high * 34, 1e-9) << "column " << i << " reads peak " << j;
        ASSERT_NEAR(columns[i].bottom, line.y - low * 34, 1e-9) << "column " << i << " reads peak " << j;
    }
}

TEST_F(PadEditorTest, PeaksAreOrderedLimitedAndSplitAtTheRangeEdges) {
    // Four columns at f = 0.125, 0.375, 0.625, 0.875 with S = 0.375 and E = 0.875: the columns
    // at S and between are in range, the ones before S and at E are not.
    OrvekSamplePadState state = trimmed(48000, 1, 0.375, 0.875);
    // Each pair is low, then high. The trims and column centres are multiples of 1/8 and so exact
    // in binary, which lets the test put columns precisely on both edges.
    state.peaks = {{0.5f, -0.5f}, {3.0f, 3.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.25f}, {-2.0f, 0.0f}};
    showPad(state);
    const auto strokes = columnStrokes();
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(strokes[0].paint.color, OrvekPalette::textTertiary) << "outside the range first";
    EXPECT_EQ(strokes[1].paint.color, OrvekPalette::accentPurple);
    const auto outside = segments(strokes[0]);
    const auto inside = segments(strokes[1]);
    ASSERT_EQ(outside.size(), 2u);
    ASSERT_EQ(inside.size(), 2u);
    const Rect line = centreLine().path.bounds();
    const auto y = [&](double v) { return line.y - v * 34; };
    const auto x = [&](double f) { return line.x + f * line.width; };
    // Listed by column from left to right, while the strokes group them by range, so the fourth
    // column is the second segment of the outside stroke. Larger values have a smaller y because y
    // grows downwards.
    const struct {
        Segment drawn;
        double f, top, bottom;
    } expected[] = {
        {outside[0], 0.125, y(0.5), y(-0.5)}, // low above high: drawn from the larger
        {inside[0], 0.375, y(1), y(1)},       // 3 is drawn as 1; the column at S is in range
        {inside[1], 0.625, y(0.25), y(0)},    // NaN is drawn as 0
        {outside[1], 0.875, y(0), y(-1)},     // the column at E is out of range
    };
    for (const auto& e : expected) {
        EXPECT_NEAR(e.drawn.x, x(e.f), 1e-9);
        EXPECT_NEAR(e.drawn.top, e.top, 1e-9) << e.f;
        EXPECT_NEAR(e.drawn.bottom, e.bottom, 1e-9) << e.f;
    }
}

TEST_F(BankViewTest, EditorSnapshots) {
    OrvekSamplePadState state = trimmed(96000, 2, 0.2, 0.8);
    state.peaks.clear();
    for (int j = 0; j < 900; ++j) {
        // A decaying sine: the envelope falls to about 0.37 at peak 400 and 0.11 at the last one.
        // The peaks mirror it around the centre line, and 900 of them exceed the 512 columns that
        // are drawn.
        const float v = static_cast<float>(std::sin(j * 0.05) * std::exp(-j / 400.0));
        state.peaks.push_back({-std::fabs(v), std::fabs(v)});
    }
    state.semitones = 7;
    state.gainDB = -3;
    state.pan = -0.25;
    show(bankWith(2, state), 2);
    snapshot("sample-pad-editor-ready");
    // The second picture keeps the trims and knobs, so it differs from the first only by the lack
    // of peaks.
    state.peaks.clear();
    show(bankWith(2, state), 2);
    snapshot("sample-pad-editor-no-peaks");
}
