// A slice of a long file in the `orvek` application end to end, in a real SDL2 window (scripts/
// test.sh runs it under xvfb-run) with SDL2's file-writing audio driver: a 40-second WAV imported
// onto pad 1 through the pad editor's file dialog opens the slice picker; the 5-second slice from 12 s is previewed, through a device
// of its own, and imported, and the pad then holds exactly those frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../platform/audio/audio_fixtures.h"
#include "editor/shell/orvek_view.h"
#include "host/window/standalone_app.h"
#include "orvek.h"
#include "storage/sample_pcm.h"
#include "window_script.h"

namespace fs = std::filesystem;
namespace fx = audio_fixtures;
using namespace window_script;

namespace {

constexpr std::int64_t rate = 48000;
constexpr std::int64_t sourceFrames = 40 * rate;
constexpr std::int64_t sliceFirst = 12 * rate, sliceFrames = 5 * rate;

// Every frame of the source tells where it is: a full-scale hash of its index.
std::int16_t sourceSample(std::int64_t frame) {
    return static_cast<std::int16_t>((static_cast<std::uint32_t>(frame) * 2654435761u) >> 16);
}

// Types a value into a number field and commits it.
void enter(Host& host, const std::string& field, const std::string& text) {
    orvek::ui::Element element = host.find(field);
    element.focus();
    element.key("a", orvek::ui::Modifier::command);
    element.typeText(text);
    element.key("return");
    host.clearFocus();
}

std::string shown(Host& host, const std::string& element) {
    return host.exists(element) ? host.find(element).value() : "";
}

std::string previewTitle(Host& host) {
    if (!host.exists("orvek-slice-preview")) return "";
    const auto texts = host.find("orvek-slice-preview").texts();
    return texts.empty() ? "" : texts.front();
}

class SliceFlowTest : public WindowTest {
protected:
    SliceFlowTest() : WindowTest("slice-flow") {}

    // 40 seconds of 16-bit mono at 48 kHz.
    fs::path longFile() const {
        fx::Bytes bytes;
        const auto dataSize = static_cast<std::uint32_t>(sourceFrames * 2);
        fx::put(bytes, "RIFF");
        fx::putLE<std::uint32_t>(bytes, 36 + dataSize);
        fx::put(bytes, "WAVE");
        fx::put(bytes, "fmt ");
        fx::putLE<std::uint32_t>(bytes, 16);
        fx::putLE<std::uint16_t>(bytes, 1);
        fx::putLE<std::uint16_t>(bytes, 1);
        fx::putLE<std::uint32_t>(bytes, rate);
        fx::putLE<std::uint32_t>(bytes, rate * 2);
        fx::putLE<std::uint16_t>(bytes, 2);
        fx::putLE<std::uint16_t>(bytes, 16);
        fx::put(bytes, "data");
        fx::putLE<std::uint32_t>(bytes, dataSize);
        for (std::int64_t i = 0; i < sourceFrames; ++i) fx::putLE<std::uint16_t>(bytes, std::uint16_t(sourceSample(i)));
        const fs::path path = folder / "Forty Seconds.wav";
        fx::writeFile(path, bytes);
        return path;
    }
};

TEST_F(SliceFlowTest, TheSliceFromTwelveSecondsIsPreviewedAndImportedFrameForFrame) {
    const fs::path file = longFile();
    const fs::path previewDevice = folder / "preview.raw";
    auto app = orvek::host::StandaloneApp::create(std::make_shared<OrvekEngineHandle>(orvek_create()), {});
    const std::shared_ptr<OrvekControls> controls = app->controls;

    Script script;
    script.mostFrames = 6000;
    // The pad editor's import, through the file dialog, as a person does it.
    importOntoPad(script, folder, 1, "Forty Seconds.wav");
    script.steps.insert(script.steps.end(), {
        {[](Host& host) { return host.exists("orvek-sample-slice-picker"); },
         [](Host& host, Window&) { enter(host, "orvek-slice-start-seconds", "12"); }},
        {[](Host& host) { return shown(host, "orvek-slice-start-seconds") == "12.00"; },
         [](Host& host, Window&) { enter(host, "orvek-slice-length-seconds", "5"); }},
        // The engine's output opens first, into its own file; the preview's device writes
        // another, as fast as it can.
        {[](Host& host) { return shown(host, "orvek-slice-length-seconds") == "5.00"; },
         [&](Host&, Window&) {
             platform::runtime::startTask([controls]() -> platform::runtime::Task<void> { co_await controls->enableAudio(); });
         }},
        {[&](Host&) { return app->audioRunning(); },
         [&](Host& host, Window& window) {
             setenv("SDL_DISKAUDIOFILE", previewDevice.c_str(), 1);
             setenv("SDL_DISKAUDIODELAY", "0", 1);
             click(host, window, "orvek-slice-preview");
         }},
        // Done once the preview's device has taken the slice and closed.
        {[&](Host& host) {
             std::error_code error;
             const auto bytes = fs::file_size(previewDevice, error);
             return !error && bytes >= std::uintmax_t(sliceFrames) * sizeof(float) && previewTitle(host) == "Preview";
         },
         [](Host& host, Window& window) { click(host, window, "orvek-import-slice"); }},
        {[&](Host& host) {
             const auto& pads = controls->document->samplePads;
             return !host.exists("orvek-sample-slice-picker") && pads && (*pads)[0].has_value();
         },
         [](Host&, Window&) {}},
    });
    orvek::ui::Host host(OrvekView(controls), {1280, 720});
    orvek::host::runEditorWindow(host, "Orvek", {1280, 720}, [&](Host& h, Window& w) { return script.frame(h, w); });
    controls->stop();
    app->stopAudio();
    ASSERT_TRUE(script.done()) << "stopped before step " << script.next << "; " << controls->audioError.get().value_or("");
    EXPECT_FALSE(controls->audioError.get());

    // The pad holds exactly the source's frames of the slice, read back from the sample store.
    const OrvekSampleAssetRef reference = (*controls->document->samplePads)[0]->asset;
    EXPECT_EQ(reference.frameCount, sliceFrames);
    EXPECT_EQ(reference.channelCount, 1u);
    EXPECT_EQ(reference.sampleRate, rate);
    const platform::Bytes stored = controls->sampleStore.load(reference);
    const std::vector<float> left = OrvekSamplePCM::channel(stored, reference.frameCount, 0);
    ASSERT_EQ(left.size(), std::size_t(sliceFrames));
    for (std::int64_t i = 0; i < sliceFrames; ++i) {
        ASSERT_EQ(left[std::size_t(i)], float(sourceSample(sliceFirst + i)) / 32768.0f) << "frame " << i;
    }

    // The preview played the audition WAV of the same frames (with its 2 ms fades).
    const platform::Bytes wav = OrvekSampleAssetStore::renderSliceWAV(file, sliceFirst, sliceFirst + sliceFrames);
    const std::vector<float> played = floatsIn(previewDevice);
    ASSERT_GE(played.size(), std::size_t(sliceFrames));
    for (std::int64_t i = 0; i < sliceFrames; ++i) {
        const auto at = std::size_t(44 + 2 * i);
        const auto sample = std::int16_t(std::uint16_t(wav[at] | wav[at + 1] << 8));
        ASSERT_EQ(played[std::size_t(i)], float(sample) / 32768.0f) << "frame " << i;
    }
}

} // namespace
