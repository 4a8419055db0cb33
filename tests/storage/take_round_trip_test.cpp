// A take recorded from a rendered engine, saved into the library, listed, read back and played
// on another engine renders the recording's audio again.
#include <gtest/gtest.h>

#include "storage/live_take_library.h"
#include "storage/native_sample.h"
#include "storage/sample_package.h"
#include "storage/take_midi.h"
#include "take_fixtures.h"

namespace {

// Records a take from one engine, sends it through the library and a package file, and plays it on
// a second engine, expecting identical float samples. The recording half loads two sample pads,
// then drives tracks, pad notes and a mix change while the take runs. The playback half gets its
// material from the saved file alone: the test sets no tracks, pads or mix on that engine. Both
// halves render 100 buffers of this length, so the captured audio lines up frame for frame.
constexpr std::uint32_t bufferFrames = 512;

struct Audio {
    std::vector<float> left, right;
};

// Renders one buffer and appends it to the audio, so successive calls build one continuous
// recording per channel.
void renderInto(OrvekEngine* engine, Audio& audio, const std::vector<OrvekMIDIEvent>& events = {}) {
    std::vector<float> left(bufferFrames), right(bufferFrames);
    orvek_render(engine, left.data(), right.data(), bufferFrames, events.data(), static_cast<std::uint32_t>(events.size()),
                 0, 120, 0);
    audio.left.insert(audio.left.end(), left.begin(), left.end());
    audio.right.insert(audio.right.end(), right.begin(), right.end());
}

// Packs a step pattern into one word, two bits per step with the first step lowest. A dot is 0 and
// digits must stay within 0 to 3, or they would spill into the next step. For example, "..2" gives
// 2 << 4 = 32. Sixteen steps fill the 32 bits, so a pattern can't be longer.
std::uint32_t row(const std::string& steps) {
    std::uint32_t word = 0;
    for (std::size_t s = 0; s < steps.size(); ++s) {
        word |= static_cast<std::uint32_t>(steps[s] == '.' ? 0 : steps[s] - '0') << (2 * s);
    }
    return word;
}

// Returns the index of the first unequal sample, or a.size() when all of a matches the start of b.
// Callers therefore compare the result with the first vector's size.
std::size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    const auto [left, right] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<std::size_t>(left - a.begin());
}

TEST(OrvekLiveTakeRoundTrip, RecordedSavedListedReadAndPlayedBackSampleForSample) {
    ScopedDataHome home;
    // The test writes the sample files to the recording store only, so playback can't lean on
    // files it put in the other one.
    TempFolder recordingStoreFolder, playingStoreFolder;
    const OrvekSampleAssetStore recordingStore{recordingStoreFolder.path()};
    const OrvekSampleAssetStore playingStore{playingStoreFolder.path()};

    // Two pads: a one-shot mono sample and a gated stereo one.
    const std::vector<float> mono = ramp(12000, 0.6f), left = ramp(30000, 0.4f), right = ramp(30000, -0.3f);
    const SampleFile monoFile = sampleFile(48000, mono), stereoFile = sampleFile(48000, left, right);
    recordingStore.write(monoFile.bytes, monoFile.reference);
    recordingStore.write(stereoFile.bytes, stereoFile.reference);
    OrvekSampleSetting oneShot;
    oneShot.asset = monoFile.reference;
    oneShot.name = "Hit";
    oneShot.tune = 3;
    oneShot.gain = -2;
    OrvekSampleSetting gated;
    gated.asset = stereoFile.reference;
    gated.name = "Pad";
    gated.start = 0.1;
    gated.pan = -0.4;
    gated.gated = true;
    // Declared before the engine that receives their raw pointers, so they are destroyed after it.
    const auto monoSample = std::make_shared<OrvekNativeSample>(OrvekSamplePCM{monoFile.reference, mono, std::nullopt});
    const auto stereoSample = std::make_shared<OrvekNativeSample>(OrvekSamplePCM{stereoFile.reference, left, right});

    EnginePtr recording(orvek_create());
    orvek_prepare(recording.get(), 48000);
    OrvekSamplePad pads[8] = {};
    // The ids 11 and 12 are the keys under which the captured settings are looked up later.
    pads[0] = oneShot.enginePad(11, monoSample->pointer);
    pads[1] = gated.enginePad(12, stereoSample->pointer);
    ASSERT_TRUE(orvek_sample_bank(recording.get(), pads));
    Audio ignored;
    renderInto(recording.get(), ignored); // the bank arrives

    orvek_set_track(recording.get(), 0, row("1...1...1...1..."));
    orvek_set_track(recording.get(), 3, row("..2...1...2...13"));
    orvek_set_track(recording.get(), 16, row("1.21..1.1.3..1.1"));
    orvek_set_playing(recording.get(), 1);
    ASSERT_TRUE(orvek_take_begin(recording.get()));
    Audio live;
    // 100 buffers of 512 frames make 51200 frames, a little over a second at 48000.
    for (std::uint32_t b = 0; b < 100; ++b) {
        std::vector<OrvekMIDIEvent> events;
        if (b == 5 || b == 40) {
            events.push_back({100, 0x92, 36, 110}); // pad 1, one-shot
        }
        if (b == 10) {
            events.push_back({7, 0x92, 37, 90}); // pad 2 held ...
        }
        if (b == 30) {
            events.push_back({300, 0x82, 37, 0}); // ... and released
        }
        if (b == 60) {
            // Starts from the current mix, so only this macro changes in the middle of the take.
            OrvekMix mix = orvek_workspace(recording.get()).mix;
            mix.macros[1] = 0.8f;
            orvek_set_mix(recording.get(), &mix);
        }
        renderInto(recording.get(), live, events);
    }
    orvek_take_end(recording.get());
    orvek_set_playing(recording.get(), 0);
    // Goes to the ignored audio, so live holds only what was rendered between begin and end.
    renderInto(recording.get(), ignored);

    const std::unordered_map<std::uint32_t, OrvekFrozenSample> captured{{11, {11, oneShot}}, {12, {12, gated}}};
    std::optional<OrvekLiveTake> take = OrvekLiveTake::fromEngine(recording.get(), captured);
    ASSERT_TRUE(take);
    EXPECT_EQ(take->frames, 100 * bufferFrames);
    EXPECT_EQ(take->version, 2);
    ASSERT_EQ(take->frozenSamples->size(), 2u);
    EXPECT_EQ(take->settings.size(), 2u);
    // Set before saving, because the listing and the JSON comparison below both expect it.
    take->name = "Round trip";
    OrvekLiveTakeLibrary::save(*take, &recordingStore);

    const std::vector<OrvekLiveTakeLibrary::Item> items = OrvekLiveTakeLibrary::items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, take->id);
    EXPECT_EQ(items[0].name, "Round trip");
    EXPECT_EQ(items[0].url.extension(), ".orvektake");

    const OrvekSamplePackage package = OrvekSamplePackage::decodePackage(OrvekSamplePackage::readFile(items[0].url),
                                                                         OrvekSamplePackage::takeKind);
    const OrvekLiveTake opened = OrvekTakeMIDI::decode(package.body);
    EXPECT_EQ(opened.toJSON(), take->toJSON());
    const OrvekNativeSampleTable samples =
        OrvekSamplePackage::loadNativeSamples(opened.frozenSampleRefs(), playingStore, &package);
    ASSERT_EQ(samples.size(), 2u);

    EnginePtr playing(orvek_create());
    orvek_prepare(playing.get(), 48000);
    // This buffer is kept out of played, whose first frame must be the take's first.
    renderInto(playing.get(), ignored);
    ASSERT_TRUE(opened.play(playing.get(), samples));
    Audio played;
    for (std::uint32_t b = 0; b < 100; ++b) {
        renderInto(playing.get(), played);
    }
    EXPECT_EQ(firstDifference(live.left, played.left), live.left.size());
    EXPECT_EQ(firstDifference(live.right, played.right), live.right.size());
    // Two silent renders would also match, so the recording must be audible too.
    float loudest = 0;
    for (const float sample : live.left) {
        loudest = std::max(loudest, std::abs(sample));
    }
    EXPECT_GT(loudest, 0.05f);
}

} // namespace
