/*
 * Writes small audio files into a temporary folder and checks what the sample code makes of them:
 * decoded floats, stored assets, an overview for display, or a WAV for audition. Input files come
 * from the fx helpers, which build WAV and AIFF bytes directly or encode through FFmpeg, and some
 * tests patch header fields to get files no encoder would write. Refusals are compared by error
 * case through sampleErrorOf, so a test fails if the right file is refused for the wrong reason.
 * Slices are half-open throughout: the end frame is not part of the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <limits>

#include <sys/stat.h>

#include "../platform/audio/audio_fixtures.h"
#include "fixtures.h"
#include "platform/audio/audio_file.h"
#include "platform/runtime/runtime.h"
#include "storage/audition_wav.h"
#include "storage/sample_asset_store.h"
#include "storage/sample_source.h"

namespace {

namespace fx = audio_fixtures;
using Case = OrvekSampleAssetError::Case;
using Slice = std::optional<OrvekAudioSlice>;

// Reads a little-endian 32-bit header field. The top byte is cast before its shift because it
// would otherwise be promoted to a signed int, where a byte of 128 or more shifted by 24 does not
// fit. Nothing checks the range, so at + 4 must not pass the end of bytes.
std::uint32_t word32(const platform::Bytes& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// GoogleTest builds a new fixture object for each test, so each test has its own folder member and
// no files or stored assets carry over between tests.
class SampleImportTest : public testing::Test {
protected:
    std::filesystem::path wav(const std::string& name, const fx::Channels& audio, std::uint32_t rate,
                              fx::WavOptions options = {}) {
        const auto path = folder.path() / name;
        fx::writeFile(path, fx::wavBytes(audio, rate, options));
        return path;
    }

    // Returns a new store object on the same assets folder each time. Whatever one call leaves for
    // the next, as in importSample followed by load, therefore has to pass through the disk.
    OrvekSampleAssetStore store() const { return OrvekSampleAssetStore{folder.path() / "assets"}; }

    TempFolder folder;
};

TEST_F(SampleImportTest, AcceptedFileTypesAreCheckedBeforeOpening) {
    const auto audio = fx::sine(800, 1, 8000);
    for (const char* name : {"a.wav", "b.WAV", "c.Wave", "d.aif", "e.AIFF", "f.aifc", "g.caf", "h.m4a"}) {
        const auto path = wav(name, audio, 8000); // WAV bytes behind every name: the content decides
        EXPECT_EQ(OrvekSampleAssetStore::decode(path, std::nullopt).frameCount, 800u) << name;
    }
    // The last name is the subtle one: std::filesystem treats a leading dot as part of the stem,
    // so ".wav" has no extension at all. For "j.wav.txt" only the final ".txt" counts. The bytes
    // are valid WAV in all four, so the name alone causes the refusal.
    for (const char* name : {"i.mp3", "noextension", "j.wav.txt", ".wav"}) {
        const auto path = wav(name, audio, 8000);
        EXPECT_EQ(sampleErrorOf([&] { OrvekSampleAssetStore::decode(path, std::nullopt); }), Case::unsupportedAudio) << name;
    }
    EXPECT_EQ(sampleErrorOf([&] { OrvekSampleAssetStore::decode("relative/a.wav", std::nullopt); }), Case::unsupportedAudio);
}

TEST_F(SampleImportTest, DecodesEachFormatToCleanFloats) {
    const auto audio = fx::sine(4410, 2, 44100);
    const auto decoded = OrvekSampleAssetStore::decode(wav("s.wav", audio, 44100, {fx::WavSamples::pcm24, {}}), std::nullopt);
    EXPECT_EQ(decoded.sampleRate, 44100);
    EXPECT_EQ(decoded.channelCount, 2u);
    // These have to be ASSERTs: a short result would otherwise make the reads at index 100 run
    // past the end of the vectors.
    ASSERT_EQ(decoded.frameCount, 4410u);
    ASSERT_EQ(decoded.right.size(), 4410u);
    // A 24-bit step is about 1.2e-7, so 1e-6 leaves room for rounding but not for a detour through
    // 16 bits, where rounding alone can be off by about 1.5e-5.
    EXPECT_NEAR(decoded.left[100], audio[0][100], 1e-6);
    EXPECT_NEAR(decoded.right[100], audio[1][100], 1e-6);

    const auto aiff = folder.path() / "m.aiff";
    fx::encodeWithFFmpeg(aiff, "aiff", AV_CODEC_ID_PCM_S16BE, fx::sine(1000, 1, 22050), 22050);
    const auto mono = OrvekSampleAssetStore::decode(aiff, std::nullopt);
    EXPECT_EQ(mono.channelCount, 1u);
    EXPECT_TRUE(mono.right.empty());

    const float inf = std::numeric_limits<float>::infinity();
    const fx::Channels wild{{std::nanf(""), inf, -inf, 7.5f, -7.5f, 4.0f, -0.25f}};
    const auto cleaned = OrvekSampleAssetStore::decode(wav("wild.wav", wild, 8000, {fx::WavSamples::float32, {}}), std::nullopt);
    // Non-finite samples become 0 and finite ones are clamped to -4..4, so 7.5 gives 4 while 4.0
    // and -0.25 pass unchanged. The result is not limited to -1..1; levels above full scale
    // survive decoding.
    EXPECT_EQ(cleaned.left, (std::vector<float>{0, 0, 0, 4, -4, 4, -0.25f}));
}

TEST_F(SampleImportTest, RefusesFilesAPadCannotHold) {
    const auto valid = fx::wavBytes(fx::sine(1000, 1, 8000), 8000);
    // A sample size the file type does not allow, which FFmpeg would round to 8 bits.
    fx::Bytes sevenBitWav = valid;
    // One byte per frame at 8000 Hz gives 8000 bytes per second. These two fields are made to
    // agree with one-byte samples so that the 7 in the bits field is the only odd thing about the
    // header.
    fx::setLE<std::uint32_t>(sevenBitWav, 28, 8000); // bytes per second
    fx::setLE<std::uint16_t>(sevenBitWav, 32, 1);    // bytes per frame
    fx::setLE<std::uint16_t>(sevenBitWav, fx::wavBitsOffset, 7);
    fx::Bytes zeroBitAiff = fx::aiffBytes(fx::sine(1000, 1, 8000), 8000);
    fx::setBE<std::uint16_t>(zeroBitAiff, fx::aiffBitsOffset, 0);
    struct Refusal {
        std::string name;
        fx::Bytes bytes;
        Case expected;
    };
    // The last row differs from the rest: its header is valid but describes no audio, which is
    // emptyAudio. A file with no bytes at all has no header to read and counts as
    // unsupportedAudio.
    const std::vector<Refusal> refusals{
        {"three-channels.wav", fx::wavBytes(fx::sine(1000, 3, 8000), 8000), Case::unsupportedAudio},
        {"4000hz.wav", fx::wavBytes(fx::sine(1000, 1, 4000), 4000), Case::unsupportedAudio},
        {"196khz.wav", fx::wavBytes(fx::sine(1000, 1, 196000), 196000), Case::unsupportedAudio},
        {"magic.wav", [&] { auto b = valid; b[0] = 'J'; b[8] = 'K'; return b; }(), Case::unsupportedAudio},
        {"header-cut.wav", fx::Bytes(valid.begin(), valid.begin() + 30), Case::unsupportedAudio},
        {"seven-bits.wav", sevenBitWav, Case::unsupportedAudio},
        {"zero-bits.aiff", zeroBitAiff, Case::unsupportedAudio},
        {"empty-file.wav", {}, Case::unsupportedAudio},
        {"zero-frames.wav", fx::wavBytes(fx::Channels{{}}, 8000), Case::emptyAudio},
    };
    for (const auto& refusal : refusals) {
        const auto path = folder.path() / refusal.name;
        fx::writeFile(path, refusal.bytes);
        EXPECT_EQ(sampleErrorOf([&] { OrvekSampleAssetStore::decode(path, std::nullopt); }), refusal.expected) << refusal.name;
    }
    EXPECT_EQ(sampleErrorOf([&] { OrvekSampleAssetStore::decode(folder.path() / "absent.wav", std::nullopt); }),
              Case::unsupportedAudio);

    // What is not a regular file is refused before anything opens it (a FIFO would block).
    const auto fifo = folder.path() / "fifo.wav";
    // If the FIFO could not be made, its path would just be missing, and a missing file gives the
    // same unsupportedAudio. The checks below would then pass without testing anything, hence the
    // ASSERT.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder.path() / "folder.wav");
    for (const auto& path : {fifo, folder.path() / "folder.wav"}) {
        EXPECT_EQ(sampleErrorOf([&] { store().importSample(path, std::nullopt, {}); }), Case::unsupportedAudio) << path;
        EXPECT_EQ(sampleErrorOf([&] { OrvekSampleAssetStore::renderSliceWAV(path, 0, 10); }), Case::unsupportedAudio);
    }

    // An AIFF may declare any size from 1 to 32 bits: 12 bits stored in 16 decode.
    fx::Bytes twelveBits = fx::aiffBytes(fx::sine(1000, 1, 8000), 8000);
    fx::setBE<std::uint16_t>(twelveBits, fx::aiffBitsOffset, 12);
    fx::writeFile(folder.path() / "twelve-bits.aiff", twelveBits);
    EXPECT_EQ(OrvekSampleAssetStore::decode(folder.path() / "twelve-bits.aiff", std::nullopt).frameCount, 1000u);
}

// The end of a file inside its last frame ends the audio there: the whole frames before it are
// the result, whatever the header says the data's size is.
TEST_F(SampleImportTest, AFileCutInsideItsLastFrameKeepsItsWholeFrames) {
    // dataStart is the byte offset of the first frame, frameBytes the size of one frame over all
    // channels, and extraBytes how much of frame 5120 is left. extraBytes must stay between 1 and
    // frameBytes - 1, or the cut would not fall inside a frame.
    struct Cut {
        std::string name;
        fx::Bytes whole; // 5121 frames
        std::size_t dataStart;
        std::size_t frameBytes;
        std::size_t extraBytes;
        bool headerStatesTheCut;
    };
    const auto stereo = fx::sine(5121, 2, 8000);
    const auto mono = fx::sine(5121, 1, 8000);
    const auto wav16 = fx::wavBytes(stereo, 8000);
    const auto wav24 = fx::wavBytes(stereo, 8000, {fx::WavSamples::pcm24, {}});
    const auto wav24mono = fx::wavBytes(mono, 8000, {fx::WavSamples::pcm24, {}});
    const auto aiff16 = fx::aiffBytes(stereo, 8000);
    const std::vector<Cut> cuts{
        {"s16-1.wav", wav16, 44, 4, 1, false}, {"s16-2.wav", wav16, 44, 4, 2, false},
        {"s16-3.wav", wav16, 44, 4, 3, false}, {"s16-3-stated.wav", wav16, 44, 4, 3, true},
        {"s24-4.wav", wav24, 44, 6, 4, false}, {"s24-4-stated.wav", wav24, 44, 6, 4, true},
        {"s24-mono-2.wav", wav24mono, 44, 3, 2, false}, {"s16-1.aiff", aiff16, 54, 4, 1, false},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        // For s16-3 this keeps 44 + 5120 x 4 + 3 = 20527 bytes of 20528, so a single missing byte
        // costs the whole last frame.
        fx::Bytes bytes(cut.whole.begin(), cut.whole.begin() + static_cast<std::ptrdiff_t>(cut.dataStart + 5120 * cut.frameBytes + cut.extraBytes));
        if (cut.headerStatesTheCut) {
            // Makes the header agree with the shortened file: for s16-3-stated the data size
            // becomes 20483, which is not a multiple of the 4-byte frame, and the RIFF size 20519.
            // The offsets are those of a WAV header, so an AIFF row must leave headerStatesTheCut
            // false.
            fx::setLE<std::uint32_t>(bytes, 40, static_cast<std::uint32_t>(bytes.size() - 44));
            fx::setLE<std::uint32_t>(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 8));
        }
        const auto path = folder.path() / cut.name;
        fx::writeFile(path, bytes);
        const OrvekDecodedAudio audio = OrvekSampleAssetStore::decode(path, std::nullopt);
        ASSERT_EQ(audio.frameCount, 5120u);
        // Tells 24-bit from 16-bit rows by divisibility: 6 / 3 = 2, 3 / 3 = 1 and 4 / 2 = 2
        // channels. It holds for the sizes in this table only; a 16-bit frame of three channels is
        // also 6 bytes and would be taken for 24-bit stereo.
        const std::size_t channels = cut.frameBytes % 3 == 0 ? cut.frameBytes / 3 : cut.frameBytes / 2;
        // Frame 5119 is the last whole one. The mono row is compared with stereo[0] as well, which
        // relies on fx::sine giving its first channel the same values for one channel as for two.
        EXPECT_NEAR(audio.left[5119], stereo[0][5119], 1e-4);
        if (channels == 2) {
            EXPECT_NEAR(audio.right[5119], stereo[1][5119], 1e-4);
        }
        // Slices are held to the frames really present: an end of 5120 is accepted and 5121
        // refused, even in the rows whose header still promises 5121 frames.
        EXPECT_EQ(OrvekSampleAssetStore::decode(path, OrvekAudioSlice{5000, 5120}).frameCount, 120u);
        EXPECT_EQ(sampleErrorOf([&] { OrvekSampleAssetStore::decode(path, OrvekAudioSlice{5000, 5121}); }),
                  Case::invalidSlice);
    }
}

// The decoded rate is the file's own as a 64-bit float, fraction included; the audition rounds it.
TEST_F(SampleImportTest, AFractionalRateIsKept) {
    const auto audio = fx::sine(2000, 2, 22050);
    const auto caf = folder.path() / "fraction.caf";
    // FFmpeg encoders take the sample rate as an integer, so the file is written at 22050 Hz and
    // the fraction is patched into its header afterwards.
    fx::encodeWithFFmpeg(caf, "caf", AV_CODEC_ID_PCM_S16LE, audio, 22050);
    auto cafBytes = fx::readFile(caf);
    const auto aiff = folder.path() / "fraction.aiff";
    auto aiffBytes = fx::aiffBytes(audio, 22050);
    for (const double rate : {22050.5, 22050.4}) {
        SCOPED_TRACE(rate);
        // CAF stores its rate as a big-endian 64-bit float. The double's bits are copied into an
        // integer so that setBE can order the bytes without changing the value.
        std::uint64_t bits;
        std::memcpy(&bits, &rate, sizeof bits);
        fx::setBE<std::uint64_t>(cafBytes, fx::cafRateOffset, bits);
        fx::writeFile(caf, cafBytes);
        fx::setExtendedBE(aiffBytes, fx::aiffRateOffset, rate);
        fx::writeFile(aiff, aiffBytes);
        for (const auto& path : {caf, aiff}) {
            const OrvekDecodedAudio decoded = OrvekSampleAssetStore::decode(path, std::nullopt);
            EXPECT_EQ(decoded.sampleRate, rate) << path;
            EXPECT_EQ(decoded.frameCount, 2000u);
            EXPECT_EQ(OrvekSampleSource::fromFile(path).rate, rate);
            // Offset 24 of a WAV header is the sample rate, an integer field. The threshold
            // 22050.45 only separates the two loop values: 22050.5 rounds up to 22051 and 22050.4
            // down to 22050.
            EXPECT_EQ(word32(OrvekSampleAssetStore::renderSliceWAV(path, 0, 100), 24), rate > 22050.45 ? 22051u : 22050u);
            EXPECT_EQ(store().importSample(path, std::nullopt, {}).sampleRate, rate);
        }
    }
}

TEST_F(SampleImportTest, ThirtySecondsIsTheLimit) {
    const auto exact = wav("30s.wav", fx::sine(1'440'000, 2, 48000), 48000);
    EXPECT_EQ(OrvekSampleAssetStore::decode(exact, std::nullopt).frameCount, 1'440'000u);
    const auto longer = wav("30s+1.wav", fx::sine(1'440'001, 2, 48000), 48000);
    EXPECT_EQ(sampleErrorOf([&] { OrvekSampleAssetStore::decode(longer, std::nullopt); }), Case::sampleTooLong);
    // A slice of exactly the limit out of a longer file is fine.
    EXPECT_EQ(OrvekSampleAssetStore::decode(longer, OrvekAudioSlice{1, 1'440'001}).frameCount, 1'440'000u);

    // Headers that understate the length: the audio that arrives is counted all the same.
    const auto lyingAiff = folder.path() / "lying.aiff";
    // 40 seconds at 8000 Hz are 320,000 frames against a limit of 240,000, while the header states
    // 100. A check of the header alone would let this file through.
    fx::writeFile(lyingAiff, fx::aiffBytes(fx::sine(8000 * 40, 1, 8000), 8000, 100));
    EXPECT_EQ(sampleErrorOf([&] { OrvekSampleAssetStore::decode(lyingAiff, std::nullopt); }), Case::sampleTooLong);
    // 0xFFFFFFFF is the data size that writers commonly put down when the length is not known in
    // advance. It must not be taken for a real length, nor excuse the file from the limit.
    const auto streamingWav = wav("streaming.wav", fx::sine(8000 * 40, 1, 8000), 8000, {fx::WavSamples::pcm16, 0xFFFFFFFFu});
    EXPECT_EQ(sampleErrorOf([&] { OrvekSampleAssetStore::decode(streamingWav, std::nullopt); }), Case::sampleTooLong);
}

TEST_F(SampleImportTest, LimitsOfFrameCount) {
    EXPECT_EQ(OrvekFrameLimit::of(48000, 2).frames, 1'440'000);
    EXPECT_EQ(OrvekFrameLimit::of(48000, 2).exceeded, Case::sampleTooLong);
    // 44100.9 x 30 = 1,323,027. Rounding the rate first would give 1,323,030 and truncating it
    // 1,323,000, so the fraction has to take part in the product.
    EXPECT_EQ(OrvekFrameLimit::of(44100.9, 1).frames, 1'323'027);
    // Past 209,715 Hz in stereo the byte bound would be the smaller one.
    EXPECT_EQ(OrvekFrameLimit::of(250000, 2).frames, 6'291'456);
    EXPECT_EQ(OrvekFrameLimit::of(250000, 2).exceeded, Case::projectBudgetExceeded);
}

TEST_F(SampleImportTest, SlicesAreExactAndChecked) {
    const auto audio = fx::ramp(20000, 2);
    const auto path = wav("ramp.wav", audio, 8000, {fx::WavSamples::float32, {}});
    const auto slice = OrvekSampleAssetStore::decode(path, OrvekAudioSlice{12345, 19000});
    ASSERT_EQ(slice.frameCount, 6655u);
    EXPECT_EQ(slice.left.front(), audio[0][12345]);
    EXPECT_EQ(slice.left.back(), audio[0][18999]);
    EXPECT_EQ(slice.right.front(), audio[1][12345]);
    EXPECT_EQ(OrvekSampleAssetStore::decode(path, OrvekAudioSlice{0, 20000}).frameCount, 20000u);

    // In order: a negative start, an empty range, a reversed range, an end one frame past the
    // file, and a range of 240,001 frames, one over 30 seconds. The last is reported as
    // invalidSlice too, not as sampleTooLong, which is kept for whole files.
    for (const OrvekAudioSlice bad : {OrvekAudioSlice{-1, 10}, OrvekAudioSlice{10, 10}, OrvekAudioSlice{10, 5},
                                      OrvekAudioSlice{19000, 20001}, OrvekAudioSlice{0, 8000 * 30 + 1}}) {
        EXPECT_EQ(sampleErrorOf([&] { OrvekSampleAssetStore::decode(path, bad); }), Case::invalidSlice)
            << bad.first << ".." << bad.end;
    }
    // The header promises more audio than the file holds: the slice runs past the end.
    const auto cut = folder.path() / "cut.wav";
    auto bytes = fx::wavBytes(audio, 8000);
    // Keeps 10,000 of the 20,000 frames at 4 bytes each, so the slice from 9000 to 11000 starts in
    // real audio and runs out halfway.
    bytes.resize(44 + 4 * 10000);
    fx::writeFile(cut, bytes);
    EXPECT_EQ(sampleErrorOf([&] { OrvekSampleAssetStore::decode(cut, OrvekAudioSlice{9000, 11000}); }), Case::invalidSlice);
}

// Every accepted format: a slice holds the frames the whole-file decode has in that range, from
// the first frame on (encoder delay and priming included).
TEST_F(SampleImportTest, ASliceIsTheSameRangeOfTheWholeFileInEveryFormat) {
    struct Format {
        std::string name;
        std::function<void(const std::filesystem::path&, const fx::Channels&)> write;
    };
    constexpr int rate = 16000;
    // The inner lambda is stored in the table and runs after this one has returned, so it has to
    // capture muxer and codec by value; references to them would dangle.
    const auto ffmpeg = [](const char* muxer, AVCodecID codec) {
        return [=](const std::filesystem::path& path, const fx::Channels& audio) {
            fx::encodeWithFFmpeg(path, muxer, codec, audio, rate);
        };
    };
    const auto ours = [](fx::WavSamples samples) {
        return [=](const std::filesystem::path& path, const fx::Channels& audio) {
            fx::writeFile(path, fx::wavBytes(audio, rate, {samples, {}}));
        };
    };
    const std::vector<Format> formats{
        {"s16.wav", ours(fx::WavSamples::pcm16)},
        {"s24.wave", ours(fx::WavSamples::pcm24)},
        {"f32.wav", ours(fx::WavSamples::float32)},
        {"s16.aiff", ffmpeg("aiff", AV_CODEC_ID_PCM_S16BE)},
        {"s24.aif", ffmpeg("aiff", AV_CODEC_ID_PCM_S24BE)},
        {"f32.aifc", ffmpeg("aiff", AV_CODEC_ID_PCM_F32BE)},
        {"f32.caf", ffmpeg("caf", AV_CODEC_ID_PCM_F32LE)},
        {"alac.caf", ffmpeg("caf", AV_CODEC_ID_ALAC)},
        {"aac.m4a", ffmpeg("ipod", AV_CODEC_ID_AAC)},
        {"alac.m4a", ffmpeg("ipod", AV_CODEC_ID_ALAC)},
    };
    fx::Channels audio = fx::sine(24000, 2, rate, 331);
    // A pure tone repeats, so a slice shifted by a whole period could still match. The added term
    // changes its phase along the file, which makes a shifted range show up in the left channel.
    for (std::size_t i = 0; i < audio[0].size(); ++i) {
        audio[0][i] += 0.3f * static_cast<float>(std::sin(0.0173 * double(i) * double(i % 97)));
    }
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        const auto path = folder.path() / format.name;
        format.write(path, audio);
        const OrvekDecodedAudio whole = OrvekSampleAssetStore::decode(path, std::nullopt);
        ASSERT_GT(whole.frameCount, 20000u);
        // The starts cover the first frames, both sides of 1024 (the usual AAC packet length) and
        // points deep in the file. The ASSERT above guarantees more than 20,000 frames, so even
        // the slice from 19000 has at least 1000; min trims its end if the file stops before
        // 20500.
        for (const std::int64_t first : {0, 1, 2, 700, 1023, 1024, 1500, 9000, 19000}) {
            const std::int64_t end = std::min<std::int64_t>(first + 1500, whole.frameCount);
            const OrvekDecodedAudio slice = OrvekSampleAssetStore::decode(path, OrvekAudioSlice{first, end});
            ASSERT_EQ(slice.frameCount, end - first) << "from " << first;
            float worst = 0;
            for (std::int64_t i = 0; i < end - first; ++i) {
                const auto at = static_cast<std::size_t>(first + i);
                worst = std::max({worst, std::fabs(slice.left[std::size_t(i)] - whole.left[at]),
                                  std::fabs(slice.right[std::size_t(i)] - whole.right[at])});
            }
            // The bound is as tight for AAC as for PCM. An AAC packet is overlapped with the one
            // before it, so a slice whose decoding simply began at its own packet would differ at
            // the start.
            EXPECT_LE(worst, 1e-6f) << "from " << first;
        }
    }
}

TEST_F(SampleImportTest, DecodingStopsWhenItsTaskIsCancelled) {
    using namespace platform::runtime;
    const auto path = wav("long.wav", fx::sine(100000, 1, 8000), 8000);
    std::promise<void> cancelled;
    auto future = cancelled.get_future();
    // The lambda captures path and future by reference, so the worker must have finished before
    // this test's locals go away; the await below sees to that.
    auto worker = runInBackground(Priority::userInitiated, [&] {
        future.wait();
        try {
            OrvekSampleAssetStore::decode(path, std::nullopt);
        } catch (const Cancelled&) {
            return true;
        }
        return false;
    });
    // The cancel has to come before set_value. The worker waits on the future, so decoding starts
    // with the cancellation already requested; without that order a fast decode could finish first
    // and return false.
    worker.cancel();
    cancelled.set_value();
    std::optional<bool> result;
    TestRunLoop loop;
    startTask([&]() -> Task<void> { result = co_await worker; });
    loop.settle();
    // An empty result fails here as well as false does, so the test also catches a worker whose
    // value never arrived.
    EXPECT_EQ(result, true);
}

TEST_F(SampleImportTest, ImportStoresTheAudioOnce) {
    const auto path = wav("kick.wav", fx::sine(4800, 2, 48000), 48000);
    // This local hides the fixture function reference() used in the next test, so that helper
    // cannot be called by its plain name here.
    const auto reference = store().importSample(path, std::nullopt, {});
    EXPECT_EQ(reference.sampleRate, 48000);
    EXPECT_EQ(reference.frameCount, 4800u);
    EXPECT_EQ(reference.channelCount, 2u);
    const auto bytes = store().load(reference);
    EXPECT_EQ(OrvekSamplePCM::channel(bytes, 4800, 1), OrvekSampleAssetStore::decode(path, std::nullopt).right);
    const auto written = std::filesystem::last_write_time(store().path(reference));

    const auto again = store().importSample(wav("copy.wav", fx::sine(4800, 2, 48000), 48000), std::nullopt, {});
    EXPECT_EQ(again, reference);
    // The second file has another name but the same audio. It yields an equal reference and leaves
    // the stored file's write time alone, so identity comes from the audio and a repeated import
    // does not rewrite the asset.
    EXPECT_EQ(std::filesystem::last_write_time(store().path(reference)), written);

    const auto sliced = store().importSample(path, OrvekAudioSlice{100, 200}, std::vector{reference});
    EXPECT_EQ(sliced.frameCount, 100u);
    EXPECT_NE(sliced.digest, reference.digest);
}

TEST_F(SampleImportTest, ImportChecksTheBankFirstAndWritesNothingOnFailure) {
    const auto path = wav("snare.wav", fx::sine(1'100'000, 1, 48000), 48000);
    // Eight pads are already full, so the import would be the ninth. The eight entries are copies
    // of one reference, which shows that repeated samples count as separate pads.
    const std::vector<OrvekSampleAssetRef> eight(8, reference(48000, 100, 1));
    EXPECT_EQ(sampleErrorOf([&] { store().importSample(path, std::nullopt, eight); }), Case::tooManyPads);
    const std::vector<OrvekSampleAssetRef> nine(9, reference(48000, 100, 1));
    EXPECT_EQ(sampleErrorOf([&] { store().importSample(path, std::nullopt, nine); }), Case::tooManyPads);
    // 7999 Hz is just below the 8000 Hz used by accepted files in these tests. The file to import
    // is fine; one bad reference already in the bank is enough to refuse it.
    EXPECT_EQ(sampleErrorOf([&] { store().importSample(path, std::nullopt, std::vector{reference(7999, 100, 1)}); }),
              Case::invalidReference);
    // Four full 30-second stereo pads hold 46,080,000 bytes; 1,100,000 mono frames more is too much.
    const std::vector<OrvekSampleAssetRef> full{reference(48000, 1'440'000, 2, 'a'), reference(48000, 1'440'000, 2, 'b'),
                                                reference(48000, 1'440'000, 2, 'c'), reference(48000, 1'440'000, 2, 'd')};
    // The new mono sample needs 1,100,000 x 4 = 4,400,000 bytes, making 50,480,000 in all, just
    // over the 50,331,648 that the byte bound in LimitsOfFrameCount works out to.
    EXPECT_EQ(sampleErrorOf([&] { store().importSample(path, std::nullopt, full); }), Case::projectBudgetExceeded);
    // Must stay between the refusals and the successful import: it shows that no refused call even
    // created the assets folder, and the next line creates it. With three pads the total is
    // 38,960,000 bytes, which fits.
    EXPECT_FALSE(std::filesystem::exists(store().root));
    EXPECT_EQ(store().importSample(path, std::nullopt, std::span(full).first(3)).frameCount, 1'100'000u);
}

TEST_F(SampleImportTest, InspectionSummarisesTheFile) {
    const auto shortFile = wav("short.wav", fx::ramp(100, 1), 8000, {fx::WavSamples::float32, {}});
    const auto small = OrvekSampleSource::fromFile(shortFile);
    EXPECT_EQ(small.rate, 8000);
    EXPECT_EQ(small.frames, 100);
    EXPECT_EQ(small.limit, 240000);
    // A file with fewer frames than the 160 parts used for a long one gets one overview value per
    // frame instead of being stretched.
    ASSERT_EQ(small.overview.size(), 100u);
    EXPECT_EQ(small.overview[0], 0.0f);
    EXPECT_FLOAT_EQ(small.overview[50], 0.5f);

    // Ten minutes: a loud click at the start of every part (outside its window), a softer tone
    // in the middle of every part.
    const std::size_t frames = 8000 * 600;
    // 4,800,000 / 160 = 30,000 frames per part, so the clicks fall on 0, 30000, 60000 and the
    // tones on 15000, 45000, 75000. The file is far over 30 seconds, yet inspection accepts it;
    // only decoding applies the limit.
    const std::size_t step = frames / 160;
    fx::Channels audio{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    for (std::size_t i = 0; i < 160; ++i) {
        audio[0][i * step] = 1.0f;
        audio[1][i * step + step / 2] = i % 2 == 0 ? -0.5f : 0.25f;
    }
    const auto source = OrvekSampleSource::fromFile(wav("long.wav", audio, 8000, {fx::WavSamples::float32, {}}));
    EXPECT_EQ(source.frames, static_cast<std::int64_t>(frames));
    ASSERT_EQ(source.overview.size(), 160u);
    for (std::size_t i = 0; i < 160; ++i) {
        // The values are peaks by magnitude over both channels: -0.5 on the right shows as 0.5
        // although the left is silent there. A 1.0 would mean that the click at the start of a
        // part was read.
        EXPECT_EQ(source.overview[i], i % 2 == 0 ? 0.5f : 0.25f) << i;
    }
}

TEST_F(SampleImportTest, InspectionRefusals) {
    EXPECT_EQ(sampleErrorOf([&] { OrvekSampleSource::fromFile(wav("x.mp3", fx::sine(10, 1, 8000), 8000)); }),
              Case::unsupportedAudio);
    EXPECT_EQ(sampleErrorOf([&] { OrvekSampleSource::fromFile(wav("3ch.wav", fx::sine(10, 3, 8000), 8000)); }),
              Case::unsupportedAudio);
    EXPECT_EQ(sampleErrorOf([&] { OrvekSampleSource::fromFile(wav("none.wav", fx::Channels{{}}, 8000)); }),
              Case::emptyAudio);
    // Opening errors pass through as they are.
    EXPECT_THROW(OrvekSampleSource::fromFile(folder.path() / "absent.wav"), platform::audio::AudioFileError);
}

// Counts samples, not frames, after the 44-byte header: in stereo, channel c of frame f is at
// index 2 * f + c. The cast restores the sign, so the bytes 00 C0 give 0xC000 and then -16384.
std::int16_t sample16(const platform::Bytes& bytes, std::size_t index) {
    return static_cast<std::int16_t>(bytes[44 + 2 * index] | bytes[45 + 2 * index] << 8);
}

TEST_F(SampleImportTest, AuditionWAVHasFadesAndAPlainHeader) {
    const auto path = wav("ones.wav", fx::Channels(2, std::vector<float>(44100, 1.0f)), 44100, {fx::WavSamples::float32, {}});
    const auto bytes = OrvekSampleAssetStore::renderSliceWAV(path, 1000, 2000);
    ASSERT_EQ(bytes.size(), 44u + 2 * 2 * 1000);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(word32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(word32(bytes, 16), 16u);
    // Two 16-bit fields read as one word, the first in the low half. The word at 32 works the same
    // way: 4 bytes per frame, then 16 bits per sample.
    EXPECT_EQ(word32(bytes, 20), 1u | 2u << 16); // integer PCM, two channels
    EXPECT_EQ(word32(bytes, 24), 44100u);
    EXPECT_EQ(word32(bytes, 28), 44100u * 4);
    EXPECT_EQ(word32(bytes, 32), 4u | 16u << 16);
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    EXPECT_EQ(word32(bytes, 40), bytes.size() - 44);
    // 88-frame fades (2 ms at 44100 Hz): silent ends, a linear ramp, full level between.
    EXPECT_EQ(sample16(bytes, 0), 0);
    EXPECT_EQ(sample16(bytes, 1), 0);
    // Frame 44 is halfway up the ramp: 0.5 x 32767 = 16383.5, which rounds to 16384. Frame 88 is
    // the first at full level, and frame 999, the last, is back at zero.
    EXPECT_EQ(sample16(bytes, 2 * 44), static_cast<std::int16_t>(std::round(44.0f / 88.0f * 32767.0f)));
    EXPECT_EQ(sample16(bytes, 2 * 88), 32767);
    EXPECT_EQ(sample16(bytes, 2 * 500 + 1), 32767);
    EXPECT_EQ(sample16(bytes, 2 * 999 + 1), 0);

    // A single mono frame is 44 + 2 = 46 bytes. It is the first and the last frame at once, so it
    // has to be silent, although half its length rounds down to a fade of 0 frames.
    const auto one = OrvekSampleAssetStore::renderSliceWAV(wav("mono.wav", fx::sine(100, 1, 8000), 8000), 50, 51);
    ASSERT_EQ(one.size(), 46u);
    EXPECT_EQ(sample16(one, 0), 0);
    EXPECT_EQ(sampleErrorOf([&] { OrvekSampleAssetStore::renderSliceWAV(path, 5, 5); }), Case::invalidSlice);
}

TEST_F(SampleImportTest, AuditionWAVRoundsTheRateAndClampsSamples) {
    OrvekDecodedAudio audio{22050.4, 5, 1, {0, -3, 0.5f, 2, 0}, {}};
    EXPECT_EQ(word32(OrvekAuditionWAV::encode(audio), 24), 22050u);
    audio.sampleRate = 22050.5;
    const auto bytes = OrvekAuditionWAV::encode(audio);
    EXPECT_EQ(word32(bytes, 24), 22051u);
    // fade = min(5 / 2, 44) = 2: gains 0, 0.5, 1, 0.5, 0.
    EXPECT_EQ(sample16(bytes, 1), -16384); // -1 x 0.5 x 32767 = -16383.5, away from zero
    EXPECT_EQ(sample16(bytes, 2), 16384);  // 0.5 x 32767 = 16383.5
    // The sample 2 is clamped to 1 before the fade halves it. Fading first would give 2 x 0.5 = 1
    // and so 32767; in the same way -3 would end at full negative level instead of -16384.
    EXPECT_EQ(sample16(bytes, 3), 16384);
}

} // namespace
