// The slice picker through the query API and pointer input: a 300-second file at 100 frames per
// second whose slices may hold 30 seconds, its audition on stand-ins for the render and player.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "editor/panels/panel_test_support.h"
#include "editor/samples/orvek_sample_slice_view.h"
#include "editor/samples/slice_test_support.h"
#include "editor/shell/shell_test_support.h"

using namespace orvek::ui;
using namespace slice_testing;

namespace {

// With the defaults, 30000 frames at 100 per second are 300 seconds, and the limit of 3000 frames
// is 30 seconds. One frame is 0.01 seconds, the same step the fields display.
OrvekSampleSource longSource(double rate = 100, std::int64_t frames = 30000, std::int64_t limit = 3000) {
    OrvekSampleSource source{rate, frames, limit, {}};
    // The 160 overview levels repeat from 0 to 0.9, so some of them are silent.
    for (int i = 0; i < 160; ++i) source.overview.push_back(float(i % 10) / 10);
    return source;
}

class SlicePickerTest : public ::testing::Test {
protected:
    // Renders still running use the fixture: they end before it goes.
    void TearDown() override { loop.settle(); }

    // Builds a new host and picker on every call. The pad index 2 appears as "Pad 3" in the title.
    void show(OrvekSampleSource source = longSource(), Size size = {480, 520}) {
        OrvekControls::SliceRequest request{platform::UUID::random(), 2, "/music/Long Take.wav", std::move(source)};
        // The picker gets its audition by calling this, and the fixture keeps a pointer to the
        // same object so that tests can check it or drive it directly.
        auto makeAudition = [this] {
            audition = std::make_shared<OrvekSliceAudition>(
                [this](const std::filesystem::path&, std::int64_t first, std::int64_t end) {
                    // Guards the list because a render may run away from the test's thread. Tests
                    // read it after the loop has settled.
                    std::lock_guard lock(mutex);
                    rendered.push_back({first, end});
                    // The content does not matter here, since the player below ignores its bytes.
                    // Which slice was played is read from rendered.
                    return platform::Bytes{1};
                },
                [this](platform::Bytes) -> std::unique_ptr<OrvekSliceAudition::Player> {
                    players.push_back(std::make_shared<PlayerLog>());
                    return std::make_unique<StandInPlayer>(players.back());
                });
            return audition;
        };
        auto asked = audioAsked;
        OrvekSampleSliceView picker{request, [asked] { return answer(asked, true); },
                                    [this](OrvekAudioSlice slice) {
                                        imported.push_back(slice);
                                        // Noted inside the callback, because the picker has to
                                        // stop its preview before it imports. Looking afterwards
                                        // could not tell the two orders apart.
                                        auditionIdleAtImport = !audition->isBusy.get() && !audition->isPlaying.get();
                                    },
                                    [this] { ++dismissals; }, 0, 30, 0.01, makeAudition};
        host = panels_testing::panelHost(Node(picker), size);
    }

    Element field(const std::string& block) { return host->find("orvek-slice-" + block + "-seconds"); }
    std::string shown(const std::string& block) { return field(block).value(); }
    // Selects the old text first so that typing replaces it, then commits with Return. The focus
    // is cleared at the end so that a Return sent later through the host is not meant for the
    // field.
    void type(const std::string& block, const std::string& text) {
        Element f = field(block);
        f.focus();
        f.key("a", Modifier::command);
        f.typeText(text);
        f.key("return");
        host->clearFocus();
    }
    // Reads the button's first text, which is how tests tell whether the picker offers to start or
    // to stop a preview.
    std::string previewTitle() {
        const auto texts = host->find("orvek-slice-preview").texts();
        return texts.empty() ? "" : texts.front();
    }
    // The waveform's well, in host coordinates.
    Rect waveform() {
        // The waveform has no id of its own, so it is recognized by its fill colour together with
        // its height of 68. Changing either one in the view makes this fail.
        for (const DrawRecord& r : host->find("orvek-sample-slice-picker").drawings(DrawRecord::Op::fill)) {
            if (r.paint == Paint(OrvekPalette::well) && r.bounds.height == 68) return r.bounds;
        }
        ADD_FAILURE() << "no waveform";
        return {};
    }
    // Colour tells the strokes apart: purple outlines the selection and orange is the playhead.
    std::vector<DrawRecord> waveformStrokes(const Color& color) {
        std::vector<DrawRecord> found;
        for (const DrawRecord& r : host->find("orvek-sample-slice-picker").drawings(DrawRecord::Op::stroke)) {
            if (r.paint == Paint(color)) found.push_back(r);
        }
        return found;
    }
    // Drags across the waveform from its middle to `x` (host coordinates).
    void dragWaveformTo(double x) {
        // The press lands in the middle, so a picker that followed only the press would show half
        // the file's length. The start must follow the pointer to where it is released.
        const Rect well = waveform();
        host->pointerDown({well.midX(), well.midY()});
        host->pointerMove({x, well.midY()});
        host->pointerUp({x, well.midY()});
    }

    platform::runtime::TestRunLoop loop;
    std::mutex mutex;
    std::vector<OrvekAudioSlice> rendered;
    std::vector<std::shared_ptr<PlayerLog>> players;
    std::shared_ptr<int> audioAsked = std::make_shared<int>(0);
    std::shared_ptr<OrvekSliceAudition> audition;
    std::vector<OrvekAudioSlice> imported;
    bool auditionIdleAtImport = false;
    int dismissals = 0;
    std::unique_ptr<Host> host;
};

TEST_F(SlicePickerTest, ShowsTheFileAndFitsTheLengthToTheLimitOnAppearing) {
    show();
    Element picker = host->find("orvek-sample-slice-picker");
    EXPECT_EQ(picker.frame().width, 480);
    const auto texts = picker.texts();
    for (const char* text : {"Slice Audio for Pad 3", "Long Take.wav",
                             "Choose up to 30 seconds from this 5:00.00 file. The original audio won’t change.", "0:00.00",
                             "0:30.00", "5:00.00", "Start", "Length", "Cancel", "Import Slice"}) {
        // Looks for each text anywhere in the picker, so their order and any further texts are
        // left open.
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    }
    EXPECT_EQ(shown("start"), "0.00");
    EXPECT_EQ(shown("length"), "30.00");
    EXPECT_EQ(field("start").label(), "Start in seconds");
    EXPECT_EQ(host->find("orvek-slice-start").label(), "Start of slice");
    EXPECT_EQ(host->find("orvek-slice-length").label(), "Length of slice");
    EXPECT_EQ(previewTitle(), "Preview");

    // The sliders' ranges, pushed to either end: Start 0 to 299.99, Length 0.01 to 30.
    Element startSlider = host->find("orvek-slice-start");
    // The drags go far past the track, so each slider stops at its end. The largest start is
    // 299.99, which leaves the shortest length of 0.01 before the end at 300.
    startSlider.drag({-1000, 0});
    EXPECT_EQ(shown("start"), "0.00");
    Element lengthSlider = host->find("orvek-slice-length");
    lengthSlider.drag({-1000, 0});
    EXPECT_EQ(shown("length"), "0.01");
    lengthSlider.drag({1000, 0});
    EXPECT_EQ(shown("length"), "30.00");
    // The length was put back to 30 just before, so this also shows that moving the start shortens
    // it to the 0.01 seconds that remain.
    startSlider.drag({1000, 0});
    EXPECT_EQ(shown("start"), "299.99");
    EXPECT_EQ(shown("length"), "0.01");

    // The overview's bars and the selection over the waveform.
    std::size_t bars = 0;
    // Each comparison adds 1 for a match. All 160 levels must have a bar, including those at 0.
    for (const DrawRecord& r : picker.drawings(DrawRecord::Op::fill)) bars += r.paint == Paint(OrvekPalette::textSecondary);
    EXPECT_EQ(bars, 160u);
}

TEST_F(SlicePickerTest, StartAndLengthStayWithinTheFileAndTheLimit) {
    show();
    // 300 - 290 leaves 10 seconds, so the length drops from 30 to 10.
    type("start", "290");
    EXPECT_EQ(shown("start"), "290.00");
    EXPECT_EQ(shown("length"), "10.00"); // re-limited by the end of the file
    type("start", "100");
    EXPECT_EQ(shown("length"), "10.00"); // and not restored
    // The file has 200 seconds left after the start at 100, so here the 30-second limit is what
    // cuts 45 down.
    type("length", "45");
    EXPECT_EQ(shown("length"), "30.00");

    const struct Case {
        const char* typed;
        const char* start;
        const char* length;
    } cases[] = {
        {"400", "299.99", "0.01"},
        {"-5", "0.00", "0.01"},
        {"nan", "0.00", "0.01"}, // not finite: ignored
        {"inf", "0.00", "0.01"},
        {"75.5", "75.50", "0.01"},
    };
    // The rows run in order on one picker and build on each other. 400 shortens the length to
    // 0.01, which stays for the rest, and "nan" and "inf" keep the 0.00 that "-5" left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type("start", c.typed);
        EXPECT_EQ(shown("start"), c.start);
        EXPECT_EQ(shown("length"), c.length);
    }
    const auto texts = host->find("orvek-sample-slice-picker").texts();
    // The start of 75.5 seconds also appears as a time, 1 minute and 15.50 seconds.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "1:15.50"), texts.end());
    type("length", "-1");
    EXPECT_EQ(shown("length"), "0.01");
}

TEST_F(SlicePickerTest, DraggingOnTheWaveformMovesTheStartAndTheSelection) {
    show();
    const Rect well = waveform();
    // Half of 300 seconds is 150, and the full 30 seconds still fit after it.
    dragWaveformTo(well.x + well.width / 2);
    EXPECT_EQ(shown("start"), "150.00");
    EXPECT_EQ(shown("length"), "30.00");
    auto selection = waveformStrokes(OrvekPalette::accentPurple);
    ASSERT_EQ(selection.size(), 1u);
    // The outline begins at the start's share of the width, 150 / 300, and is as wide as the
    // length's share, 30 / 300 or one tenth.
    EXPECT_NEAR(selection[0].bounds.x, well.x + well.width / 2, 1e-6);
    EXPECT_NEAR(selection[0].bounds.width, well.width / 10, 1e-6);
    EXPECT_EQ(selection[0].bounds.height, 68);

    // The pointer ends 40 points outside the well, and the start stops at 299.99 just as it does
    // for the slider and the field.
    dragWaveformTo(well.maxX() + 40); // past the right edge
    EXPECT_EQ(shown("start"), "299.99");
    EXPECT_EQ(shown("length"), "0.01");
    selection = waveformStrokes(OrvekPalette::accentPurple);
    ASSERT_EQ(selection.size(), 1u);
    EXPECT_LE(selection[0].bounds.maxX(), well.maxX() + 1e-6) << "within the waveform";
}

TEST_F(SlicePickerTest, TheSliceCountsWholeFramesWithinTheLimitAndTheFile) {
    const OrvekSampleSource source = longSource();
    const struct Case {
        double start, length;
        OrvekAudioSlice slice;
    } cases[] = {
        {1.239, 0.025, {123, 126}},  // 2.5 frames round away from zero
        {1.239, 0.01, {123, 124}},
        {0, 0.004, {0, 1}},          // never empty
        {0, 31, {0, 3000}},          // never more than the limit
        {299.99, 1, {29999, 30000}}, // never past the end
    };
    // At 100 frames per second, 1.239 is frame 123.9 and the part frame is dropped, giving 123.
    // The length 0.025 is 2.5 frames and rounds to 3, so the end is 126. A length of 0.004 rounds
    // to 0 and is raised to 1, and 31 seconds are 3100 frames, cut to 3000.
    for (const Case& c : cases) {
        EXPECT_EQ(OrvekSampleSliceView::slice(source, c.start, c.length), c.slice) << c.start << " " << c.length;
    }
    EXPECT_EQ(OrvekSampleSliceView::timeText(75.5), "1:15.50");
    EXPECT_EQ(OrvekSampleSliceView::timeText(5), "0:05.00");
    // Rounding to hundredths has to come before splitting into minutes and seconds: 59.999 becomes
    // 60.00 and so carries into the minutes.
    EXPECT_EQ(OrvekSampleSliceView::timeText(59.999), "1:00.00"); // not 0:60.00
    EXPECT_EQ(OrvekSampleSliceView::timeText(3599.994), "59:59.99");

    // Through the picker: Return imports the slice shown.
    show();
    // These values have more decimals than the fields display. The imported slice starts at frame
    // 123, where 1.24 would give 124, so the picker works with the typed value and not with its
    // rounded text.
    type("start", "1.239");
    type("length", "0.025");
    host->key({"return"});
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported[0], (OrvekAudioSlice{123, 126}));
    EXPECT_EQ(dismissals, 0); // the controller's import closes the sheet, not the picker
}

TEST_F(SlicePickerTest, PreviewPlaysTheSliceShownAndAnyChangeStopsIt) {
    show();
    type("start", "12");
    type("length", "5");
    host->find("orvek-slice-preview").tap();
    // Read before the loop settles, while the preview is still starting, so a second tap can
    // already stop it.
    EXPECT_EQ(previewTitle(), "Stop Preview"); // from the moment it starts rendering
    EXPECT_EQ(host->find("orvek-slice-preview").symbols(), std::vector<std::string>{"stop.fill"});
    loop.settle();
    ASSERT_EQ(rendered.size(), 1u);
    // Start 12 and length 5 cover 12 to 17 seconds, which are frames 1200 to 1700.
    EXPECT_EQ(rendered[0], (OrvekAudioSlice{1200, 1700}));
    EXPECT_EQ(*audioAsked, 1);
    EXPECT_EQ(previewTitle(), "Stop Preview");

    // The playhead follows the audition's position.
    players[0]->time = 2.5;
    loop.advance(OrvekSliceAudition::pollPeriod);
    const Rect well = waveform();
    auto playhead = waveformStrokes(OrvekPalette::accentOrange);
    ASSERT_EQ(playhead.size(), 1u);
    EXPECT_NEAR(playhead[0].bounds.x, well.x + 14.5 / 300 * well.width, 1e-6);
    EXPECT_TRUE(host->writePNG(orvek::ui::testing::outputPath("slice-picker-previewing.png")));

    // Once the slice changes, the player would be sounding something other than what is shown, so
    // the preview stops and its playhead goes.
    type("start", "13"); // a change stops the preview
    EXPECT_EQ(players[0]->stops, 1);
    EXPECT_EQ(previewTitle(), "Preview");
    EXPECT_TRUE(waveformStrokes(OrvekPalette::accentOrange).empty());
    host->find("orvek-slice-preview").tap();
    loop.settle();
    ASSERT_EQ(players.size(), 2u);
    host->find("orvek-slice-preview").tap(); // Stop Preview
    EXPECT_EQ(players[1]->stops, 1);
    EXPECT_EQ(previewTitle(), "Preview");

    // Return stops a preview, then imports.
    host->find("orvek-slice-preview").tap();
    loop.settle();
    // The start is now 13 and the length still 5, so frames 1300 to 1800 are imported. The third
    // player is stopped first, which auditionIdleAtImport confirms below.
    host->key({"return"});
    EXPECT_EQ(players[2]->stops, 1);
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported[0], (OrvekAudioSlice{1300, 1800}));
    EXPECT_TRUE(auditionIdleAtImport);
}

TEST_F(SlicePickerTest, APreviewFailureStaysShownUntilTheNextPreview) {
    show();
    // Starts the audition directly, because the picker's own audio callback answers true in this
    // fixture. Answering false brings up the audio failure in the picker that is already shown.
    audition->play("/music/Long Take.wav", 0, 10, [] { return answer(std::make_shared<int>(), false); });
    loop.settle();
    Element picker = host->find("orvek-sample-slice-picker");
    auto texts = picker.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Audio output is unavailable."), texts.end());
    bool pink = false;
    // The query for texts says nothing about colour, so the drawn text is searched for the pink
    // error paint.
    for (const DrawRecord& r : picker.drawings(DrawRecord::Op::text)) {
        pink = pink || (r.text == "Audio output is unavailable." && r.paint == Paint(OrvekPalette::accentPink));
    }
    EXPECT_TRUE(pink);
    type("start", "20"); // stops, keeps the text
    texts = host->find("orvek-sample-slice-picker").texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Audio output is unavailable."), texts.end());
    // The message must be gone right after the tap, before the new preview has rendered anything.
    host->find("orvek-slice-preview").tap();
    texts = host->find("orvek-sample-slice-picker").texts();
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Audio output is unavailable."), texts.end());
}

TEST_F(SlicePickerTest, CancelAndDisappearingStopThePreview) {
    show();
    host->find("orvek-slice-preview").tap();
    loop.settle();
    // The dismissal callback only counts here, so the picker stays on screen after Escape and can
    // be used for the second half of the test.
    host->key({"escape"});
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(players[0]->stops, 1);
    EXPECT_TRUE(imported.empty());

    host->find("orvek-slice-preview").tap();
    loop.settle();
    // Taking the picker out of the tree is the second way to leave it. No dismissal is involved,
    // so the picker has to stop its preview when it disappears.
    host->setRoot(Empty());
    host->update();
    EXPECT_EQ(players[1]->stops, 1);
    EXPECT_FALSE(audition->isPlaying.get());
}

TEST_F(SlicePickerTest, ASourceWithoutAFiniteLimitKeepsTheInitialLength) {
    // A default source gives the picker no usable limit to fit the length to, so the 30 seconds it
    // was created with stay. Cancel must still work.
    show(OrvekSampleSource{});
    EXPECT_EQ(shown("length"), "30.00");
    host->find("Cancel").tap();
    EXPECT_EQ(dismissals, 1);
}

// The sheet in the main view, as a person sees it.
class SliceSheetTest : public shell_testing::ShellTest {};

TEST_F(SliceSheetTest, TheMainViewShowsThePickerForTheRequestAndItsCancelClearsIt) {
    // A wide and a tall window: the sheet keeps its width of 480 in both and must end within the
    // window's height.
    for (const Size size : {Size{1280, 720}, Size{600, 900}}) {
        build(false, size);
        // Setting the request is all it takes to bring up the sheet. The file is 40 seconds long
        // at 48000 frames per second and the limit is 30, so the length shows 30.00.
        controls->sampleSlice = OrvekControls::SliceRequest{platform::UUID::random(), 0, "/music/Forty Seconds.wav",
                                                            longSource(48000, 48000 * 40, 48000 * 30)};
        Presentation sheet = host->top();
        EXPECT_EQ(sheet.kind(), PresentationRequest::Kind::sheet);
        Element picker = sheet.find("orvek-sample-slice-picker");
        ASSERT_TRUE(picker.exists());
        EXPECT_EQ(picker.frame().width, 480);
        EXPECT_LE(picker.frame().maxY(), size.height);
        EXPECT_EQ(sheet.find("orvek-slice-length-seconds").value(), "30.00");
        EXPECT_TRUE(host->writePNG(orvek::ui::testing::outputPath(
            "slice-picker-" + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)) + ".png")));
        sheet.find("Cancel").tap();
        // The request is what keeps the sheet up, so Cancel has to clear it. Otherwise the
        // controls would still ask for a sheet that was closed.
        EXPECT_FALSE(controls->sampleSlice.get());
        EXPECT_TRUE(host->presentations().empty());
    }
}

TEST_F(SliceSheetTest, ANewRequestGetsAPickerOfItsOwn) {
    build(false);
    // Each request gets a new id. The pad and the source are the same, so only the id and the file
    // tell the two apart.
    auto request = [](const char* name) {
        return OrvekControls::SliceRequest{platform::UUID::random(), 1, name, longSource()};
    };
    controls->sampleSlice = request("/music/First.wav");
    Element start = host->top().find("orvek-slice-start-seconds");
    start.focus();
    start.key("a", Modifier::command);
    start.typeText("12");
    start.key("return");
    EXPECT_EQ(host->top().find("orvek-slice-start-seconds").value(), "12.00");
    // The second request replaces the first while the sheet is still up. The start must return to
    // 0.00, because a picker that kept its state would apply the 12 seconds chosen for the first
    // file to the second.
    controls->sampleSlice = request("/music/Second.wav");
    EXPECT_EQ(host->top().find("orvek-slice-start-seconds").value(), "0.00");
    EXPECT_TRUE(host->top().find("Second.wav").exists());
}

} // namespace
