/*
 * Builds OrvekNativeSample from decoded channels and checks its two products: the shared engine
 * asset behind pointer and the peaks columns that summarise the waveform. The pcm helper makes
 * audio whose reference agrees with its channels, so a test that wants a mismatch has to edit the
 * result afterwards. Audio that cannot be used must fail in the constructor with a corrupt-file
 * error, which refusedAsCorruptFile turns into a bool. The last test takes the longer path through
 * a file in the asset store.
 */
#include "storage/native_sample.h"

#include <cmath>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "platform/foundation/file_error.h"
#include "sample_bank.h"
#include "model/sample_setting.h"

namespace {

// Derives the reference from the vectors, so left.size() has to be read before left is moved from.
// Two left samples and no right give frameCount 2 and channelCount 1.
OrvekSamplePCM pcm(double rate, std::vector<float> left, std::optional<std::vector<float>> right = std::nullopt) {
    OrvekSamplePCM result;
    result.reference = reference(rate, static_cast<std::uint32_t>(left.size()), right ? 2 : 1);
    result.left = std::move(left);
    result.right = std::move(right);
    return result;
}

// Only a FileError with this one code counts as a refusal. Another FileError code gives false,
// like a successful build, and an exception of another type escapes and fails the calling test.
bool refusedAsCorruptFile(const OrvekSamplePCM& audio) {
    try {
        OrvekNativeSample sample(audio);
    } catch (const platform::FileError& error) {
        return error.code() == platform::FileError::Code::fileReadCorruptFile;
    }
    return false;
}

TEST(OrvekNativeSample, OwnsTheEngineAssetUntilTheLastReference) {
    auto sample = std::make_shared<OrvekNativeSample>(pcm(48000, ramp(480)));
    ASSERT_NE(sample->pointer, nullptr);
    // A weak pointer watches the audio without keeping it alive. The shared pointer from lock()
    // lasts only for its own statement, so it does not disturb the expiry checks further down.
    const std::weak_ptr<const OrvekSampleAsset::PCM> audio = sample->pointer->pcm;
    EXPECT_EQ(audio.lock()->left, ramp(480));

    auto second = sample;
    sample.reset();
    EXPECT_FALSE(audio.expired());
    second.reset();
    EXPECT_TRUE(audio.expired());
}

TEST(OrvekNativeSample, EnginePadUsesItsPointer) {
    const auto sample = std::make_shared<OrvekNativeSample>(pcm(44100, ramp(100), ramp(100, 0.5f)));
    OrvekSampleSetting setting;
    setting.asset = reference(44100, 100, 2);
    setting.name = "Snare";
    EXPECT_EQ(setting.enginePad(3, sample->pointer).asset, sample->pointer);

    // The engine accepts a bank built from it.
    OrvekEngine* engine = orvek_create();
    ASSERT_NE(engine, nullptr);
    // The seven slots left zeroed are part of the check: the engine has to take a bank with a
    // single filled pad.
    OrvekSamplePad pads[8] = {};
    pads[2] = setting.enginePad(3, sample->pointer);
    EXPECT_TRUE(orvek_sample_bank(engine, pads));
    // The sample is still in scope here, so the asset pointer held in pads stays valid for the
    // engine's whole life.
    orvek_destroy(engine);
}

TEST(OrvekNativeSample, ShortAudioHasOneColumnPerFrame) {
    std::vector<float> left(100);
    for (std::size_t i = 0; i < left.size(); ++i) {
        // The signs alternate so that both halves of a column are exercised: frame 3 is -0.03 and
        // frame 4 is 0.04.
        left[i] = (i % 2 == 0 ? 1.0f : -1.0f) * static_cast<float>(i) / 100.0f;
    }
    // With 100 frames, fewer than the 144 columns of longer audio, each frame gets its own column.
    // Frame 3 then gives low -0.03 and high 0.
    const OrvekNativeSample sample(pcm(8000, left));
    ASSERT_EQ(sample.peaks.size(), 100u);
    for (std::size_t i = 0; i < left.size(); ++i) {
        // A mono column spans the centre line.
        EXPECT_EQ(sample.peaks[i].low, std::min(left[i], 0.0f)) << i;
        EXPECT_EQ(sample.peaks[i].high, std::max(left[i], 0.0f)) << i;
    }
}

TEST(OrvekNativeSample, MonoPositiveAudioKeepsLowAtZero) {
    const OrvekNativeSample sample(pcm(48000, std::vector<float>(1000, 0.25f)));
    ASSERT_EQ(sample.peaks.size(), 144u);
    for (const auto& peak : sample.peaks) {
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(peak, (OrvekNativeSample::Peak{0.0f, 0.25f}));
    }
}

TEST(OrvekNativeSample, LongAudioHas144ColumnsOverEqualParts) {
    const std::uint32_t frames = 1'000'000;
    std::vector<float> left(frames, 0.0f);
    std::vector<float> right(frames, 0.0f);
    // Column i covers frames [i * c / 144, (i + 1) * c / 144): 6943 is the last frame of
    // column 0, 6944 the first of column 1; 999999 lies in column 143.
    left[6943] = 0.5f;
    right[6944] = -0.75f;
    left[999'999] = -0.125f;
    right[999'999] = 0.0625f;
    const OrvekNativeSample sample(pcm(48000, left, right));
    ASSERT_EQ(sample.peaks.size(), 144u);
    EXPECT_EQ(sample.peaks[0], (OrvekNativeSample::Peak{0.0f, 0.5f}));
    EXPECT_EQ(sample.peaks[1], (OrvekNativeSample::Peak{-0.75f, 0.0f}));
    EXPECT_EQ(sample.peaks[143], (OrvekNativeSample::Peak{-0.125f, 0.0625f}));
    // No marked frame falls in column 70, so a peak here would mean that a value had leaked out of
    // its own column.
    EXPECT_EQ(sample.peaks[70], (OrvekNativeSample::Peak{0.0f, 0.0f}));
}

TEST(OrvekNativeSample, StereoColumnsJoinBothChannels) {
    const OrvekNativeSample sample(pcm(48000, {0.5f, -0.25f, 0.1f}, std::vector{0.75f, -0.5f, 0.2f}));
    ASSERT_EQ(sample.peaks.size(), 3u);
    // Stereo columns do not reach the centre line unless the audio does.
    EXPECT_EQ(sample.peaks[0], (OrvekNativeSample::Peak{0.5f, 0.75f}));
    // Frame 1 holds -0.25 on the left and -0.5 on the right, so the column runs from -0.5 to -0.25
    // and its high stays below zero. The mono rule would have raised it to 0.
    EXPECT_EQ(sample.peaks[1], (OrvekNativeSample::Peak{-0.5f, -0.25f}));
    EXPECT_EQ(sample.peaks[2], (OrvekNativeSample::Peak{0.1f, 0.2f}));
}

TEST(OrvekNativeSample, AudioTheEngineRefusesIsACorruptFile) {
    // Each case has a single fault: a level of 9.0, a NaN, an infinity on the right channel only,
    // a rate of 4000 Hz, and no frames at all.
    EXPECT_TRUE(refusedAsCorruptFile(pcm(48000, {0.0f, 9.0f})));
    EXPECT_TRUE(refusedAsCorruptFile(pcm(48000, {0.0f, NAN})));
    EXPECT_TRUE(refusedAsCorruptFile(pcm(48000, {0.0f, 0.0f}, std::vector{0.0f, INFINITY})));
    EXPECT_TRUE(refusedAsCorruptFile(pcm(4000, {0.0f, 0.0f})));
    EXPECT_TRUE(refusedAsCorruptFile(pcm(48000, {})));

    // Channels that do not match the reference's format never reach the engine.
    OrvekSamplePCM shortLeft = pcm(48000, {0.0f, 0.1f});
    shortLeft.reference.frameCount = 3;
    EXPECT_TRUE(refusedAsCorruptFile(shortLeft));
    // The reference takes its two frames from the left channel, so the single right sample is one
    // short.
    OrvekSamplePCM shortRight = pcm(48000, {0.0f, 0.1f}, std::vector{0.0f});
    EXPECT_TRUE(refusedAsCorruptFile(shortRight));
    OrvekSamplePCM missingRight = pcm(48000, {0.0f, 0.1f});
    missingRight.reference.channelCount = 2;
    EXPECT_TRUE(refusedAsCorruptFile(missingRight));

    // A level of 8.0 is still accepted, which puts the bound between this case and the 9.0 refused
    // above.
    EXPECT_FALSE(refusedAsCorruptFile(pcm(48000, {0.0f, 8.0f})));
}

TEST(OrvekNativeSample, BuildsFromAStoredFile) {
    TempFolder folder;
    const OrvekSampleAssetStore store{folder.path()};
    const SampleFile file = sampleFile(22050, ramp(500), ramp(500, 0.5f));
    store.write(file.bytes, file.reference);
    const auto bytes = store.load(file.reference);
    // Channels are cut out of the file bytes by frame count and channel index, 0 for left and 1
    // for right.
    OrvekSamplePCM audio{file.reference, OrvekSamplePCM::channel(bytes, 500, 0), OrvekSamplePCM::channel(bytes, 500, 1)};
    const OrvekNativeSample sample(audio);
    EXPECT_EQ(sample.pointer->pcm->left, ramp(500));
    EXPECT_EQ(sample.pointer->pcm->right, ramp(500, 0.5f));
    EXPECT_EQ(sample.pointer->pcm->sampleRate, 22050);
}

} // namespace
