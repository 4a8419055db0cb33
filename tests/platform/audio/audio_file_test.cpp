/*
 * Writes small audio files into a temporary folder, opens them with AudioFile and compares the
 * decoded planar floats with the audio they were made from. readAll drives the read loop until it
 * returns zero, and maxDifference reduces a channel to its worst error. One parameterized body
 * runs over the containers and codecs listed below it, with a tolerance per format. The plain
 * tests cover seeking, headers that understate the audio, cut or damaged data, and paths that must
 * be refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include <sys/stat.h>

#include "../foundation/temp_folder.h"
#include "audio_fixtures.h"
#include "platform/audio/audio_file.h"

namespace {

using platform::audio::AudioFile;
using platform::audio::AudioFileError;
namespace fx = audio_fixtures;

// Reads the whole file in chunks of `chunk` frames.
fx::Channels readAll(AudioFile& file, std::size_t chunk = 8192) {
    // Sized from the channel count before reading, so a file without frames still gives one empty
    // vector per channel and callers can index [0].
    fx::Channels all(file.channelCount());
    fx::Channels part;
    // A return of zero ends the loop; a short read does not. Only the first `got` frames of `part`
    // are kept.
    while (const std::size_t got = file.read(part, chunk)) {
        for (std::size_t c = 0; c < all.size(); ++c) {
            all[c].insert(all[c].end(), part[c].begin(), part[c].begin() + static_cast<std::ptrdiff_t>(got));
        }
    }
    return all;
}

// Reads `count` samples from both vectors without a bounds check, so callers assert the sizes
// first.
float maxDifference(const std::vector<float>& a, const std::vector<float>& b, std::size_t count) {
    float worst = 0;
    for (std::size_t i = 0; i < count; ++i) {
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    }
    return worst;
}

// The name is used for the file and as the test's suffix, so it must be unique and a valid test
// name. The tolerance also picks the checks: below 0.01 the decoded samples are compared one by
// one, otherwise only length and level are.
struct FormatCase {
    std::string name;
    std::function<void(const std::filesystem::path&, const fx::Channels&, int)> write;
    float tolerance;
};

class AudioFileFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(AudioFileFormats, DecodeToPlanarFloatsAtTheFilesRateAndChannels) {
    TempFolder folder;
    const FormatCase& format = GetParam();
    for (const std::size_t channels : {1u, 2u}) {
        // Gives names such as "wav161" with no extension, so the container has to be recognized
        // from its content.
        const auto path = folder.path() / (format.name + std::to_string(channels));
        const auto audio = fx::sine(22050, channels, 44100);
        format.write(path, audio, 44100);
        AudioFile file(path);
        EXPECT_EQ(file.sampleRate(), 44100);
        EXPECT_EQ(file.channelCount(), channels);
        // 22050 frames are 22 chunks of 1000 and 50 over, so the chunk size does not divide the
        // file evenly.
        const auto decoded = readAll(file, 1000);
        ASSERT_EQ(decoded.size(), channels);
        if (format.tolerance < 0.01f) {
            EXPECT_EQ(file.length(), 22050);
            ASSERT_EQ(decoded[0].size(), 22050u);
            for (std::size_t c = 0; c < channels; ++c) {
                EXPECT_LE(maxDifference(decoded[c], audio[c], 22050), format.tolerance) << format.name;
            }
        } else {
            // A lossy codec: the length within a frame of the codec, the level about the same.
            EXPECT_NEAR(static_cast<double>(decoded[0].size()), 22050, 2048);
            // The level is measured over 12288 frames away from both ends, where a codec adds
            // padding and delay. A sine of level 0.5 has an RMS of 0.5 / sqrt(2), about 0.354.
            // Comparing samples would fail on the delay alone.
            double energy = 0;
            for (std::size_t i = 4096; i < 16384; ++i) {
                energy += decoded[0][i] * decoded[0][i];
            }
            EXPECT_NEAR(std::sqrt(energy / 12288), 0.5 / std::sqrt(2.0), 0.05);
        }
    }
}

// The integer tolerances allow about one quantization step: 1/32000 against 1/32767 for 16 bits,
// 1/8000000 against 1/8388607 for 24. Float files must come back exactly.
INSTANTIATE_TEST_SUITE_P(
    Containers, AudioFileFormats,
    testing::Values(
        FormatCase{"wav16",
                   [](auto& p, auto& a, int r) { fx::writeFile(p, fx::wavBytes(a, r, {fx::WavSamples::pcm16, {}})); },
                   1.0f / 32000},
        FormatCase{"wav24",
                   [](auto& p, auto& a, int r) { fx::writeFile(p, fx::wavBytes(a, r, {fx::WavSamples::pcm24, {}})); },
                   1.0f / 8000000},
        FormatCase{"wavfloat",
                   [](auto& p, auto& a, int r) { fx::writeFile(p, fx::wavBytes(a, r, {fx::WavSamples::float32, {}})); },
                   0.0f},
        FormatCase{"aiff", [](auto& p, auto& a, int r) { fx::encodeWithFFmpeg(p, "aiff", AV_CODEC_ID_PCM_S16BE, a, r); },
                   1.0f / 32000},
        FormatCase{"caf", [](auto& p, auto& a, int r) { fx::encodeWithFFmpeg(p, "caf", AV_CODEC_ID_PCM_F32LE, a, r); },
                   0.0f},
        FormatCase{"m4a", [](auto& p, auto& a, int r) { fx::encodeWithFFmpeg(p, "ipod", AV_CODEC_ID_AAC, a, r); },
                   1.0f}),
    [](const auto& info) { return info.param.name; });

// Every sample of a slice is the one a whole read finds at that frame.
TEST(AudioFile, FramePositionIsExact) {
    TempFolder folder;
    const auto audio = fx::ramp(50000, 2);
    const std::vector<std::pair<std::string, std::function<void(const std::filesystem::path&)>>> files{
        {"a.wav", [&](auto& p) { fx::writeFile(p, fx::wavBytes(audio, 48000, {fx::WavSamples::float32, {}})); }},
        {"a.aiff", [&](auto& p) { fx::encodeWithFFmpeg(p, "aiff", AV_CODEC_ID_PCM_S16BE, audio, 48000); }},
        {"a.caf", [&](auto& p) { fx::encodeWithFFmpeg(p, "caf", AV_CODEC_ID_PCM_F32LE, audio, 48000); }},
    };
    for (const auto& [name, write] : files) {
        const auto path = folder.path() / name;
        write(path);
        AudioFile whole(path);
        // The reference is decoded from the same file, so the comparison can be exact even for
        // AIFF, whose 16 bits round the ramp.
        const auto reference = readAll(whole);
        AudioFile file(path);
        // The order seeks forwards and backwards on one open file. From 49999 a single frame is
        // left: min(3000, 50000 - 49999) = 1.
        for (const std::int64_t first : {std::int64_t{12345}, std::int64_t{0}, std::int64_t{49999}, std::int64_t{30000}}) {
            file.setFramePosition(first);
            EXPECT_EQ(file.framePosition(), first);
            fx::Channels part;
            const std::size_t got = file.read(part, 3000);
            ASSERT_EQ(got, std::min<std::size_t>(3000, 50000 - static_cast<std::size_t>(first))) << name;
            for (std::size_t c = 0; c < 2; ++c) {
                for (std::size_t i = 0; i < got; ++i) {
                    ASSERT_EQ(part[c][i], reference[c][static_cast<std::size_t>(first) + i]) << name << " frame " << first + std::int64_t(i);
                }
            }
        }
        // A position past the end is accepted; the read after it reports the end with zero frames.
        file.setFramePosition(60000);
        fx::Channels part;
        EXPECT_EQ(file.read(part, 100), 0u) << name;
    }
}

TEST(AudioFile, HeaderLengthMayUnderstateTheAudio) {
    TempFolder folder;
    const auto path = folder.path() / "short-header.aiff";
    // The COMM chunk claims 100 frames while the sound data holds 10000. The length may follow the
    // header, but reading must go on to the end of the data.
    fx::writeFile(path, fx::aiffBytes(fx::sine(10000, 1, 8000), 8000, 100));
    AudioFile file(path);
    EXPECT_LT(file.length(), 10000);
    EXPECT_EQ(readAll(file)[0].size(), 10000u);
}

TEST(AudioFile, RefusesWhatIsNotReadableAudio) {
    TempFolder folder;
    const auto wav = fx::wavBytes(fx::sine(1000, 1, 8000), 8000);
    const std::vector<std::pair<std::string, fx::Bytes>> files{
        {"empty.wav", {}},
        {"magic.wav", [&] { auto b = wav; b[0] = 'X'; b[8] = 'Y'; return b; }()},
        {"header-cut.wav", fx::Bytes(wav.begin(), wav.begin() + 20)},
        {"text.wav", [] { fx::Bytes b; fx::put(b, "this is not audio at all, only words"); return b; }()},
    };
    for (const auto& [name, bytes] : files) {
        fx::writeFile(folder.path() / name, bytes);
        try {
            AudioFile file(folder.path() / name);
            fx::Channels part;
            // Reading is inside the try as well, so the refusal may come from the constructor or
            // from a read; either way its kind must be `open`.
            while (file.read(part, 8192) > 0) {
            }
            ADD_FAILURE() << name << " opened";
        } catch (const AudioFileError& error) {
            EXPECT_EQ(error.kind(), AudioFileError::Kind::open) << name;
        }
    }
    EXPECT_THROW(AudioFile(folder.path() / "absent.wav"), AudioFileError);
}

// Only the containers behind the accepted file types are probed, whatever the file is called.
TEST(AudioFile, OtherContainersAreNotOpened) {
    TempFolder folder;
    const auto path = folder.path() / "sun.wav";
    fx::encodeWithFFmpeg(path, "au", AV_CODEC_ID_PCM_S16BE, fx::sine(1000, 1, 8000), 8000);
    // The braces matter: AudioFile(path) as a statement would declare a variable named `path`
    // instead of opening the file.
    EXPECT_THROW(AudioFile{path}, AudioFileError);
}

// A file cut at a frame boundary ends there; one cut inside a frame ends at its last whole frame.
TEST(AudioFile, TruncatedData) {
    TempFolder folder;
    const auto wav = fx::wavBytes(fx::sine(4000, 2, 8000), 8000);
    for (const std::size_t extra : {0u, 1u, 2u, 3u}) {
        const auto path = folder.path() / ("cut" + std::to_string(extra) + ".wav");
        // 44 header bytes, then 1000 frames of 4 bytes (two 16-bit channels). The header still
        // states the full 16000 bytes, and `extra` adds up to 3 bytes of an unfinished frame.
        fx::writeFile(path, fx::Bytes(wav.begin(), wav.begin() + 44 + 4 * 1000 + static_cast<std::ptrdiff_t>(extra)));
        AudioFile file(path);
        EXPECT_EQ(readAll(file)[0].size(), 1000u) << extra;
    }
}

// A FIFO or a folder is refused before the decoder opens it: opening a FIFO would block.
TEST(AudioFile, OnlyRegularFilesAreOpened) {
    TempFolder folder;
    const auto fifo = folder.path() / "fifo.wav";
    // Nothing ever opens the FIFO for writing, so a reader that opened it in blocking mode would
    // hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& path : {fifo, folder.path()}) {
        try {
            AudioFile file(path);
            ADD_FAILURE() << path << " opened";
        } catch (const AudioFileError& error) {
            EXPECT_EQ(error.kind(), AudioFileError::Kind::open);
        }
    }
}

} // namespace
