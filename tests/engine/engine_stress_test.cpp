// The whole engine across threads, meant for the thread sanitizer: a render thread renders without
// pause while the calling thread drives every setter, preview, pad request, bank swap and take call.
// The calling thread only ever publishes workspaces that keep a few invariants (below), so a torn
// snapshot copy would show on the render thread as soon as it was accepted.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "engine.h"
#include "engine_fixture.h"

namespace {

constexpr uint32_t iterations = 6000;

// Invariants of every published workspace, spread over the whole snapshot:
//  - in each slot, the rows of tracks 0 to 7 on every page hold one value, the slot's own;
//  - every track's tune is the same whole number u (0 to 24), swing is 50 + u and humanize is 2u;
//  - the 32 sample-pad words of each slot are one value.
// The other rows, the tempo, the kit, the host flag, pans, levels, macros and effects change freely.
uint32_t tempoFor(uint32_t k) { return 40 + k % 200; }

OrvekMix mixFor(uint32_t u, uint32_t n) {
    OrvekMix mix = orvekDefaultMix();
    for (uint32_t t = 0; t < ORVEK_TRACKS; ++t) {
        mix.voices[4 * t + 0] = static_cast<float>(u);
        mix.voices[4 * t + 1] = static_cast<float>((n + t) % 9) / 4 - 1;
        mix.voices[4 * t + 3] = -static_cast<float>((n * 7 + t) % 25);
    }
    for (uint32_t m = 0; m < 4; ++m) mix.macros[m] = static_cast<float>((n + m) % 11) / 10;
    for (uint32_t f = 0; f < 3; ++f) mix.effects[f] = static_cast<float>((n + 2 * f) % 5) / 4;
    mix.muted = n % 7 == 0 ? 1u << (n % 17) : 0;
    mix.solo = n % 13 == 0 ? 1u << (n % 17) : 0;
    mix.swing = 50 + u;
    mix.humanize = 2 * u;
    return mix;
}

OrvekPattern patternFor(uint32_t k, uint32_t n) {
    OrvekPattern pattern{};
    for (uint32_t page = 0; page < ORVEK_PAGES; ++page)
        for (uint32_t t = 0; t < ORVEK_TRACKS; ++t) pattern.rows[page * ORVEK_TRACKS + t] = t < 8 ? k : n * 2654435761u + t;
    pattern.length = 16u << (n % 3);
    return pattern;
}

// Checks an accepted snapshot on the render thread; false when it mixes two publishes.
bool consistent(const OrvekRenderSnapshot& s) {
    const uint32_t k = s.pattern.rows[0];
    for (uint32_t page = 0; page < ORVEK_PAGES; ++page)
        for (uint32_t t = 0; t < 8; ++t)
            if (s.pattern.rows[page * ORVEK_TRACKS + t] != k) return false;
    for (uint32_t t = 0; t < ORVEK_TRACKS; ++t)
        if (s.state.rows[t] != s.pattern.rows[t]) return false;
    const float u = s.mix.voices[0];
    for (uint32_t t = 0; t < ORVEK_TRACKS; ++t)
        if (s.mix.voices[4 * t] != u) return false;
    if (s.mix.swing != 50 + static_cast<uint32_t>(u) || s.mix.humanize != 2 * static_cast<uint32_t>(u)) return false;
    for (uint32_t w : s.sampleRows)
        if (w != s.sampleRows[0]) return false;
    return true;
}

struct Assets {
    std::vector<OrvekSampleAsset*> assets;
    ~Assets() {
        for (OrvekSampleAsset* asset : assets) orvek_sample_asset_destroy(asset);
    }
};

TEST(EngineStress, EveryCallWhileRendering) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();

    // Short stereo and mono pads, some gated, some reversed.
    Assets pool;
    for (uint32_t a = 0; a < 4; ++a) {
        std::vector<float> left(2000 + 500 * a), right(left.size());
        for (size_t i = 0; i < left.size(); ++i) {
            left[i] = std::sin(0.01 * static_cast<double>(i * (a + 1))) * 0.5f;
            right[i] = -left[i];
        }
        pool.assets.push_back(orvek_sample_asset_create(left.data(), a % 2 == 0 ? right.data() : nullptr,
                                                        static_cast<uint32_t>(left.size()), 44100));
        ASSERT_NE(pool.assets.back(), nullptr);
    }
    // Pad p always has token 10 + p, so that a take recorded from any bank plays with any of them; a
    // bank leaves some pads empty, a take keeps them as silent pads.
    const auto padsFor = [&](uint32_t n, bool forTake) {
        std::vector<OrvekSamplePad> pads(ORVEK_PADS);
        for (uint32_t p = 0; p < ORVEK_PADS; ++p) {
            const bool empty = (n + p) % 3 == 0;
            if (empty && !forTake) continue;
            pads[p] = {empty ? nullptr : pool.assets[(n + p) % 4], 10 + p, 0, 0, static_cast<float>(p) - 3, -3, 0,
                       static_cast<uint8_t>(p % 3 == 0), static_cast<uint8_t>(p % 2)};
        }
        return pads;
    };

    // The first workspace already keeps the invariants.
    uint32_t k = 1, u = 0;
    OrvekWorkspace w = orvek_workspace(e);
    for (OrvekPattern& pattern : w.patterns) pattern = patternFor(k, 0);
    w.current.tempo = tempoFor(k);
    w.mix = mixFor(u, 0);
    orvek_restore_workspace(e, &w);
    uint32_t sampleRows[32];
    for (uint32_t slot = 0; slot < ORVEK_SLOTS; ++slot) {
        std::fill(std::begin(sampleRows), std::end(sampleRows), 0x5555u * (slot + 1));
        orvek_sample_pattern(e, slot, sampleRows);
    }

    std::atomic<bool> done{false};
    std::atomic<uint32_t> accepted{0}, torn{0}, buffers{0}, unbounded{0};
    std::thread renderer([&] {
        std::vector<float> left(1024), right(1024);
        std::vector<OrvekMIDIEvent> midi;
        double beat = 0;
        for (uint32_t b = 0; !done.load(std::memory_order_acquire); ++b) {
            const uint32_t frames = 1 + (b * 97) % 256;
            midi.clear();
            for (uint32_t f = 0; f < frames; f += 1 + (b + f) % 37) {
                static constexpr uint8_t statuses[] = {0x99, 0x92, 0x82, 0x91, 0x81, 0xB2, 0x90, 0x89};
                const uint8_t status = statuses[(b + f) % 8];
                const uint8_t note = status == 0xB2 ? 123 : static_cast<uint8_t>((status & 0xF) == 2 ? 36 + f % 8 : 30 + f % 60);
                midi.push_back({f, status, note, static_cast<uint8_t>(1 + (b * 31 + f) % 127)});
            }
            const int32_t transport = static_cast<int32_t>(b / 50 % 3);
            const double tempo = 60 + b % 140;
            const uint32_t before = e->lastSequence;
            orvek_render(e, left.data(), right.data(), frames, midi.data(), static_cast<uint32_t>(midi.size()), beat,
                         tempo, transport);
            beat += b % 97 == 0 ? 8.0 : frames / 48000.0 * tempo / 60;
            if (e->lastSequence != before && e->lastSequence != 0) {
                accepted.fetch_add(1, std::memory_order_relaxed);
                if (!consistent(e->snapshot)) torn.fetch_add(1, std::memory_order_relaxed);
            }
            for (uint32_t j = 0; j < frames; ++j)
                if (!(std::fabs(left[j]) <= 1 && std::fabs(right[j]) <= 1)) unbounded.fetch_add(1, std::memory_order_relaxed);
            buffers.fetch_add(1, std::memory_order_relaxed);
        }
    });

    std::vector<OrvekTakeNote> notes;
    std::vector<OrvekTakeSettings> settings;
    OrvekTakeInfo info{};
    std::vector<OrvekSamplePad> takePads = padsFor(0, true);
    // Takes go round: begin, record a while, end, read the finished take, play it with its pads (stopped
    // early every other time), and begin again once playback is idle. Each step moves on only when the
    // render thread has moved the state machine far enough.
    int takePhase = 0;
    uint32_t phaseSince = 0;
    uint32_t takesPlayed = 0;
    const auto takeStep = [&](uint32_t n) {
        switch (takePhase) {
        case 0:
            if (orvek_take_begin(e)) {
                takePhase = 1;
                phaseSince = n;
            }
            break;
        case 1:
            if (n - phaseSince >= 64) {
                orvek_take_end(e);
                takePhase = 2;
            }
            break;
        case 2: {
            const int32_t state = orvek_take_state(e);
            if (state != ORVEK_RECORD_FINISHED && state != ORVEK_RECORD_FULL) break;
            info = orvek_take_info(e);
            notes.assign(orvek_take_notes(e), orvek_take_notes(e) + info.noteCount);
            settings.assign(orvek_take_settings(e), orvek_take_settings(e) + info.settingsCount);
            takePads = padsFor(n, true);
            const bool playing = n % 5 == 0 ? orvek_take_play(e, notes.data(), settings.data(), info)
                                            : orvek_take_play_samples(e, notes.data(), settings.data(), takePads.data(),
                                                                      static_cast<uint32_t>(takePads.size()), info);
            takesPlayed += playing ? 1 : 0;
            takePhase = playing ? 3 : 0;
            phaseSince = n;
            break;
        }
        default:
            if (takesPlayed % 2 == 0 && n - phaseSince >= 32) orvek_take_stop_playback(e);
            if (!orvek_take_is_playing(e)) takePhase = 0;
            break;
        }
    };
    uint32_t slot = 0;
    uint32_t slotValue[ORVEK_SLOTS] = {k, k, k, k};
    float mins[64], maxs[64];
    for (uint32_t n = 1; n <= iterations; ++n) {
        // Every other call changes words all over the snapshot, so that a torn copy would show.
        if (n % 2 == 0) {
            const OrvekMix mix = mixFor(u = n / 2 % 25, n);
            orvek_set_mix(e, &mix);
        }
        switch (n % 16) {
        case 0: { // a whole new workspace
            k = n;
            u = n % 25;
            w = orvek_workspace(e);
            for (uint32_t s = 0; s < ORVEK_SLOTS; ++s) w.patterns[s] = patternFor(k, n + s);
            std::fill(std::begin(slotValue), std::end(slotValue), k);
            w.current.tempo = tempoFor(k);
            w.current.kit = n % 3;
            w.current.followsHost = n % 2;
            w.mix = mixFor(u, n);
            w.slot = slot = n % 4;
            orvek_restore_workspace(e, &w);
            break;
        }
        case 1: { // a slot of its own value; the tempo follows the selected slot
            const uint32_t target = (n / 16) % 4;
            slotValue[target] = n;
            const OrvekPattern pattern = patternFor(n, n);
            if (n % 3 == 0) {
                orvek_apply_pattern(e, target, &pattern, tempoFor(slotValue[slot]), static_cast<int32_t>(n % 4) - 1, -1);
            } else {
                orvek_set_slot(e, target, &pattern, tempoFor(slotValue[slot]));
            }
            break;
        }
        case 2:
            slot = n % 4;
            orvek_select_slot(e, slot);
            orvek_set_tempo(e, tempoFor(slotValue[slot]));
            break;
        case 3:
            orvek_set_page_track(e, n % 4, 8 + n % 9, n);
            orvek_set_track(e, 8 + (n + 1) % 9, ~n);
            break;
        case 4: {
            uint32_t rows[ORVEK_TRACKS];
            for (uint32_t t = 0; t < ORVEK_TRACKS; ++t) rows[t] = t < 8 ? slotValue[slot] : n + t;
            orvek_set_pattern(e, rows, tempoFor(slotValue[slot]));
            OrvekState state = orvek_state(e);
            state.kit = (n + 1) % 3;
            orvek_restore(e, &state);
            break;
        }
        case 5:
            u = n % 25;
            {
                const OrvekMix mix = mixFor(u, n);
                orvek_set_mix(e, &mix);
            }
            orvek_set_kit(e, n % 4);
            break;
        case 6:
            orvek_set_host_sync(e, static_cast<int32_t>(n % 2));
            orvek_set_playing(e, static_cast<int32_t>(n % 3 != 0));
            orvek_preview(e, n % 18);
            break;
        case 7:
            orvek_sample_pad(e, n % 9, 1 + n % 7);
            if (n % 5 == 0) orvek_sample_stop(e);
            break;
        case 8: { // bank swaps, sometimes to no pads at all
            const std::vector<OrvekSamplePad> pads = padsFor(n, false);
            orvek_sample_bank(e, n % 5 == 0 ? nullptr : pads.data());
            break;
        }
        case 9:
            std::fill(std::begin(sampleRows), std::end(sampleRows), n);
            orvek_sample_pattern(e, n % 5, sampleRows);
            break;
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
            takeStep(n);
            break;
        default: // queries
            orvek_playhead(e);
            orvek_output_peak(e);
            orvek_running_tempo(e);
            orvek_sample_playing_pads(e);
            orvek_workspace(e);
            if (n % 64 == 15) orvek_waveform(e, n % 17, mins, maxs, 64);
            break;
        }
    }
    done.store(true, std::memory_order_release);
    renderer.join();

    EXPECT_GT(buffers.load(), 0u);
    EXPECT_GT(accepted.load(), 0u);
    EXPECT_EQ(torn.load(), 0u) << "of " << accepted.load() << " accepted snapshots";
    EXPECT_EQ(unbounded.load(), 0u);
}

} // namespace
