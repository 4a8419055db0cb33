// The slice audition's states on a manual clock, with stand-ins for the render and the player,
// and once for real: a WAV file's slice rendered and played on SDL2's file-writing audio driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <unistd.h>

#include "editor/samples/slice_audition.h"
#include "editor/samples/slice_test_support.h"
#include "platform/audio/audio_fixtures.h"
#include "platform/runtime/cancellation.h"
#include "platform/runtime/test_run_loop.h"
#include "storage/sample_asset_store.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::runtime::Task;
using namespace slice_testing;

namespace {

// What one render was asked for: the file and its range of frames, from first up to end.
struct RenderCall {
    fs::path url;
    std::int64_t first = 0, end = 0;
};

class SliceAuditionTest : public testing::Test {
protected:
    // Renders still running use the fixture: they end (their gates broken) before it goes.
    void TearDown() override { loop.settle(); }

    // Renders {first, end} as two bytes; a render with a gate waits for it, then fails when the
    // gate says so (a broken gate fails too).
    OrvekSliceAudition::Render render = [this](const fs::path& url, std::int64_t first, std::int64_t end) {
        // The gate is taken under the lock but waited for outside it. Waiting with the mutex held
        // would block every other render and gateNextRender.
        std::shared_future<bool> gate;
        {
            std::lock_guard lock(mutex);
            // Recorded before the wait, so a render that is later cancelled or fails still counts
            // as a call.
            calls.push_back({url, first, end});
            if (!gates.empty()) {
                // Gates are used up in the order they were made, one per render. A render that
                // finds none left runs straight through.
                gate = gates.front();
                gates.erase(gates.begin());
            }
        }
        // A promise destroyed without a value makes get() throw, so a render left waiting at the
        // end of a test fails and does not hang the fixture.
        if (gate.valid() && gate.get()) throw std::runtime_error("render failed");
        if (failRender) throw std::runtime_error("render failed");
        // The range is narrowed to bytes, so it can be read back from the player only for frame
        // numbers below 256: 12 and 34 give {12, 34}.
        return platform::Bytes{std::uint8_t(first), std::uint8_t(end)};
    };
    OrvekSliceAudition::MakePlayer makePlayer = [this](platform::Bytes wav) -> std::unique_ptr<OrvekSliceAudition::Player> {
        // Throws before anything is logged, so a refused WAV leaves no entry in players.
        if (refuseBytes) throw std::runtime_error("not a WAV");
        // Each player starts from a copy of nextPlayer, which is how a test decides in advance
        // whether it prepares and starts. The log is shared with the fixture, so the test can move
        // its time, end it and count its stops while the audition owns the player.
        auto log = std::make_shared<PlayerLog>(nextPlayer);
        log->wav = std::move(wav);
        players.push_back(log);
        return std::make_unique<StandInPlayer>(log);
    };

    // The next render waits until the returned promise is set: true fails it.
    std::promise<bool> gateNextRender() {
        // Call this before the play it is meant for, and keep the promise alive until the render
        // should go on.
        std::promise<bool> gate;
        std::lock_guard lock(mutex);
        gates.push_back(gate.get_future().share());
        return gate;
    }
    OrvekSliceAudition::EnableAudio enableAudio(bool runs = true) {
        // Captures the shared counter and not the fixture. Each call of the returned function goes
        // through answer with the outcome chosen here.
        auto asked = audioAsked;
        return [asked, runs] { return answer(asked, runs); };
    }
    void expectState(bool busy, bool playing, std::optional<double> position) {
        // The three values are checked together, because a state is a combination of them: idle is
        // false, false and no position, starting is busy alone, and playing has a position.
        EXPECT_EQ(audition->isBusy.get(), busy);
        EXPECT_EQ(audition->isPlaying.get(), playing);
        EXPECT_EQ(audition->position.get(), position);
    }

    platform::runtime::TestRunLoop loop;
    std::mutex mutex;
    std::vector<std::shared_future<bool>> gates;
    std::vector<RenderCall> calls;
    bool failRender = false;
    bool refuseBytes = false;
    PlayerLog nextPlayer;
    std::vector<std::shared_ptr<PlayerLog>> players;
    std::shared_ptr<int> audioAsked = std::make_shared<int>(0);
    // Must stay below render and makePlayer: members are initialized in the order they are
    // declared, and the audition is built from both.
    std::shared_ptr<OrvekSliceAudition> audition = std::make_shared<OrvekSliceAudition>(render, makePlayer);
    const fs::path url = "/music/long.wav";
};

TEST_F(SliceAuditionTest, APreviewRendersStartsAudioPlaysAndReturnsToIdleWithinAPollOfItsEnd) {
    expectState(false, false, std::nullopt);
    audition->play(url, 12, 34, enableAudio());
    // Busy is set within play itself, before the loop has run anything.
    expectState(true, false, std::nullopt); // starting
    loop.settle();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].url, url);
    EXPECT_EQ(calls[0].first, 12);
    EXPECT_EQ(calls[0].end, 34);
    EXPECT_EQ(*audioAsked, 1);
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0]->wav, (platform::Bytes{12, 34}));
    expectState(false, true, 0.0); // playing, from 0

    // The position follows the player's clock, read every 50 ms.
    players[0]->time = 0.05;
    // 49 ms is one short of the poll period, so the player's new time is not seen yet. The next
    // millisecond completes the 50 and the poll picks up 0.05.
    loop.advance(49ms);
    EXPECT_EQ(audition->position.get(), 0.0);
    loop.advance(1ms);
    EXPECT_EQ(audition->position.get(), 0.05);
    players[0]->time = 0.1;
    loop.advance(50ms);
    EXPECT_EQ(audition->position.get(), 0.1);

    // Nothing tells the audition that playback ended. It notices at the next poll, stops the
    // player once and becomes idle without a failure.
    players[0]->playing = false; // the player reached the end
    loop.advance(50ms);
    expectState(false, false, std::nullopt);
    EXPECT_FALSE(audition->failure.get());
    EXPECT_EQ(players[0]->stops, 1);
}

TEST_F(SliceAuditionTest, StopWhileRenderingIsIdleAtOnceAndALateFailureShowsNothing) {
    auto gate = gateNextRender();
    audition->play(url, 0, 100, enableAudio());
    audition->stop();
    expectState(false, false, std::nullopt);
    gate.set_value(true); // the cancelled render fails afterwards
    loop.settle();
    expectState(false, false, std::nullopt);
    EXPECT_FALSE(audition->failure.get());
    // A stopped preview must not go on to the later steps: audio is not asked for and no player is
    // made.
    EXPECT_EQ(*audioAsked, 0);
    EXPECT_TRUE(players.empty());
}

TEST_F(SliceAuditionTest, ANewPreviewStopsThePlayingOneAtOnceAndDropsARenderStillRunning) {
    audition->play(url, 1, 2, enableAudio());
    loop.settle();
    ASSERT_EQ(players.size(), 1u);

    auto secondGate = gateNextRender();
    audition->play(url, 3, 4, enableAudio());
    // The old player stops inside play, before the new render is done, so two previews do not
    // sound together.
    EXPECT_EQ(players[0]->stops, 1);
    EXPECT_FALSE(players[0]->playing);
    expectState(true, false, std::nullopt);
    loop.advance(50ms); // the first preview's poll: it ends without touching the state
    expectState(true, false, std::nullopt);

    // A third preview while the second still renders: the second's bytes are dropped.
    audition->play(url, 5, 6, enableAudio());
    // The second render is allowed to succeed, so its bytes {3, 4} really exist and have to be
    // discarded. Only the first and third previews reach audio and a player, which gives 2 for
    // both counts.
    secondGate.set_value(false);
    loop.settle();
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[1]->wav, (platform::Bytes{5, 6}));
    EXPECT_EQ(*audioAsked, 2);
    expectState(false, true, 0.0);
    audition->stop();
    EXPECT_EQ(players[1]->stops, 1);
    expectState(false, false, std::nullopt);
}

// Each row breaks one step of a preview: the render, audio output, making the player, preparing it
// or starting it. Audio output has its own text and the other four share previewFailed.
TEST_F(SliceAuditionTest, FailuresStopThePreviewAndTheirTextStaysUntilTheNextPreview) {
    const struct Case {
        const char* name;
        bool failRender, audioRuns, refuseBytes, prepares, starts;
        const char* failure;
    } cases[] = {
        {"the render fails", true, true, false, true, true, OrvekSliceAudition::previewFailed},
        {"audio output does not start", false, false, false, true, true, OrvekSliceAudition::audioUnavailable},
        {"no player for the bytes", false, true, true, true, true, OrvekSliceAudition::previewFailed},
        {"the player does not prepare", false, true, false, false, true, OrvekSliceAudition::previewFailed},
        {"the player does not start", false, true, false, true, false, OrvekSliceAudition::previewFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        failRender = c.failRender;
        refuseBytes = c.refuseBytes;
        nextPlayer.prepares = c.prepares;
        nextPlayer.starts = c.starts;
        audition->play(url, 0, 10, enableAudio(c.audioRuns));
        loop.settle();
        expectState(false, false, std::nullopt);
        EXPECT_EQ(audition->failure.get(), std::optional<std::string>(c.failure));
        // Stopping an idle audition must leave the text alone, or the message would vanish before
        // it could be read.
        audition->stop();
        EXPECT_EQ(audition->failure.get(), std::optional<std::string>(c.failure));

        // Everything is put back to working order, so the second preview shows that a failure
        // leaves nothing behind that blocks the next one.
        failRender = refuseBytes = false;
        nextPlayer = {};
        audition->play(url, 0, 10, enableAudio());
        // Checked before the loop settles: the text goes as soon as play is called, not when the
        // preview succeeds.
        EXPECT_FALSE(audition->failure.get());
        loop.settle();
        EXPECT_TRUE(audition->isPlaying.get());
        audition->stop();
    }
}

TEST_F(SliceAuditionTest, TheRenderSeesItsCancellation) {
    auto gate = gateNextRender();
    bool sawCancel = false;
    // Replaces the fixture's audition with one whose render also asks whether it was cancelled,
    // after the wait at the gate. By then stop has been called, so the answer must be true. The
    // gate is set to false so that the render gets past its wait and reaches the question.
    audition = std::make_shared<OrvekSliceAudition>(
        [&](const fs::path& file, std::int64_t first, std::int64_t end) {
            platform::Bytes bytes = render(file, first, end);
            sawCancel = platform::runtime::isCancelled();
            return bytes;
        },
        makePlayer);
    audition->play(url, 0, 10, enableAudio());
    audition->stop();
    gate.set_value(false);
    loop.settle();
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(players.empty());
}

// The real render and player, on SDL2's disk driver taking samples as fast as it can.
TEST(SliceAuditionOnADevice, PlaysTheSliceOfTheFileToItsEnd) {
    // The process id keeps test runs at the same time out of each other's files.
    const fs::path folder = fs::temp_directory_path() / ("orvek-slice-audition-test-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path source = folder / "source.wav";
    const fs::path device = folder / "device.raw";
    audio_fixtures::writeFile(source, audio_fixtures::wavBytes(audio_fixtures::sine(22050, 2, 22050), 22050));
    // Set before the audition plays, because SDL reads these variables when audio is started and
    // opened.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", device.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    {
        // The loop and the audition live in a scope of their own, so both are gone before the
        // device file is read back.
        platform::runtime::TestRunLoop loop;
        auto audition = std::make_shared<OrvekSliceAudition>();
        auto asked = std::make_shared<int>(0);
        // Frames 2205 to 6615 at 22050 per second are the part from 0.1 to 0.3 seconds, 4410
        // frames.
        audition->play(source, 2205, 6615, [asked] { return answer(asked, true); });
        loop.settle();
        EXPECT_FALSE(audition->failure.get()) << audition->failure.get().value_or("");
        // The polls run on the manual clock but the driver consumes samples in real time, so the
        // loop keeps advancing one period at a time. The real deadline stops a player that never
        // ends from hanging the test.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (audition->isPlaying.get() && std::chrono::steady_clock::now() < deadline) {
            loop.advance(OrvekSliceAudition::pollPeriod);
            std::this_thread::yield();
        }
        EXPECT_FALSE(audition->isPlaying.get());
        EXPECT_FALSE(audition->position.get());
        EXPECT_FALSE(audition->failure.get());
    }
    unsetenv("SDL_DISKAUDIODELAY");

    // The device took the audition WAV's samples, fades and all, then silence.
    const platform::Bytes wav = OrvekSampleAssetStore::renderSliceWAV(source, 2205, 6615);
    std::ifstream in(device, std::ios::binary);
    std::vector<float> played;
    float sample = 0;
    while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) played.push_back(sample);
    // Skips the 44 header bytes and counts two bytes per sample: 4410 frames in 2 channels make
    // 8820 samples.
    const std::size_t count = (wav.size() - 44) / 2;
    ASSERT_EQ(count, 4410u * 2);
    ASSERT_GE(played.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        // Samples are stored low byte first. Going through the unsigned type and then the signed
        // one restores the sign: the bytes 0x00 0x80 give 0x8000, which is -32768 and so -1.0.
        // Dividing a 16-bit value by a power of two is exact in a float, which is why the
        // comparison needs no tolerance.
        const auto value = std::int16_t(std::uint16_t(wav[44 + 2 * i] | wav[45 + 2 * i] << 8));
        ASSERT_EQ(played[i], float(value) / 32768.0f) << i;
    }
    fs::remove_all(folder);
}

} // namespace
