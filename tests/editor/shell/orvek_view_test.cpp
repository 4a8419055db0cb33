/*
 * Checks the editor's main view from its pure layout rules up to its dialogs. The first tests call
 * static functions of OrvekView and need no window; the rest build the view through the shared
 * fixture, hosted or standalone, then drive it by writing view state, controller fields or the
 * window size. The results are read back from element frames, from the same state, or from the
 * presentations the host has open. A dialog is opened by its flag or optional value, and closing
 * it has to reset that value. Timer and file work advance when the test moves the loop, so no test
 * waits on real time.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "shell_test_support.h"
#include "editor/samples/orvek_sample_pad_view.h"

using namespace orvek::ui;
using namespace shell_testing;

namespace {

using Section = OrvekView::Section;

// Each name must convert back to the section it came from, and the lookup is exact: lower case,
// the empty string and a trailing space find nothing. "Samples" finds nothing either, because the
// Samples bank is a state of the Sequencer section and not a section itself.
TEST(OrvekViewSection, RawValuesInTabOrderAndNothingElse) {
    std::vector<std::string> names;
    for (Section section : OrvekView::sections) {
        names.push_back(OrvekView::rawValue(section));
        EXPECT_EQ(OrvekView::section(names.back()), section);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Sequencer", "Kit", "Mixer", "FX", "Patterns"}));
    for (const char* other : {"sequencer", "", "Samples", "FX "}) EXPECT_FALSE(OrvekView::section(other)) << other;
    EXPECT_EQ(OrvekView::rawValue(OrvekView::PatternSection::library), "Library");
    EXPECT_EQ(OrvekView::rawValue(OrvekView::PatternSection::slots), "Pattern slots");
}

TEST(OrvekViewBankTracks, LanesOfEachBank) {
    using Lanes = std::vector<std::int64_t>;
    // Banks 0, 1 and 5 start at eight times their number, so bank 5 gives 40 to 47. Bank 2 holds
    // the single lane 16, which shifts bank 3 to start at 17. Bank 3 has those lanes in the
    // Sequencer section; in Kit it falls back to the lanes of bank 0.
    struct Case {
        std::int64_t bank;
        Section section;
        Lanes lanes;
    } cases[] = {
        {0, Section::sequencer, {0, 1, 2, 3, 4, 5, 6, 7}},
        {1, Section::mixer, {8, 9, 10, 11, 12, 13, 14, 15}},
        {2, Section::sequencer, {16}},
        {3, Section::sequencer, {17, 18, 19, 20, 21, 22, 23, 24}},
        {3, Section::kit, {0, 1, 2, 3, 4, 5, 6, 7}},
        {5, Section::fx, {40, 41, 42, 43, 44, 45, 46, 47}},
    };
    for (const Case& c : cases) EXPECT_EQ(OrvekView::bankTracks(c.bank, c.section), c.lanes) << c.bank;
}

TEST(OrvekViewSequencerLayout, HeightClampRowHeightAndCardWidths) {
    // The height is the window's less 305, kept within 407 and 520. For 1280 x 720 with 64 steps
    // that is 415, and (415 - 218 - 21) / 8 gives rows of 22. Below 980 wide the rows are a fixed
    // 44. The inner width is the window's, counted up to 1600, less 16, and at least 1. The lane
    // column takes 0.232 of it up to 292 and the inspector 0.247 up to 314, so 964 gives 223.648
    // and 238.108.
    struct Case {
        Size size;
        std::int64_t length;
        double inner, height, rowHeight, laneColumn, inspector;
    } cases[] = {
        // Eight rows share H' less the sequencer's 188 points of header, step numbers and
        // velocity section (218 with the page arrows) and their 7 gaps of 3.
        {{1280, 600}, 16, 1264, 407, 24.75, 292, 312.208},
        {{1280, 900}, 16, 1264, 520, 38.875, 292, 312.208},
        {{1280, 900}, 32, 1264, 520, 35.125, 292, 312.208},
        {{1280, 720}, 64, 1264, 415, 22, 292, 312.208},
        {{1700, 2000}, 16, 1584, 520, 38.875, 292, 314},
        {{980, 720}, 16, 964, 415, 25.75, 223.648, 238.108},
        {{979, 720}, 16, 963, 415, 44, 223.416, 237.861},
        {{10, 300}, 16, 1, 407, 44, 0.232, 0.247},
    };
    for (const Case& c : cases) {
        const auto layout = OrvekView::SequencerLayout::of(c.size, c.length);
        EXPECT_EQ(layout.wide, c.size.width >= 980);
        EXPECT_DOUBLE_EQ(layout.inner, c.inner) << c.size.width;
        EXPECT_DOUBLE_EQ(layout.height, c.height) << c.size.height;
        EXPECT_DOUBLE_EQ(layout.rowHeight, c.rowHeight) << c.size.height << " " << c.length;
        // The two widths are products of a decimal fraction, so they get a tolerance; the other
        // values are compared as doubles to within a few rounding steps.
        EXPECT_NEAR(layout.laneColumnWidth, c.laneColumn, 1e-9);
        EXPECT_NEAR(layout.inspectorWidth, c.inspector, 1e-9);
    }
}

// The limits fall on opposite sides: 620 is already not compact, and 980 is already wide.
TEST(OrvekViewWidthClasses, Boundaries) {
    EXPECT_TRUE(OrvekView::isCompact(619.9));
    EXPECT_FALSE(OrvekView::isCompact(620));
    EXPECT_FALSE(OrvekView::isWide(979));
    EXPECT_TRUE(OrvekView::isWide(980));
}

class OrvekViewTest : public ShellTest {};

TEST_F(OrvekViewTest, LaysOutHeaderTabBarAndCardsAtTheFourWidths) {
    build(false);
    // The header is compact below 620 and also above, until its regular row fits.
    struct Case {
        // The widths sit on and just below the two class limits. 620 still expects the compact
        // header though isCompact(620) is false, so the header's form cannot be derived from the
        // width class alone.
        double width;
        bool compactHeader, wide;
    } cases[] = {{619.9, true, false}, {620, true, false}, {979, false, false}, {980, false, true}};
    for (const Case& c : cases) {
        // The same host is resized for each case, so the layout also has to follow a live change
        // of size in both directions of the header's form.
        host->setSize({c.width, 720});
        const Rect header = host->find("orvek-header").frame();
        EXPECT_EQ(header.y, 0);
        if (c.compactHeader) EXPECT_GE(header.height, 96) << c.width;
        else EXPECT_EQ(header.height, 58) << c.width;
        // The compact header leaves out the previous-kit icon and the time signature badge.
        EXPECT_EQ(host->find("orvek-header").label().find("Previous kit") != std::string::npos, !c.compactHeader)
            << c.width;
        EXPECT_EQ(host->exists("Time signature, four four"), !c.compactHeader) << c.width;
        const Rect tabs = host->find("orvek-section-tab-bar").frame();
        EXPECT_EQ(tabs.height, 38);
        EXPECT_NEAR(tabs.width, c.width, 1e-9);
        const Rect scroll = host->find("orvek-scroll-area").frame();
        // The scroll area starts where the tab bar ends and reaches the window's bottom edge, with
        // no gap or overlap between them.
        EXPECT_NEAR(scroll.y, tabs.maxY(), 1e-9);
        EXPECT_NEAR(scroll.maxY(), 720, 1e-9);
        EXPECT_EQ(host->exists("orvek-lane-column-card"), c.wide) << c.width;
    }
}

TEST_F(OrvekViewTest, WideSequencerCardsFollowTheHeightClamp) {
    build(true, {1280, 600});
    for (double height : {600.0, 720.0, 900.0, 1200.0}) {
        host->setSize({1280, height});
        // The same clamp as in the layout test: 600 gives 295 and is raised to 407, 720 gives 415,
        // and 900 and 1200 are both held at 520.
        const double expected = std::min(std::max(height - 305, 407.0), 520.0);
        const Rect lane = host->find("orvek-lane-column-card").frame();
        const Rect sequencer = host->find("orvek-sequencer-card").frame();
        const Rect inspector = host->find("orvek-inspector-card").frame();
        EXPECT_EQ(lane.height, expected) << height;
        EXPECT_EQ(sequencer.height, expected);
        EXPECT_EQ(inspector.height, expected);
        EXPECT_NEAR(lane.width, 292, 1e-9);
        EXPECT_NEAR(inspector.width, 0.247 * 1264, 1e-9);
        // 8 apart, the sequencer takes the rest of the padded width.
        EXPECT_NEAR(lane.x, 8, 1e-9);
        EXPECT_NEAR(sequencer.x, lane.maxX() + 8, 1e-9);
        EXPECT_NEAR(inspector.x, sequencer.maxX() + 8, 1e-9);
        // The row ends 8 short of the window's 1280, matching the 8 before the lane column.
        EXPECT_NEAR(inspector.maxX(), 1272, 1e-9);
        EXPECT_EQ(lane.y, sequencer.y);
    }
    // Wider than 1600 the cards share 1584 points, centred.
    host->setSize({1700, 720});
    const Rect lane = host->find("orvek-lane-column-card").frame();
    const Rect inspector = host->find("orvek-inspector-card").frame();
    // The row runs from 50 to 1650, which is 1600 with its two gaps of 8, and leaves 50 on either
    // side. The inspector stops at its cap of 314, since 0.247 of 1584 would be 391.248.
    EXPECT_NEAR(lane.x, 50, 1e-9);
    EXPECT_NEAR(inspector.width, 314, 1e-9);
    EXPECT_NEAR(inspector.maxX(), 1650, 1e-9);
}

TEST_F(OrvekViewTest, StartsWithTheInitialViewState) {
    build(false);
    EXPECT_EQ(state().section.get(), Section::sequencer);
    EXPECT_EQ(state().patternSection.get(), OrvekView::PatternSection::library);
    EXPECT_EQ(state().bank.get(), 0);
    EXPECT_EQ(state().lane.get(), 3);
    // One check covers the flags together, so a failure does not tell which of them started as
    // true.
    EXPECT_FALSE(state().showTempo.get() || state().exporting.get() || state().importing.get() ||
                 state().choosingSample.get() || state().clearingSample.get() || state().exportingTake.get() ||
                 state().importingTake.get() || state().namingTake.get() || state().discardingTake.get());
    EXPECT_FALSE(state().presentedDocument.get());
    EXPECT_FALSE(state().takeFile.get());
    EXPECT_EQ(state().projectFileType.get(), FileType::json());
    EXPECT_EQ(state().takeFileType.get(), FileType::midi());
    EXPECT_EQ(state().sampleToImport.get(), 0);
    EXPECT_EQ(state().takeName.get(), "");
}

TEST_F(OrvekViewTest, LeavingTheSequencerWithTheSamplesBankReturnsToBankA) {
    build(false);
    // Lane 20 divided by 8 would give bank 2, so a bank that is still 3 shows that the lane did
    // not move it.
    state().bank = 3;
    state().lane = 20;
    EXPECT_TRUE(host->exists("orvek-sample-bank-screen"));
    EXPECT_EQ(state().bank.get(), 3); // the lane rule does not act on the Samples bank screen
    state().section = Section::kit;
    // Read straight after the section is written, with no host->update() between them. The lane
    // goes back to 0 along with the bank, since lane 20 is not in bank 0.
    EXPECT_EQ(state().bank.get(), 0);
    EXPECT_EQ(state().lane.get(), 0);
    EXPECT_FALSE(host->exists("orvek-sample-bank-screen"));

    state().section = Section::sequencer;
    // Another bank survives the same move. Lane 9 belongs to bank 1, so the lane rule has nothing
    // to correct before the section changes.
    state().bank = 1;
    state().lane = 9;
    state().section = Section::mixer;
    EXPECT_EQ(state().bank.get(), 1);
    EXPECT_EQ(state().lane.get(), 9);
}

TEST_F(OrvekViewTest, HostedSequencerNeverShowsTheSamplesBankScreen) {
    build(true);
    // Hosted, the bank value alone does not open the Samples screen; the normal sequencer layout
    // stays in place.
    state().bank = 3;
    host->update();
    EXPECT_FALSE(host->exists("orvek-sample-bank-screen"));
    EXPECT_TRUE(host->exists("orvek-sequencer-layout"));
}

TEST_F(OrvekViewTest, ALaneChosenInTheSequencerLayoutBringsItsBank) {
    build(false);
    // The bank follows as the lane divided by 8, rounded down: 16 gives 2, 9 gives 1 and 4 gives
    // 0. Writing the state and calling selectLane must lead to the same result.
    state().lane = 16;
    EXPECT_EQ(state().bank.get(), 2);
    state().lane = 9;
    EXPECT_EQ(state().bank.get(), 1);
    view->selectLane(4);
    EXPECT_EQ(state().bank.get(), 0);
    EXPECT_EQ(state().lane.get(), 4);
    // Outside the Sequencer section the lane leaves the bank alone.
    state().section = Section::mixer;
    // Lane 12 would bring bank 1 by that rule, so a bank that stays 0 shows the rule is off here.
    state().lane = 12;
    EXPECT_EQ(state().bank.get(), 0);
    view->openLibrary();
    EXPECT_EQ(state().section.get(), Section::patterns);
    EXPECT_EQ(state().patternSection.get(), OrvekView::PatternSection::library);
}

TEST_F(OrvekViewTest, PollTimerTicksTwentyFourTimesASecondOnceShown) {
    // Dropped before the build, which then has to supply the controller used below.
    controls = nullptr;
    build(true);
    // The host restores a state into the engine: the next tick takes it over.
    orvek_set_tempo(engine(), 99);
    // The engine already has the new tempo, but the document is a copy that changes at the next
    // tick.
    EXPECT_NE(controls->document.get().tempo, 99);
    loop.advance(OrvekView::Refresh::period);
    EXPECT_EQ(controls->document.get().tempo, 99);
    EXPECT_TRUE(view->refresh->isConnected());

    int polls = 0;
    // The observer counts changes of the document, not ticks. Each pass therefore sets a tempo
    // different from the last, 100 to 123, so that every tick has something to report.
    auto counted = controls->document.observe([&](const OrvekDocument&) { ++polls; });
    for (int i = 0; i < 24; ++i) {
        orvek_set_tempo(engine(), static_cast<std::uint32_t>(100 + i));
        loop.advance(OrvekView::Refresh::period);
    }
    EXPECT_EQ(polls, 24);
    // The timer stops with the view.
    host.reset();
    view.reset();
    orvek_set_tempo(engine(), 150);
    loop.advance(std::chrono::seconds(1));
    // 123 is the last tempo polled, 100 + 23. Had the timer outlived the view, the document would
    // now show 150.
    EXPECT_EQ(controls->document.get().tempo, 123);
}

TEST_F(OrvekViewTest, ErrorAlertShowsAndClearsTheControllersError) {
    build(false);
    EXPECT_TRUE(host->presentations().empty());
    controls->audioError = std::string("The audio device is busy.");
    // Setting the error is enough to open the alert: the controller's field is both its content
    // and its open state, so closing it has to empty the field or the alert would remain.
    Presentation alert = host->top();
    EXPECT_EQ(alert.kind(), PresentationRequest::Kind::alert);
    EXPECT_EQ(alert.title(), "Orvek");
    EXPECT_EQ(alert.message(), "The audio device is busy.");
    EXPECT_EQ(alert.buttons(), std::vector<std::string>{"OK"});
    alert.press("OK");
    EXPECT_FALSE(controls->audioError.get());
    EXPECT_TRUE(host->presentations().empty());

    // Closed any other way, it clears the error too; a new error opens it again.
    controls->audioError = std::string("First");
    host->top().dismiss();
    EXPECT_FALSE(controls->audioError.get());
    controls->audioError = std::string("Second");
    EXPECT_EQ(host->top().message(), "Second");
}

TEST_F(OrvekViewTest, ProjectDialogsReportFailuresThroughTheAlert) {
    build(false);
    // The document is set before the flag, so the exporter has its bytes when it opens; they are
    // compared below.
    state().presentedDocument = OrvekTakeFile{{'{', '}'}};
    state().exporting = true;
    Presentation exporter = host->top();
    EXPECT_EQ(exporter.kind(), PresentationRequest::Kind::fileExporter);
    EXPECT_EQ(exporter.defaultName(), "Orvek Project");
    EXPECT_EQ(exporter.contentType(), FileType::json());
    EXPECT_EQ(exporter.bytes(), (std::vector<std::uint8_t>{'{', '}'}));
    // A failure lowers the dialog's own flag and passes its message to audioError, which opens the
    // shared alert.
    exporter.fail("The disk is full.");
    EXPECT_FALSE(state().exporting.get());
    EXPECT_EQ(controls->audioError.get(), "The disk is full.");
    // Clears the alert, so that the next top() is the importer and not the old error.
    host->top().press("OK");

    state().importing = true;
    Presentation importer = host->top();
    EXPECT_EQ(importer.kind(), PresentationRequest::Kind::fileImporter);
    EXPECT_FALSE(importer.allowsMultiple());
    EXPECT_EQ(importer.allowedTypes(), (std::vector<FileType>{FileType::json(), OrvekFileTypes::orvekProject()}));
    importer.fail("No permission.");
    EXPECT_FALSE(state().importing.get());
    EXPECT_EQ(controls->audioError.get(), "No permission.");
}

TEST_F(OrvekViewTest, SamplesBankScreenCarriesTheAudioImporter) {
    build(false);
    // The importer belongs to the Samples bank screen, so bank 3 has to be chosen in a standalone
    // build before the flag is raised.
    state().bank = 3;
    state().choosingSample = true;
    Presentation importer = host->top();
    EXPECT_EQ(importer.kind(), PresentationRequest::Kind::fileImporter);
    EXPECT_EQ(importer.allowedTypes(), std::vector<FileType>{OrvekSamplePadView::importableAudio()});
    EXPECT_FALSE(importer.allowsMultiple());
    importer.fail("Unreadable.");
    EXPECT_FALSE(state().choosingSample.get());
    EXPECT_EQ(controls->audioError.get(), "Unreadable.");
}

} // namespace

namespace {

class OrvekViewDialogs : public ShellTest {};

TEST_F(OrvekViewDialogs, SliceSheetFollowsTheControllersRequest) {
    build(false);
    OrvekControls::SliceRequest request;
    request.pad = 2;
    request.url = "/nowhere/long.wav";
    // The request itself opens the sheet, with no separate flag, and dismissing the sheet has to
    // empty it.
    controls->sampleSlice = request;
    Presentation sheet = host->top();
    EXPECT_EQ(sheet.kind(), PresentationRequest::Kind::sheet);
    sheet.dismiss();
    EXPECT_FALSE(controls->sampleSlice.get());
    EXPECT_TRUE(host->presentations().empty());
}

TEST_F(OrvekViewDialogs, ClearPadConfirmationForTheSelectedPad) {
    build(false);
    state().bank = 3;
    // Pads count from 1 and start at lane 17, so lane 20 is pad 20 - 17 + 1 = 4.
    state().lane = 20;
    state().clearingSample = true;
    Presentation dialog = host->top();
    EXPECT_EQ(dialog.kind(), PresentationRequest::Kind::confirmationDialog);
    EXPECT_EQ(dialog.title(), "Clear Sample Pad 4?");
    EXPECT_TRUE(dialog.titleVisible());
    EXPECT_EQ(dialog.message(), "The programmed steps and previously saved takes will be kept.");
    EXPECT_EQ(dialog.buttons(), (std::vector<std::string>{"Clear Pad", "Cancel"}));
    dialog.press("Cancel");
    EXPECT_FALSE(state().clearingSample.get());
    // Below lane 17 the screen works on pad 1.
    state().lane = 5;
    state().clearingSample = true;
    EXPECT_EQ(host->top().title(), "Clear Sample Pad 1?");
}

TEST_F(OrvekViewDialogs, ChosenFilesGoToTheController) {
    build(false);
    state().bank = 3;
    // The pad is fixed in sampleToImport before the dialog opens, and the chosen file goes to that
    // pad.
    state().sampleToImport = 5;
    state().choosingSample = true;
    host->top().chooseFiles({"/nowhere/kick.wav"});
    // Checked before the loop settles: the import is marked as running at once, while its error
    // arrives when the loop has run.
    EXPECT_EQ(controls->importingSample.get(), 5);
    loop.settle();
    EXPECT_TRUE(controls->audioError.get()); // the file does not exist
    // Empties audioError, so the check at the end can pass only through a new error from the
    // project import.
    host->top().press("OK");

    state().importing = true;
    host->top().chooseFiles({"/nowhere/project.json"});
    loop.settle();
    EXPECT_TRUE(controls->audioError.get());
}

} // namespace
