// One thread renders while another swaps banks, drives pads and destroys assets.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "engine.h"
#include "engine/engine_fixture.h"

namespace {

// Creates a valid asset of 1 to 6000 frames, so a null result is a failure. The caller owns it and
// must destroy it. The local vectors end with this function; later code reads the asset's own pcm.
OrvekSampleAsset* randomAsset(std::mt19937& rng) {
    std::uniform_int_distribution<uint32_t> frames(1, 6000);
    const double rates[] = {8000, 22050, 44100, 48000, 96000};
    const uint32_t n = frames(rng);
    std::vector<float> left(n), right(n);
    std::uniform_real_distribution<float> sample(-1, 1);
    for (uint32_t i = 0; i < n; ++i) {
        left[i] = sample(rng);
        right[i] = sample(rng);
    }
    const bool stereo = rng() % 2 == 0;
    return orvek_sample_asset_create(left.data(), stereo ? right.data() : nullptr, n, rates[rng() % 5]);
}

// Builds settings that the engine must accept. The asset must not be null and needs at least one
// frame, because its frame count is used as a divisor.
OrvekSamplePad randomPad(std::mt19937& rng, OrvekSampleAsset* asset) {
    OrvekSamplePad pad{};
    if (rng() % 5 == 0) return pad; // empty
    const uint32_t frames = static_cast<uint32_t>(asset->pcm->left.size());
    pad.asset = asset;
    pad.token = 1 + rng() % 1000;
    pad.start = rng() % frames;
    // Either 0, for the end of the audio, or a value from start + 1 to frames. With 100 frames and
    // start 99, the remainder is 0 and end is 100.
    pad.end = rng() % 3 == 0 ? 0 : pad.start + 1 + rng() % (frames - pad.start);
    // Converted to int before subtracting, since rng() is unsigned and 5 - 24 would wrap around.
    // The result is -24 to 24.
    pad.tune = static_cast<float>(static_cast<int>(rng() % 49) - 24);
    pad.gain = -static_cast<float>(rng() % 30);
    pad.pan = static_cast<float>(static_cast<int>(rng() % 21) - 10) / 10;
    pad.reverse = rng() % 2;
    pad.gated = rng() % 2;
    return pad;
}

} // namespace

TEST(SampleStress, RenderWhileBanksSwapAndAssetsDie) {
    constexpr int iterations = 4000;
    EnginePtr engine = makeEngine(44100);
    OrvekEngine* e = engine.get();
    std::mt19937 rng(20240611);

    std::vector<OrvekSampleAsset*> assets;
    // Weak pointers watch every audio ever created without keeping it alive, so the end of the
    // test can tell whether each one was freed.
    std::vector<std::weak_ptr<const OrvekSampleAsset::PCM>> everyAudio;
    for (int i = 0; i < 6; ++i) {
        assets.push_back(randomAsset(rng));
        ASSERT_NE(assets.back(), nullptr);
        everyAudio.push_back(assets.back()->pcm);
    }
    std::vector<uint32_t> rows(32);
    for (uint32_t& word : rows) word = rng();
    orvek_sample_pattern(e, 0, rows.data());
    OrvekMix mix = orvek_workspace(e).mix;
    mix.voices[4 * 16 + 3] = -24; // keep the acid quiet; pads are what counts here
    orvek_set_mix(e, &mix);
    orvek_set_tempo(e, 240);
    orvek_set_playing(e, 1);

    std::atomic<bool> done{false};
    std::atomic<uint64_t> buffers{0};
    std::atomic<bool> finite{true};
    std::thread renderer([&] {
        std::vector<float> left(64), right(64);
        uint64_t n = 0;
        while (!done.load(std::memory_order_acquire)) {
            // Status 0x92 is a MIDI note-on and 0x82 a note-off, both on channel 3; 0xB2 is a
            // control change. They are passed on even buffers only.
            const OrvekMIDIEvent events[] = {
                {static_cast<uint32_t>(n % 64), 0x92, static_cast<uint8_t>(36 + n % 8), 100},
                {63, static_cast<uint8_t>(n % 3 == 0 ? 0x82 : 0xB2), static_cast<uint8_t>(n % 3 == 0 ? 36 + (n + 3) % 8 : 1), 0},
            };
            orvek_render(e, left.data(), right.data(), 64, events, n % 2 == 0 ? 2 : 0, 0, 120, 0);
            for (uint32_t j = 0; j < 64; ++j) {
                // The renderer just records the result; the main thread checks it after join, so
                // relaxed order is enough.
                if (!std::isfinite(left[j]) || !std::isfinite(right[j])) finite.store(false, std::memory_order_relaxed);
            }
            // Stored after rendering, so a changed count tells the main thread that a whole buffer
            // has been finished.
            buffers.store(++n, std::memory_order_release);
        }
    });

    int refused = 0;
    int expectedRefusals = 0;
    for (int i = 0; i < iterations; ++i) {
        if (i % 3 == 0) {
            // Keep the renderer in step so that most banks reach it.
            const uint64_t seen = buffers.load(std::memory_order_acquire);
            while (buffers.load(std::memory_order_acquire) == seen) std::this_thread::yield();
        }
        if (i % 50 == 0) {
            const size_t k = rng() % assets.size();
            // Banks set earlier may still use this asset's audio while the renderer plays it. The
            // slot is refilled at once, so later pads cannot pick the destroyed handle.
            orvek_sample_asset_destroy(assets[k]);
            assets[k] = randomAsset(rng);
            ASSERT_NE(assets[k], nullptr);
            everyAudio.push_back(assets[k]->pcm);
        }
        if (i % 11 == 0) {
            ASSERT_TRUE(orvek_sample_bank(e, nullptr));
        } else {
            OrvekSamplePad pads[8];
            for (OrvekSamplePad& pad : pads) pad = randomPad(rng, assets[rng() % assets.size()]);
            // A pad with an asset but token 0 makes the engine refuse the bank. An empty pad has
            // token 0 as well and is fine, hence the asset check.
            const bool broken = i % 97 == 0 && pads[3].asset != nullptr;
            if (broken) pads[3].token = 0;
            expectedRefusals += broken ? 1 : 0;
            refused += orvek_sample_bank(e, pads) ? 0 : 1;
        }
        for (uint32_t r = rng() % 4; r > 0; --r) orvek_sample_pad(e, rng() % 8, 1 + rng() % 7);
        if (i % 13 == 0) orvek_sample_stop(e);
        if (i % 200 == 0) {
            for (uint32_t& word : rows) word = rng();
            orvek_sample_pattern(e, 0, rows.data());
        }
        (void)orvek_sample_playing_pads(e);
    }
    // The join must come before the checks below, which read the live player and render from this
    // thread.
    done.store(true, std::memory_order_release);
    renderer.join();

    EXPECT_TRUE(finite.load());
    // The loop waits for a new buffer at i = 0, 3, ... 3999, which is 1334 times, just above 4000
    // / 3 = 1333.
    EXPECT_GT(buffers.load(), static_cast<uint64_t>(iterations / 3));
    EXPECT_EQ(refused, expectedRefusals);

    // Silence everything, then every bank but the empty current and pending ones must be gone.
    orvek_set_playing(e, 0);
    orvek_sample_stop(e);
    ASSERT_TRUE(orvek_sample_bank(e, nullptr));
    // At most 100 buffers, so a voice that does not end fails the next check instead of hanging
    // the test.
    for (int b = 0; b < 100 && e->livePlayer.activeVoiceCount() > 0; ++b) render(e, 64);
    EXPECT_EQ(e->livePlayer.activeVoiceCount(), 0u);
    render(e, 64);
    // The buffer before this lets the engine take up the first empty bank; this second one then
    // leaves both current and pending empty.
    ASSERT_TRUE(orvek_sample_bank(e, nullptr));
    {
        // The six assets in the list still exist here, so liveBytes of 0 shows that it does not
        // count audio no bank holds.
        std::lock_guard lock(e->mutex);
        EXPECT_EQ(e->liveBytes, 0u);
        EXPECT_EQ(e->liveBankCount, 2u);
    }
    for (OrvekSampleAsset* asset : assets) orvek_sample_asset_destroy(asset);
    // The engine is still alive, so each audio must have been released by banks and voices in
    // normal running, not by engine teardown.
    for (const auto& audio : everyAudio) EXPECT_TRUE(audio.expired());
}
