// The Samples bank in the standalone main view, around a real controller and engine: importing
// through the file importer, every editor control reaching the controller and the engine's bank,
// import errors, the pads' states in pictures, and what a poll builds.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "../../platform/audio/audio_fixtures.h"
#include "../panels/panel_test_support.h"
#include "editor/shell/orvek_view.h"
#include "editor/widgets/palette.h"
#include "editor/widgets/pelmar_knob.h"
#include "engine.h"
#include "platform/foundation/temp_folder.h"
#include "platform/runtime/runtime.h"
#include "platform/ui/host.h"
#include "platform/ui/ui_test_support.h"

namespace {

namespace fx = audio_fixtures;
using namespace orvek::ui;
using panels_testing::turn;
using Source = OrvekSamplePadState::Source;

// A coroutine that finishes without doing any work. build() hands the controls a function
// returning it, so these tests run no start work of their own.
platform::runtime::Task<void> noStart() { co_return; }

class SampleBankScreenTest : public ::testing::Test {
protected:
    // The handle's member initialiser has run by the time this body does. The engine is prepared
    // at the 48000 Hz of the test files, so frame positions in the engine can be compared directly
    // with positions in a file.
    SampleBankScreenTest() { orvek_prepare(handle->pointer, 48000); }

    // Leaves the view on the Samples bank. It may be called again in one test, as Snapshots does
    // for its second size: controls, view and host are then replaced, while the engine and the
    // asset folder stay.
    void build(Size size = {1280, 720}) {
        controls = std::make_shared<OrvekControls>(handle, false, OrvekSampleAssetStore{folder.path() / "assets"},
                                                   [] { return noStart(); });
        view.emplace(controls);
        host = std::make_unique<Host>(Node(*view), size);
        host->setBackground(OrvekPalette::background);
        host->update();
        host->find("orvek-samples-button").tap();
        host->update();
    }

    // Writes into the test's temporary folder and returns the full path. The default of 4800
    // frames lasts 0.1 s. The name without its extension becomes the pad's name.
    std::filesystem::path wav(const std::string& name, std::size_t frames = 4800) {
        const auto path = folder.path() / name;
        fx::writeFile(path, fx::wavBytes(fx::sine(frames, 1, 48000), 48000, {fx::WavSamples::float32, {}}));
        return path;
    }

    // Imports a file onto a pad as a person does: select the pad, press import, choose the file.
    void importThroughTheDialog(std::int64_t pad, const std::filesystem::path& file) {
        // The parameter counts from 0, the identifiers on screen from 1. The pad stays selected
        // afterwards, and some tests rely on that for the editor controls they use next.
        host->find("orvek-sample-select-" + std::to_string(pad + 1)).tap();
        host->find("orvek-sample-import").tap();
        Presentation importer = host->top();
        ASSERT_EQ(importer.kind(), PresentationRequest::Kind::fileImporter);
        importer.chooseFiles({file.string()});
        // The import runs on the loop, so it has to settle before the update can draw its result,
        // be that a filled pad or an alert.
        loop.settle();
        host->update();
    }

    // The pad as the engine holds it, once a buffer has taken the newest bank.
    const orvek::PreparedSamplePad& enginePad(std::int64_t pad) {
        float left[64], right[64];
        // A new bank becomes the current one only when the engine renders, so a short buffer of 64
        // frames is rendered first and its sound ignored.
        orvek_render(handle->pointer, left, right, 64, nullptr, 0, 0, 120, 0);
        // Static, so that the reference returned when the engine has no bank stays valid after the
        // call.
        static const orvek::PreparedSamplePad none{};
        const OrvekSampleBank* bank = handle->pointer->currentBank;
        return bank ? bank->pads[pad].prepared : none;
    }
    // The pad must already hold a sample, because the entry is dereferenced without a check.
    const OrvekSampleSetting& setting(std::int64_t pad) { return *controls->document->samplePads->at(pad); }

    // Tall enough for the whole pad editor without scrolling.
    static constexpr Size tall{1280, 1600};

    // Order matters here: members are destroyed from last to first, so the host and view go before
    // the controls they show, and the controls before the folder that holds their assets.
    platform::runtime::TestRunLoop loop;
    TempFolder folder;
    std::shared_ptr<OrvekEngineHandle> handle = std::make_shared<OrvekEngineHandle>(orvek_create());
    std::shared_ptr<OrvekControls> controls;
    std::optional<OrvekView> view;
    std::unique_ptr<Host> host;
};

TEST_F(SampleBankScreenTest, TheImporterTakesPadAudioOntoTheSelectedPad) {
    build();
    ASSERT_TRUE(host->exists("orvek-samples-bank"));
    host->find("orvek-sample-select-3").tap();
    host->find("orvek-sample-import").tap();
    const Presentation importer = host->top();
    ASSERT_EQ(importer.kind(), PresentationRequest::Kind::fileImporter);
    ASSERT_EQ(importer.allowedTypes().size(), 1u);
    EXPECT_EQ(importer.allowedTypes()[0].extensions,
              (std::vector<std::string>{"wav", "wave", "aif", "aiff", "aifc", "caf", "m4a"}));
    EXPECT_FALSE(importer.allowsMultiple());
    // One choice has to show up in three places: the controller's pad state, the engine's bank
    // after a render, and the labels and enabled controls on screen.
    importer.chooseFiles({wav("Kick 01.wav").string()});
    loop.settle();
    EXPECT_EQ(controls->samplePadState(2).source, Source::ready("Kick 01"));
    EXPECT_TRUE(enginePad(2).valid);
    EXPECT_EQ(host->find("orvek-sample-select-3").value(), "Kick 01");
    EXPECT_TRUE(host->find("orvek-sample-trigger-3").isEnabled());
    EXPECT_EQ(host->find("orvek-sample-import").texts(), (std::vector<std::string>{"Replace Audio…"}));
}

// The cases build on one another on the same pad, so their order counts. The gain check expects a
// centred pan, where each side gets sqrt(0.5), and therefore comes before the pan case.
TEST_F(SampleBankScreenTest, EveryEditorControlReachesTheControllerAndTheEnginesBank) {
    build(tall);
    // With 48000 frames, one slider step of 0.1 moves the start to frame 4800 and the end to
    // 43200. A quarter of the knob's span is 12 of its 48 semitones, an octave up, which doubles
    // the rate from 48000 to 96000.
    importThroughTheDialog(2, wav("tone.wav", 48000));
    ASSERT_TRUE(enginePad(2).valid);
    const struct Case {
        const char* control;
        std::function<void(Host&)> input;
        std::function<bool(const OrvekSampleSetting&)> inDocument;
        std::function<bool(const orvek::PreparedSamplePad&)> inEngine;
    } cases[] = {
        {"trim start", [](Host& h) { h.find("orvek-sample-trim-start").increment(); },
         [](const auto& s) { return std::fabs(s.start - 0.1) < 1e-12; }, [](const auto& p) { return p.start == 4800; }},
        {"trim end", [](Host& h) { h.find("orvek-sample-trim-end").decrement(); },
         [](const auto& s) { return std::fabs(s.end - 0.9) < 1e-12; }, [](const auto& p) { return p.end == 43200; }},
        {"reverse", [](Host& h) { h.find("orvek-sample-reverse").tap(); }, [](const auto& s) { return s.reverse; },
         [](const auto& p) { return p.reverse; }},
        {"tune", [](Host& h) { turn(h.find("orvek-sample-tune"), {PelmarKnob::dragSpan / 4, 0}); },
         [](const auto& s) { return s.tune == 12; }, [](const auto& p) { return p.rate == 96000; }},
        {"gain", [](Host& h) { h.find("orvek-sample-gain").decrement(); }, [](const auto& s) { return s.gain == -1.5; },
         [](const auto& p) { return std::fabs(p.gainLeft - std::pow(10.0, -1.5 / 20) * std::sqrt(0.5)) < 1e-6; }},
        {"pan", [](Host& h) { h.find("orvek-sample-pan").decrement(); },
         [](const auto& s) { return std::fabs(s.pan + 0.1) < 1e-12; }, [](const auto& p) { return p.gainLeft > p.gainRight; }},
        {"mode", [](Host& h) { h.find("Gated").tap(); }, [](const auto& s) { return s.gated; },
         [](const auto& p) { return p.gated; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        c.input(*host);
        host->update();
        EXPECT_TRUE(c.inDocument(setting(2)));
        EXPECT_TRUE(c.inEngine(enginePad(2)));
    }
    EXPECT_FALSE(controls->audioError->has_value());
    // The gated pad's button holds and releases it through the controller.
    host->find("orvek-sample-trigger-3").press();
    loop.settle();
    EXPECT_EQ(controls->samplePadHeld, (std::set<std::int64_t>{2}));
    host->find("orvek-sample-trigger-3").release();
    loop.settle();
    EXPECT_TRUE(controls->samplePadHeld.empty());
}

TEST_F(SampleBankScreenTest, ARefusedFileIsTheMainViewsAlertAndLeavesThePadAsItWas) {
    build();
    importThroughTheDialog(4, wav("Keep.wav"));
    // A copy, not a reference, so the comparison after the failed import is with the old values.
    const OrvekSampleSetting kept = setting(4);
    const auto broken = folder.path() / "broken.wav";
    // The file has the .wav extension that the importer accepts, so it is refused for its contents
    // and not for its type.
    fx::writeFile(broken, fx::Bytes(64, 7));
    importThroughTheDialog(4, broken);
    const Presentation alert = host->top();
    EXPECT_EQ(alert.kind(), PresentationRequest::Kind::alert);
    EXPECT_EQ(alert.title(), "Orvek");
    EXPECT_EQ(alert.message(), "Use a decodable mono or stereo WAV, AIFF, CAF, or M4A audio file.");
    EXPECT_EQ(setting(4), kept);
    EXPECT_EQ(controls->samplePadState(4).source, Source::ready("Keep"));
    alert.press("OK");
    EXPECT_FALSE(controls->audioError->has_value());
    EXPECT_EQ(host->find("orvek-sample-select-5").value(), "Keep");
}

TEST_F(SampleBankScreenTest, APollThatStartsAPadBuildsOnlyItsCellAndTheStopButton) {
    build(tall);
    importThroughTheDialog(0, wav("one.wav"));
    importThroughTheDialog(5, wav("held.wav"));
    // Imported last, so pad 6 is the selected one and the tap on Gated applies to it.
    host->find("Gated").tap(); // pad 6 selected and gated
    controls->playingSamplePads = 1; // pad 1 already sounds, so the header's Stop stays as it is
    host->update();
    // The counter only grows, so the builds are taken as differences. Invalidating first gives the
    // cost of a complete build to compare the polls with.
    const unsigned whole = host->viewBodyCount();
    host->invalidate();
    host->update();
    const unsigned wholeBuild = host->viewBodyCount() - whole;

    // Bit n stands for pad n + 1: the first mask starts pad 6 beside pad 1, the second stops it
    // again.
    for (std::uint32_t mask : {0b100001u, 0b000001u}) {
        const unsigned before = host->viewBodyCount();
        controls->playingSamplePads = mask;
        host->update();
        const unsigned pollBuild = host->viewBodyCount() - before;
        // Guards the next check, which would also pass if the poll redrew nothing. That one
        // demands less than a twentieth of a complete build.
        EXPECT_GT(pollBuild, 0u);
        EXPECT_LT(pollBuild * 20, wholeBuild) << "a poll builds " << pollBuild << " of " << wholeBuild << " view bodies";
        EXPECT_EQ(host->exists("orvek-sample-stop-6"), mask != 1) << "the bank's stop button follows the pad";
        EXPECT_EQ(host->find("orvek-sample-trigger-6").label(), "Trigger sample pad 6");
    }
    EXPECT_TRUE(host->exists("orvek-sample-stop-1")) << "pad 1 still shows its stop button";
}

// Pictures of the Samples bank for a person to judge: ready, missing, empty, importing, playing
// and a selected gated pad that sounds, at both sizes.
TEST_F(SampleBankScreenTest, Snapshots) {
    for (Size size : {Size{1280, 720}, Size{600, 900}}) {
        build(size);
        importThroughTheDialog(0, wav("Kick 01.wav", 24000));
        importThroughTheDialog(1, wav("Open Hat.wav", 12000));
        // The last import leaves pad 4 selected, so the editor in the picture shows the gated and
        // trimmed pad.
        importThroughTheDialog(3, wav("Vocal Chop.wav", 36000));
        controls->editSamplePad(3, OrvekSamplePadEdit::setMode(OrvekSamplePadState::Mode::gated));
        controls->editSamplePad(3, OrvekSamplePadEdit::setTrimStart(0.1));
        controls->editSamplePad(3, OrvekSamplePadEdit::setTrimEnd(0.9));
        OrvekDocument document = controls->document.get();
        // Starts from pad 1's setting so that every other field is filled in, then gets a digest
        // that matches none of the imported files. The controls take the changed document as a
        // whole.
        OrvekSampleSetting gone = *(*document.samplePads)[0];
        gone.asset.digest = std::string(64, 'f');
        gone.name = "Lost Snare";
        (*document.samplePads)[2] = gone;
        controls->document = document; // pad 3's audio is missing
        // An index, so it is pad 7 that is drawn as importing.
        controls->importingSample = 6;
        controls->playingSamplePads = 0b1010; // pad 2 one-shot and pad 4 gated sound
        host->update();
        const std::string name = "samples-bank-" + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)) + ".png";
        EXPECT_TRUE(host->exists("orvek-sample-stop-4"));
        EXPECT_TRUE(host->exists("orvek-sample-stop-2"));
        EXPECT_EQ(host->find("orvek-sample-trigger-4").value(), "Gated, stopped");
        EXPECT_TRUE(host->writePNG(orvek::ui::testing::outputPath(name), 1)) << name;
        controls->importingSample = std::nullopt;
    }
}

} // namespace
