// The in-memory WAV player on SDL2's file-writing ("disk") audio driver: what it plays lands in
// a file, so the test reads back every sample the device took.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "audio_fixtures.h"
#include "platform/audio/audio_player.h"

namespace fs = std::filesystem;
using platform::audio::AudioPlayer;
using platform::audio::AudioPlayerError;
using namespace audio_fixtures;

namespace {

// SDL reads these variables when it starts audio and opens a device, so they have to be set before
// a player prepares or plays. SetUp sets or clears each one again, so a test may change the driver
// without undoing it.
class AudioPlayerTest : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("orvek-audio-player-test-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        output = folder / "device.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        unsetenv("SDL_DISKAUDIODELAY"); // the device takes its samples at the pace of real time
    }
    void TearDown() override {
        unsetenv("SDL_DISKAUDIODELAY");
        // Passing an error code keeps a failed clean-up from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // What the device wrote: 32-bit floats, interleaved.
    std::vector<float> written() const {
        // A file that cannot be opened gives an empty vector, and a partial sample at the end
        // fails the read and is dropped.
        std::ifstream in(output, std::ios::binary);
        std::vector<float> samples;
        float sample = 0;
        while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
        return samples;
    }

    fs::path folder;
    fs::path output;
};

// Waits, without sleeping, for the device's own thread to take the last frame.
void waitForTheEnd(const AudioPlayer& player) {
    // The limit turns a device that never finishes into a failed check instead of a hang. Nothing
    // is reported here, so the caller has to test isPlaying() afterwards.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (player.isPlaying() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

TEST_F(AudioPlayerTest, PlaysEverySampleOfTheFileToTheEndOnItsOwnDevice) {
    setenv("SDL_DISKAUDIODELAY", "0", 1); // as fast as the device takes them
    const Channels audio = ramp(3000, 2);
    for (WavSamples kind : {WavSamples::pcm16, WavSamples::pcm24, WavSamples::float32}) {
        SCOPED_TRACE(int(kind));
        AudioPlayer player(wavBytes(audio, 22050, {kind, std::nullopt}));
        EXPECT_EQ(player.channelCount(), 2u);
        EXPECT_EQ(player.frameCount(), 3000);
        EXPECT_DOUBLE_EQ(player.duration(), 3000.0 / 22050);
        EXPECT_FALSE(player.isPlaying());
        ASSERT_TRUE(player.play()) << player.lastError();
        waitForTheEnd(player);
        EXPECT_FALSE(player.isPlaying());
        EXPECT_DOUBLE_EQ(player.currentTime(), player.duration());
        player.stop(); // closes the device, so its file is complete

        const std::vector<float> samples = written();
        // 3000 frames of 2 channels make 6000 samples; more may follow, as the device takes whole
        // buffers. The size is asserted first because the loop indexes up to 2 * 2999 + 1 = 5999.
        // Counting from 0 in each round relies on the output file starting anew with each opened
        // device.
        ASSERT_GE(samples.size(), 6000u);
        // written at full scale 32767 (or 8388607), read back over 32768 (or 8388608)
        const float tolerance = kind == WavSamples::pcm16 ? 2.0f / 32767 : 2.0f / 8388607;
        for (std::size_t i = 0; i < 3000; ++i) {
            ASSERT_NEAR(samples[2 * i], audio[0][i], tolerance) << i;
            ASSERT_NEAR(samples[2 * i + 1], audio[1][i], tolerance) << i;
        }
        for (std::size_t i = 6000; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0.0f) << "after the end, silence";
    }
}

TEST_F(AudioPlayerTest, StopsAtOnceAndSaysWhereItStopped) {
    // Five seconds of sound at real-time pace leave ample room to call stop() before the end, so a
    // time below 5.0 shows an interrupted playback.
    AudioPlayer player(wavBytes(sine(48000 * 5, 1, 48000), 48000));
    ASSERT_TRUE(player.prepareToPlay()) << player.lastError();
    EXPECT_FALSE(player.isPlaying()); // prepared, not started
    ASSERT_TRUE(player.play());
    EXPECT_TRUE(player.isPlaying());
    EXPECT_LT(player.currentTime(), 5.0);
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    const double stoppedAt = player.currentTime();
    EXPECT_LT(stoppedAt, 5.0);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.currentTime(), stoppedAt); // the closed device takes nothing more
}

TEST_F(AudioPlayerTest, WithoutAnAudioDeviceItDoesNotPlay) {
    // Replaces the driver chosen in SetUp. Reading the bytes needs no device, so the constructor
    // succeeds and the failure shows as false from prepareToPlay() and play(), with the reason in
    // lastError().
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    AudioPlayer player(wavBytes(sine(4800, 1, 48000), 48000));
    EXPECT_FALSE(player.prepareToPlay());
    EXPECT_FALSE(player.play());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.lastError().empty());
}

TEST(AudioPlayerBytes, RefusesWhatIsNotAWavItCanPlay) {
    const Bytes good = wavBytes(sine(100, 1, 48000), 48000);
    // Overwrites bytes in a copy of the good file, so one header field is wrong and the length
    // stays the same. The offsets are those of a canonical WAV header: 8 form type, 20 format tag,
    // 22 channels, 24 sample rate, 32 frame size, 34 bits per sample.
    auto with = [&](std::size_t at, std::vector<std::uint8_t> replacement) {
        Bytes bytes = good;
        std::copy(replacement.begin(), replacement.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    };
    // Bytes 0 to 11 are the RIFF header and 12 to 35 the format chunk, so this joins the header
    // straight to the data chunk.
    Bytes dataOnly(good.begin(), good.begin() + 12);
    dataOnly.insert(dataOnly.end(), good.begin() + 36, good.end());
    Bytes noData(good.begin(), good.begin() + 36);
    // In a mono 16-bit file a frame is 2 bytes, so a frame size of 4 contradicts the format, and
    // 100 frames fill 200 bytes, so a data length of 400 runs past the end.
    const struct Case {
        const char* name;
        Bytes bytes;
        const char* why;
    } cases[] = {
        {"nothing", {}, "it is not a WAV file."},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'}, "it is not a WAV file."},
        {"another RIFF form", with(8, {'A', 'V', 'I', ' '}), "it is not a WAV file."},
        {"ADPCM", with(20, {2, 0}), "it is neither integer nor float PCM."},
        {"no channels", with(22, {0, 0}), "it has 0 channels."},
        {"rate 0", with(24, {0, 0, 0, 0}), "its sample rate is 0 Hz."},
        {"12-bit samples", with(34, {12, 0}), "its samples have 12 bits."},
        {"frame size", with(32, {4, 0}), "its frame size does not match its format."},
        {"data cut short", wavBytes(sine(100, 1, 48000), 48000, {WavSamples::pcm16, 400}), "a chunk runs past the end"},
        {"no format chunk", dataOnly, "it has no format chunk before its audio."},
        {"no data chunk", noData, "it holds no audio data."},
        {"no frames", wavBytes(Channels(1), 48000), "it holds no audio data."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            AudioPlayer player(c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const AudioPlayerError& error) {
            EXPECT_NE(error.description().find(std::string("The audio cannot be played: ") + c.why), std::string::npos)
                << error.description();
        }
    }
}

} // namespace
