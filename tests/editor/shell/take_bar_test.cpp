// The live-take bar, its dialogs and the project save flow, on a manual run loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller/controls.h"
#include "editor/shell/orvek_view.h"
#include "editor/widgets/palette.h"
#include "orvek.h"
#include "platform/foundation/atomic_file.h"
#include "platform/runtime/runtime.h"
#include "platform/ui/host.h"
#include "platform/ui/ui_test_support.h"
#include "storage/sample_package.h"
#include "storage/take_fixtures.h"
#include "storage/take_midi.h"

using namespace orvek::ui;

namespace {

// Completes without doing anything, so the controls can go through their start step with no audio
// device.
platform::runtime::Task<void> started() { co_return; }

// Takes have no value equality: the same file bytes stand for the same take.
bool sameTake(const OrvekLiveTake& a, const OrvekLiveTake& b) { return OrvekTakeMIDI::encode(a) == OrvekTakeMIDI::encode(b); }

// Runs the real controls, view and engine together with nothing moving by itself: background work
// advances when a test drains or settles the loop, the engine when it calls render(), and the view
// tree when it updates the host. A check made before the matching step sees the old state.
class TakeBarTest : public ::testing::Test {
protected:
    // Members are initialised before this body runs, so the handle declared further down already
    // exists here.
    TakeBarTest() { orvek_prepare(handle->pointer, 48000); }
    // The body runs before any member is destroyed, so work still queued finishes while the
    // controls, view and host it may use are alive.
    ~TakeBarTest() override { loop.settle(); }

    // Can be called again within a test for another mode or size. The controls, view and host are
    // replaced, while the engine handle, the store and the folder carry over.
    void build(bool hosted = false, Size size = {1280, 720}) {
        controls = std::make_shared<OrvekControls>(handle, hosted, store, [] { return started(); });
        loop.settle(); // the saved-take listing
        view.emplace(controls);
        host = std::make_unique<Host>(Node(*view), size);
        host->setBackground(OrvekPalette::background);
        host->update();
    }

    // Advances the engine by one block, taking the place of an audio callback. The output goes to
    // buffers of exactly the requested length and is thrown away; what matters is that the engine
    // consumes the events and moves on.
    void render(std::uint32_t frames = 4800, std::vector<OrvekMIDIEvent> events = {}) {
        std::vector<float> left(frames), right(frames);
        orvek_render(handle->pointer, left.data(), right.data(), frames, events.data(),
                     static_cast<std::uint32_t>(events.size()), 0, 120, 0);
    }

    // Records a drum hit through the record button and lets the poll complete the capture.
    void captureThroughTheBar() {
        // The order matters. Draining the loop lets the start complete, the hit is rendered while
        // the capture runs, and the second tap only asks for the stop. The engine must render once
        // more before poll() can collect the take. A failed ASSERT leaves only this helper, so the
        // calling test carries on after it.
        host->find("orvek-live-take-record").tap();
        loop.drain();
        ASSERT_TRUE(controls->capturingTake.get());
        // The note comes from orvek_pad_note(), so the hit stays on the first pad whatever note
        // that pad is mapped to.
        render(4800, {OrvekMIDIEvent{0, 0x99, static_cast<std::uint8_t>(orvek_pad_note(0)), 100}});
        host->find("orvek-live-take-record").tap();
        ASSERT_TRUE(controls->finishingTake.get());
        render();
        controls->poll();
        host->update();
        ASSERT_TRUE(controls->hasUnsavedTake.get());
    }

    // The controller's take flags of one combined state: idle, starting, capturing, finishing,
    // playing or saving.
    void showState(const std::string& state, std::optional<OrvekLiveTake> take, bool unsaved) {
        // Writes the flags directly, without the engine or the loop. At most one of them ends up
        // true, since each is compared with the same name; "idle" matches none, and so would a
        // misspelt name.
        controls->activeTake = std::move(take);
        controls->hasUnsavedTake = unsaved;
        controls->startingTake = state == "starting";
        controls->capturingTake = state == "capturing";
        controls->finishingTake = state == "finishing";
        controls->playingTake = state == "playing";
        controls->savingTake = state == "saving";
        host->update();
    }

    // A take with one frozen sample whose audio the store holds.
    OrvekLiveTake takeWithStoredSample() {
        // The stored bytes and the take's sample share one reference, which is how an export finds
        // the audio. The take has to come with at least one frozen sample, as padTake() does,
        // because front() is used unchecked.
        const SampleFile file = sampleFile(48000, ramp(4800, 0.5f));
        store.write(file.bytes, file.reference);
        OrvekLiveTake take = padTake();
        take.frozenSamples->front().setting.asset = file.reference;
        return take;
    }

    // Leaves the menu open: the caller has to choose an item or dismiss it before going on.
    Presentation openTakesMenu() {
        host->find("Live Takes library").tap();
        return host->top();
    }
    // The Takes menu's items, its dividers as "-".
    std::vector<std::string> takesMenuItems() {
        Presentation menu = openTakesMenu();
        std::vector<std::string> items = menu.menuItems();
        // Reading the items chooses nothing, so the menu is closed again here and the next
        // host->top() is not this one.
        menu.dismiss();
        return items;
    }
    bool takesMenuItemEnabled(const std::string& title) {
        Presentation menu = openTakesMenu();
        const bool enabled = menu.find(title).isEnabled();
        menu.dismiss();
        return enabled;
    }

    // Puts the file in the test's temporary folder and returns its full path for an importer to
    // choose.
    std::filesystem::path writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto path = folder.path() / name;
        platform::writeFileAtomically(path, bytes);
        return path;
    }

    ScopedDataHome dataHome; // outlives the loop, which joins every background task
    platform::runtime::TestRunLoop loop;
    TempFolder folder;
    // Built from the folder's path, so it must stay declared after the folder. Destruction runs in
    // reverse order: host, view and controls go before the handle, and all of them before the
    // loop.
    const OrvekSampleAssetStore store{folder.path() / "assets"};
    std::shared_ptr<OrvekEngineHandle> handle = std::make_shared<OrvekEngineHandle>(orvek_create());
    std::shared_ptr<OrvekControls> controls;
    // Optional because the view needs controls, which exist only once build() has made them.
    std::optional<OrvekView> view;
    std::unique_ptr<Host> host;
};

TEST_F(TakeBarTest, ShownInStandaloneModeOnly) {
    build(true);
    EXPECT_FALSE(host->exists("orvek-live-take-bar"));
    EXPECT_FALSE(host->exists("orvek-live-take-record"));
    build(false);
    EXPECT_TRUE(host->exists("orvek-live-take-bar"));
    // The bar sits between the header and the section tab bar.
    EXPECT_EQ(host->find("orvek-live-take-bar").frame().minY(), host->find("orvek-header").frame().maxY());
    EXPECT_EQ(host->find("orvek-section-tab-bar").frame().minY(), host->find("orvek-live-take-bar").frame().maxY());
}

TEST_F(TakeBarTest, IdleBarWithoutATake) {
    for (Size size : {Size{1280, 720}, Size{600, 900}}) {
        build(false, size);
        // Width 600 is compact, with a taller record button, 44 against 34, and an empty text for
        // the name. The name element itself stays in both layouts.
        const bool compact = size.width < 620;
        Element record = host->find("orvek-live-take-record");
        EXPECT_EQ(record.label(), "Record Clip");
        EXPECT_EQ(record.symbols(), std::vector<std::string>{"record.circle.fill"});
        EXPECT_EQ(record.help(), "Capture the drums and acid bass while you play or change the pattern.");
        EXPECT_TRUE(record.isEnabled());
        EXPECT_EQ(record.frame().height, compact ? 44 : 34);
        EXPECT_EQ(host->find("orvek-live-take-name").texts(),
                  compact ? std::vector<std::string>{""} : std::vector<std::string>{"Drums + Acid MIDI"});
        EXPECT_EQ(host->find("orvek-live-take-play").label(), "Play Clip");
        EXPECT_FALSE(host->find("orvek-live-take-play").isEnabled());
        EXPECT_EQ(host->find("orvek-live-take-play").frame().width, 40);
        EXPECT_FALSE(host->exists("orvek-live-take-save"));
        // An empty library: no divider, no Saved Takes.
        EXPECT_EQ(takesMenuItems(), (std::vector<std::string>{"Export MIDI…", "Open Take or MIDI…"}));
        // With no active take there is nothing to export, while opening a file is possible at any
        // time the bar is idle.
        EXPECT_FALSE(takesMenuItemEnabled("Export MIDI…"));
        EXPECT_TRUE(takesMenuItemEnabled("Open Take or MIDI…"));
    }
}

// Each combined state of the bar: what the record button, the name, play, save and the menu say.
TEST_F(TakeBarTest, CombinedStates) {
    // One row for each state, listing what every part of the bar shows in it. The take and its
    // unsaved mark are the same in all rows, so the differences come from the state flag alone.
    struct Case {
        const char* state;
        std::string record;
        bool recordEnabled;
        bool glows;
        std::string name;
        bool playEnabled;
        std::string play;
        std::optional<std::string> save; // absent: not shown
        bool menuEnabled;
    } cases[] = {
        {"idle", "Record Clip", true, false, "Take", true, "Play Clip", "Save Clip", true},
        {"starting", "Starting…", false, false, "Take", false, "Play Clip", std::nullopt, false},
        {"capturing", "Stop Recording", true, true, "Drums + Acid", false, "Play Clip", std::nullopt, false},
        {"finishing", "Finishing…", false, false, "Take", false, "Play Clip", std::nullopt, false},
        {"playing", "Record Clip", false, false, "Take", true, "Stop Clip Playback", std::nullopt, false},
        {"saving", "Record Clip", true, false, "Take", true, "Play Clip", "Saving…", true},
    };
    build();
    // One library entry written straight into the list, so that the Saved Takes submenu exists and
    // can be asked whether it is enabled. Its file is never created, as nothing here opens it.
    controls->savedTakes = {OrvekLiveTakeLibrary::Item{takeId(), "Saved", folder.path() / "Saved.mid"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const std::string state = c.state;
        // The take is unsaved in every state, yet the save button shows only when idle or saving:
        // a busy transport hides it.
        showState(state, padTake(), true); // a take with a frozen sample offers both exports
        Element record = host->find("orvek-live-take-record");
        EXPECT_EQ(record.label(), c.record);
        EXPECT_EQ(record.isEnabled(), c.recordEnabled);
        EXPECT_EQ(record.symbols(), std::vector<std::string>{c.glows ? "stop.fill" : "record.circle.fill"});
        const auto fills = record.drawings(DrawRecord::Op::fill);
        ASSERT_FALSE(fills.empty());
        // The pink fill goes from 0.17 to 0.37 opacity while capturing, together with the stop
        // symbol and the pink name.
        EXPECT_EQ(fills.front().paint.color, OrvekPalette::accentPink.opacity(c.glows ? 0.37 : 0.17));
        // Only playback dims the whole button. Starting and finishing disable it as well but leave
        // it at full opacity.
        EXPECT_EQ(fills.front().opacity, state == "playing" ? 0.6 : 1);
        Element name = host->find("orvek-live-take-name");
        EXPECT_EQ(name.texts(), std::vector<std::string>{c.name});
        EXPECT_EQ(name.drawings(DrawRecord::Op::text).front().paint.color,
                  c.glows ? OrvekPalette::accentPink : OrvekPalette::textSecondary);
        EXPECT_EQ(host->find("orvek-live-take-play").isEnabled(), c.playEnabled);
        EXPECT_EQ(host->find("orvek-live-take-play").label(), c.play);
        EXPECT_EQ(host->exists("orvek-live-take-save"), c.save.has_value());
        if (c.save) {
            EXPECT_EQ(host->find("orvek-live-take-save").label(), *c.save);
            // While saving, the button stays visible with its progress label but cannot be tapped
            // a second time.
            EXPECT_EQ(host->find("orvek-live-take-save").isEnabled(), state != "saving");
        }
        EXPECT_EQ(takesMenuItemEnabled("Export MIDI…"), c.menuEnabled);
        EXPECT_EQ(takesMenuItemEnabled("Open Take or MIDI…"), c.menuEnabled);
        EXPECT_EQ(takesMenuItemEnabled("Export Take with Audio…"), c.menuEnabled);
        // Saving leaves the other menu items enabled, but a take that is being written cannot be
        // discarded.
        EXPECT_EQ(takesMenuItemEnabled("Discard Unsaved Take…"), c.menuEnabled && state != "saving");
        EXPECT_EQ(takesMenuItemEnabled("Saved Takes"), c.menuEnabled);
    }
}

// Pictures of the bar in each combined state, for a person to judge.
TEST_F(TakeBarTest, SnapshotsOfEachState) {
    for (Size size : {Size{1280, 720}, Size{600, 900}}) {
        build(false, size);
        for (const std::string state : {"idle", "starting", "capturing", "finishing", "playing", "saving"}) {
            // Idle is pictured without a take, and only the saving state marks its take unsaved,
            // so the save button appears in that picture alone.
            showState(state, state == "idle" ? std::nullopt : std::optional<OrvekLiveTake>(simpleTake()),
                      state == "saving");
            const std::string name = "take-bar-" + state + "-" + std::to_string(int(size.width)) + "x" +
                                     std::to_string(int(size.height)) + ".png";
            // The pictures are not compared with anything; the test fails only if one cannot be
            // written.
            EXPECT_TRUE(host->writePNG(orvek::ui::testing::outputPath(name), 1)) << name;
        }
    }
}

TEST_F(TakeBarTest, RecordCaptureNameSaveAndReopenFromSavedTakes) {
    build();
    captureThroughTheBar();
    // A copy, because the active take is cleared and loaded again further down and has to be
    // compared with what was recorded.
    const OrvekLiveTake captured = *controls->activeTake.get();
    EXPECT_EQ(host->find("orvek-live-take-name").texts(), std::vector<std::string>{captured.name});
    EXPECT_EQ(takesMenuItems(), (std::vector<std::string>{"Export MIDI…", "Discard Unsaved Take…", "Open Take or MIDI…"}));

    // The naming alert opens with the take's name; an emptied field keeps it.
    host->find("orvek-live-take-save").tap();
    Presentation alert = host->top();
    EXPECT_EQ(alert.title(), "Save Live Take");
    EXPECT_EQ(alert.message(), "Save this drum and bass MIDI clip in Orvek’s Takes library.");
    EXPECT_EQ(alert.buttons(), (std::vector<std::string>{"Cancel", "Save"}));
    // Opening the alert fills the field with the take's current name.
    EXPECT_EQ(view->state->takeName.get(), captured.name);
    // Spaces alone count as an empty name, so the take keeps the one it has.
    alert.setText("  ");
    alert.press("Save");
    loop.settle();
    host->update();
    // The message after << is evaluated only when the check fails, so the optional is dereferenced
    // only when it holds an error.
    EXPECT_FALSE(controls->audioError.get()) << *controls->audioError.get();
    EXPECT_FALSE(controls->hasUnsavedTake.get());
    EXPECT_FALSE(host->exists("orvek-live-take-save"));
    EXPECT_EQ(controls->activeTake.get()->name, captured.name);
    // Asserted, not just expected, because the lines below index the first entry.
    ASSERT_EQ(controls->savedTakes.get().size(), 1u);

    // A saved take shows under a divider in Saved Takes, and opens from there.
    EXPECT_EQ(takesMenuItems(), (std::vector<std::string>{"Export MIDI…", "Open Take or MIDI…", "-", "Saved Takes",
                                                          "Saved Takes/" + controls->savedTakes.get()[0].name}));
    // Clearing the active take first proves that the one compared below was loaded from the
    // library and not simply left in place.
    controls->activeTake = std::nullopt;
    host->update();
    openTakesMenu().choose("Saved Takes/" + controls->savedTakes.get()[0].name);
    loop.settle();
    ASSERT_TRUE(controls->activeTake.get());
    EXPECT_TRUE(sameTake(*controls->activeTake.get(), captured));
    EXPECT_FALSE(controls->hasUnsavedTake.get());

    // Play, then stop the take.
    host->update();
    host->find("orvek-live-take-play").tap();
    // Playback starts through the loop and needs settling before the flag can be checked. Stopping
    // takes effect within the tap, so the last check follows it directly.
    loop.settle();
    EXPECT_TRUE(controls->playingTake.get());
    host->update();
    EXPECT_EQ(host->find("orvek-live-take-play").label(), "Stop Clip Playback");
    host->find("orvek-live-take-play").tap();
    EXPECT_FALSE(controls->playingTake.get());
}

TEST_F(TakeBarTest, DiscardAsksFirst) {
    build();
    captureThroughTheBar();
    // Cancel goes first because it leaves the take unsaved, which keeps the menu item there for
    // the second pass. After Discard Take the item would be gone.
    for (const std::string button : {"Cancel", "Discard Take"}) {
        openTakesMenu().choose("Discard Unsaved Take…");
        Presentation dialog = host->top();
        EXPECT_EQ(dialog.kind(), PresentationRequest::Kind::confirmationDialog);
        EXPECT_EQ(dialog.title(), "Discard unsaved take?");
        EXPECT_TRUE(dialog.titleVisible());
        EXPECT_EQ(dialog.buttons(), (std::vector<std::string>{"Discard Take", "Cancel"}));
        dialog.press(button);
        EXPECT_FALSE(view->state->discardingTake.get());
        EXPECT_EQ(controls->hasUnsavedTake.get(), button == "Cancel");
    }
    // Discarding drops the take itself, not only its unsaved mark.
    EXPECT_FALSE(controls->activeTake.get());
}

TEST_F(TakeBarTest, ExportsAsMIDIOrWithAudioAndReportsFailures) {
    build();
    controls->activeTake = simpleTake();
    controls->activeTake = [] {
        OrvekLiveTake take = simpleTake();
        take.name = "Plain";
        return take;
    }();
    host->update();
    // Without frozen samples only the MIDI export is offered.
    EXPECT_EQ(takesMenuItems(), (std::vector<std::string>{"Export MIDI…", "Open Take or MIDI…"}));
    openTakesMenu().choose("Export MIDI…");
    // The exporter's contents are prepared on the loop, so the exporter is on top only after
    // settling.
    loop.settle();
    Presentation exporter = host->top();
    EXPECT_EQ(exporter.kind(), PresentationRequest::Kind::fileExporter);
    EXPECT_EQ(exporter.contentType(), FileType::midi());
    EXPECT_EQ(exporter.defaultName(), "Plain");
    ASSERT_TRUE(exporter.bytes());
    // Decoding the offered bytes and encoding them again must give the same file as the active
    // take, which covers everything the format stores.
    EXPECT_TRUE(sameTake(OrvekTakeMIDI::decode(*exporter.bytes()), *controls->activeTake.get()));
    const auto midiPath = folder.path() / "Plain.mid";
    exporter.saveTo(midiPath.string());
    EXPECT_TRUE(std::filesystem::is_regular_file(midiPath));
    // Finishing the save lowers the flag that presents the exporter; otherwise it would still
    // count as open.
    EXPECT_FALSE(view->state->exportingTake.get());
    EXPECT_FALSE(controls->audioError.get());

    // With frozen samples both; the package carries the take as its body and the audio.
    OrvekLiveTake withSample = takeWithStoredSample();
    withSample.name = "Pads";
    controls->activeTake = withSample;
    host->update();
    EXPECT_EQ(takesMenuItems(), (std::vector<std::string>{"Export MIDI…", "Export Take with Audio…", "Open Take or MIDI…"}));
    openTakesMenu().choose("Export Take with Audio…");
    loop.settle();
    exporter = host->top();
    EXPECT_EQ(exporter.contentType(), OrvekFileTypes::orvekTake());
    EXPECT_EQ(exporter.defaultName(), "Pads");
    const OrvekSamplePackage package = OrvekSamplePackage::decodePackage(*exporter.bytes(), OrvekSamplePackage::takeKind);
    EXPECT_TRUE(sameTake(OrvekTakeMIDI::decode(package.body), withSample));
    EXPECT_EQ(package.assets.size(), 1u);
    // Closes this exporter so that the failure case below starts with none open.
    exporter.dismiss();
    // Exporting neither saves the take nor marks it saved.
    EXPECT_TRUE(controls->savedTakes.get().empty());

    // A stored sample gone: the failure is shown and no exporter opens.
    std::filesystem::remove_all(store.root);
    // The take still refers to its audio, so packaging it has to look for a file that is no longer
    // in the store.
    openTakesMenu().choose("Export Take with Audio…");
    loop.settle();
    EXPECT_TRUE(controls->audioError.get());
    EXPECT_FALSE(view->state->exportingTake.get());

    // An exporter that cannot write reports it.
    controls->audioError = std::nullopt;
    // Raising the flag by hand presents the exporter without going through the menu and its
    // preparation. The target's parent folder, "absent", does not exist, so the write fails.
    view->state->exportingTake = true;
    host->update();
    host->top().saveTo((folder.path() / "absent" / "x.mid").string());
    EXPECT_EQ(controls->audioError.get(), "The file “x.mid” couldn’t be saved.");
}

TEST_F(TakeBarTest, ImporterOpensTakeFilesAndReportsFailures) {
    build();
    OrvekLiveTake take = simpleTake();
    take.name = "From File";
    const auto path = writeFile("from-file.mid", OrvekTakeMIDI::encode(take));
    openTakesMenu().choose("Open Take or MIDI…");
    Presentation importer = host->top();
    EXPECT_EQ(importer.kind(), PresentationRequest::Kind::fileImporter);
    EXPECT_EQ(importer.allowedTypes(), (std::vector<FileType>{FileType::midi(), OrvekFileTypes::orvekTake()}));
    EXPECT_FALSE(importer.allowsMultiple());
    // Choosing a file only starts the import; the take is read and made active while the loop
    // settles.
    importer.chooseFiles({path.string()});
    loop.settle();
    ASSERT_TRUE(controls->activeTake.get());
    EXPECT_EQ(controls->activeTake.get()->name, "From File");
    EXPECT_FALSE(view->state->importingTake.get());

    openTakesMenu().choose("Open Take or MIDI…");
    // An error from the importer itself is passed on at once and word for word, with no loop work
    // in between.
    host->top().fail("The file couldn’t be opened.");
    EXPECT_EQ(controls->audioError.get(), "The file couldn’t be opened.");
}

TEST_F(TakeBarTest, ProjectSavesAsJSONOrAsAPackageWithItsAudio) {
    build();
    host->find("Save project").tap();
    loop.settle();
    Presentation exporter = host->top();
    EXPECT_EQ(exporter.kind(), PresentationRequest::Kind::fileExporter);
    EXPECT_EQ(exporter.contentType(), FileType::json());
    EXPECT_EQ(exporter.defaultName(), "Orvek Project");
    // The offered bytes are the document itself, with no package around it, because no pad refers
    // to audio yet.
    EXPECT_EQ(OrvekDocument::fromDecoder(*exporter.bytes()), controls->document.get());
    exporter.dismiss();

    // A pad that holds audio: a project package with it, which opens again.
    const SampleFile file = sampleFile(48000, ramp(4800, 0.5f));
    // The audio goes into the store before the document that refers to it is loaded, under the
    // same reference as the pad's setting.
    store.write(file.bytes, file.reference);
    OrvekDocument document = controls->document.get();
    OrvekSampleSetting setting;
    setting.asset = file.reference;
    setting.name = "Ramp";
    document.samplePads = std::vector<std::optional<OrvekSampleSetting>>(8);
    (*document.samplePads)[2] = setting;
    controls->loadDocument(document);
    // Confirms that loading kept the reference. The choice between plain JSON and a package
    // depends on it, so without it the next checks would fail for a less obvious reason.
    ASSERT_EQ(controls->document.get().sampleAssetRefs().size(), 1u);
    host->find("Save project").tap();
    loop.settle();
    exporter = host->top();
    EXPECT_EQ(exporter.contentType(), OrvekFileTypes::orvekProject());
    const OrvekSamplePackage package =
        OrvekSamplePackage::decodePackage(*exporter.bytes(), OrvekSamplePackage::projectKind);
    EXPECT_EQ(OrvekDocument::fromDecoder(package.body), controls->document.get());
    EXPECT_EQ(package.assets.size(), 1u);
    const auto path = folder.path() / "Orvek Project.orvekproject";
    exporter.saveTo(path.string());
    // Reads the saved file back through the controls' own loader, which returns the document and
    // its samples separately.
    const OrvekControls::OpenedProject opened = OrvekControls::readProjectFile(path, store);
    EXPECT_EQ(opened.document, controls->document.get());
    EXPECT_EQ(opened.samples.size(), 1u);

    // Its audio gone from the store: the failure is shown and no exporter opens.
    std::filesystem::remove_all(store.root);
    host->find("Save project").tap();
    loop.settle();
    EXPECT_TRUE(controls->audioError.get());
    // The flag that presents the project exporter must stay down after a failure, or an exporter
    // with nothing to save would open.
    EXPECT_FALSE(view->state->exporting.get());
}

TEST(OrvekTakeFile, ReadsRegularFilesOnlyAndWritesOne) {
    TempFolder folder;
    const OrvekTakeFile file{{1, 2, 3}};
    file.write(folder.path() / "take.mid");
    EXPECT_EQ(OrvekTakeFile::read(folder.path() / "take.mid"), file);
    // A folder exists but is not a regular file, and is reported as a corrupt file. For a missing
    // path only the general error type is checked.
    EXPECT_EQ(fileErrorOf([&] { OrvekTakeFile::read(folder.path()); }), platform::FileError::Code::fileReadCorruptFile);
    EXPECT_THROW(OrvekTakeFile::read(folder.path() / "absent.mid"), platform::Error);
    // This list is wider than what the bar's importer allows: it adds plain JSON and project
    // packages to MIDI and take packages.
    EXPECT_EQ(OrvekTakeFile::contentTypes(), (std::vector<FileType>{FileType::midi(), FileType::json(),
                                                                    OrvekFileTypes::orvekProject(),
                                                                    OrvekFileTypes::orvekTake()}));
}

} // namespace
