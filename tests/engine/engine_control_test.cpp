/*
 * Checks the control side of the engine: setters sanitize their input, store it in the workspace
 * and publish it by advancing a sequence counter, and the render side copies it into its snapshot.
 * The setter tests read the result back through orvek_workspace or orvek_state. The snapshot tests
 * call readSnapshot directly or render while a second thread publishes. A copy is accepted if the
 * counter is even and differs from the last one read; orvek_prepare clears that memory along with
 * the playing state.
 */
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "engine.h"
#include "engine/engine_fixture.h"

namespace {

TEST(EngineCreation, FreshEngineHoldsFirstStrikeAndTheDefaultMix) {
    EnginePtr engine(orvek_create());
    ASSERT_TRUE(engine);
    const OrvekWorkspace w = orvek_workspace(engine.get());
    const OrvekFactoryGroove* groove = orvek_factory_groove(0, 0);
    ASSERT_NE(groove, nullptr);
    for (int t = 0; t < 17; ++t) {
        EXPECT_EQ(w.patterns[0].rows[t], groove->state.rows[t]) << t;
        // current.rows mirrors the first 17 rows of the selected slot, so both must hold the
        // groove after creation.
        EXPECT_EQ(w.current.rows[t], groove->state.rows[t]) << t;
    }
    // A pattern has 68 rows, four pages of 17 tracks; the groove fills the first page, and rows 17
    // to 67 start out empty.
    for (int i = 17; i < 68; ++i) EXPECT_EQ(w.patterns[0].rows[i], 0u);
    for (int s = 1; s < 4; ++s)
        for (uint32_t r : w.patterns[s].rows) EXPECT_EQ(r, 0u);
    for (const OrvekPattern& p : w.patterns) EXPECT_EQ(p.length, 16u);
    EXPECT_EQ(w.current.kit, 0u);
    EXPECT_EQ(w.current.tempo, 124u);
    EXPECT_EQ(w.current.followsHost, 0u);
    EXPECT_EQ(w.slot, 0u);
    for (int t = 0; t < 17; ++t) {
        EXPECT_EQ(w.mix.voices[4 * t], 0.0f);
        EXPECT_EQ(w.mix.voices[4 * t + 1], 0.0f);
        EXPECT_EQ(w.mix.voices[4 * t + 2], 1.0f);
        EXPECT_EQ(w.mix.voices[4 * t + 3], 0.0f);
    }
    EXPECT_EQ(w.mix.macros[0], 0.5f);
    EXPECT_EQ(w.mix.macros[1], 0.5f);
    EXPECT_EQ(w.mix.macros[2], 0.0f);
    EXPECT_EQ(w.mix.macros[3], 0.5f);
    EXPECT_EQ(w.mix.swing, 50u);
    EXPECT_EQ(w.mix.humanize, 0u);
    EXPECT_EQ(orvek_playhead(engine.get()), -1);
    EXPECT_EQ(orvek_running_tempo(engine.get()), 0);
    EXPECT_EQ(orvek_output_peak(engine.get()), 0.0f);
    // Destroying a null engine has to be harmless; the test passes by getting past this call.
    orvek_destroy(nullptr);
}

TEST(EngineSetters, TempoClampsUnsigned) {
    EnginePtr engine = makeEngine();
    // Tempo is held to 40 to 240. Read as a signed number, 4000000000 would be negative and end up
    // at 40, so the expected 240 shows that the comparison is unsigned.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 40}, {40, 40}, {41, 41}, {239, 239}, {240, 240}, {4000000000u, 240}};
    for (auto [given, stored] : cases) {
        orvek_set_tempo(engine.get(), given);
        EXPECT_EQ(orvek_state(engine.get()).tempo, stored) << given;
    }
}

TEST(EngineSetters, ApplyPatternRules) {
    EnginePtr engine = makeEngine();
    OrvekPattern pattern{};
    for (uint32_t i = 0; i < 68; ++i) pattern.rows[i] = i + 1;
    pattern.length = 48;
    // A kit or swing of -1 leaves the current one as it is. The tempo is applied even though slot
    // 2 is not the selected one, and the length of 48, which is not an accepted value, becomes 16.
    orvek_apply_pattern(engine.get(), 2, &pattern, 500, -1, -1);
    OrvekWorkspace w = orvek_workspace(engine.get());
    EXPECT_EQ(w.patterns[2].length, 16u);
    EXPECT_EQ(w.patterns[2].rows[67], 68u);
    EXPECT_EQ(w.current.tempo, 240u);
    EXPECT_EQ(w.current.kit, 0u);
    EXPECT_EQ(w.mix.swing, 50u);
    EXPECT_EQ(w.slot, 0u) << "applying to another slot does not select it";

    const std::pair<int32_t, uint32_t> swings[] = {{10, 50}, {50, 50}, {62, 62}, {90, 75}};
    for (auto [given, stored] : swings) {
        pattern.length = 64;
        orvek_apply_pattern(engine.get(), 1, &pattern, 100, 2, given);
        w = orvek_workspace(engine.get());
        EXPECT_EQ(w.mix.swing, stored) << given;
        EXPECT_EQ(w.current.kit, 2u);
        EXPECT_EQ(w.patterns[1].length, 64u);
    }
    // An out-of-range kit is ignored here, whereas orvek_set_kit clamps it: there 9 becomes 2.
    orvek_apply_pattern(engine.get(), 1, &pattern, 100, 3, -1);
    EXPECT_EQ(orvek_state(engine.get()).kit, 2u) << "kit 3 is not applied";
    const OrvekWorkspace before = orvek_workspace(engine.get());
    // The tempo, kit and swing passed here are all valid and differ from the stored ones, so
    // comparing the whole workspace shows that a bad slot cancels the entire call and not just the
    // pattern.
    orvek_apply_pattern(engine.get(), 4, &pattern, 60, 0, 60);
    const OrvekWorkspace after = orvek_workspace(engine.get());
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "slot 4 is ignored";
}

// Finite and infinite values are clamped to the range of their field, while NaN, which has no
// nearest limit, becomes the field's default: 1 for voices[2], 0 for macros[2].
TEST(EngineSetters, MixIsSanitized) {
    EnginePtr engine = makeEngine();
    OrvekMix mix = orvek_workspace(engine.get()).mix;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    mix.macros[0] = 0.2f;
    mix.macros[2] = nan;
    mix.macros[3] = 7;
    mix.voices[0] = 30;
    mix.voices[1] = -inf;
    mix.voices[2] = nan;
    mix.voices[3] = 9;
    mix.voices[4 * 16 + 2] = 0.1f;
    mix.voices[4 * 16 + 3] = -100;
    mix.effects[0] = -0.5f;
    mix.effects[1] = nan;
    mix.effects[2] = 3;
    mix.muted = 0xFFFFFFFF;
    // Bits 0 to 16 stand for the 17 tracks and the rest are cleared: 0xFFFE0001 & 0x1FFFF leaves
    // 1.
    mix.solo = 0xFFFE0001;
    mix.swing = 80;
    mix.humanize = 101;
    orvek_set_mix(engine.get(), &mix);
    const OrvekMix stored = orvek_workspace(engine.get()).mix;
    EXPECT_EQ(stored.macros[0], 0.2f);
    EXPECT_EQ(stored.macros[2], 0.0f);
    EXPECT_EQ(stored.macros[3], 1.0f);
    EXPECT_EQ(stored.voices[0], 24.0f);
    EXPECT_EQ(stored.voices[1], 0.0f);
    EXPECT_EQ(stored.voices[2], 1.0f);
    EXPECT_EQ(stored.voices[3], 6.0f);
    EXPECT_EQ(stored.voices[4 * 16 + 2], 0.25f);
    EXPECT_EQ(stored.voices[4 * 16 + 3], -24.0f);
    EXPECT_EQ(stored.effects[0], 0.0f);
    EXPECT_EQ(stored.effects[1], 0.0f);
    EXPECT_EQ(stored.effects[2], 1.0f);
    EXPECT_EQ(stored.muted, 0x1FFFFu);
    EXPECT_EQ(stored.solo, 1u);
    EXPECT_EQ(stored.swing, 75u);
    EXPECT_EQ(stored.humanize, 100u);

    OrvekMix nanMacros = stored;
    for (float& m : nanMacros.macros) m = nan;
    nanMacros.swing = 3;
    // Called directly on a local mix, which it changes in place. This shows the default of each
    // macro, 0.5 apart from macros[2], without going through an engine.
    orvekSanitizeMix(nanMacros);
    EXPECT_EQ(nanMacros.macros[0], 0.5f);
    EXPECT_EQ(nanMacros.macros[1], 0.5f);
    EXPECT_EQ(nanMacros.macros[2], 0.0f);
    EXPECT_EQ(nanMacros.macros[3], 0.5f);
    EXPECT_EQ(nanMacros.swing, 50u);
}

TEST(EngineSetters, RestoreWorkspaceClampsAndRederivesRows) {
    EnginePtr engine = makeEngine();
    OrvekWorkspace w{};
    // Each row gets a value that names its slot and index, so a row copied from the wrong place
    // can be recognised.
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < 68; ++i) w.patterns[s].rows[i] = static_cast<uint32_t>(s * 100 + i);
    w.patterns[0].length = 32;
    w.patterns[1].length = 64;
    w.patterns[2].length = 7;
    w.slot = 9;
    w.current.kit = 7;
    w.current.tempo = 10;
    w.current.followsHost = 5;
    w.mix = orvekDefaultMix();
    w.mix.macros[1] = std::numeric_limits<float>::quiet_NaN();
    orvek_restore_workspace(engine.get(), &w);
    const OrvekWorkspace stored = orvek_workspace(engine.get());
    EXPECT_EQ(stored.slot, 3u);
    EXPECT_EQ(stored.current.kit, 2u);
    EXPECT_EQ(stored.current.tempo, 40u);
    EXPECT_EQ(stored.current.followsHost, 1u);
    EXPECT_EQ(stored.patterns[0].length, 32u);
    EXPECT_EQ(stored.patterns[1].length, 64u);
    EXPECT_EQ(stored.patterns[2].length, 16u);
    EXPECT_EQ(stored.patterns[3].length, 16u);
    EXPECT_EQ(stored.mix.macros[1], 0.5f);
    // The rows passed in w.current were all zero. The stored ones come from slot 3, which the
    // out-of-range slot 9 was clamped to, so the current rows cannot disagree with the selected
    // pattern.
    for (int t = 0; t < 17; ++t) EXPECT_EQ(stored.current.rows[t], stored.patterns[3].rows[t]);

    OrvekState state{};
    for (int t = 0; t < 17; ++t) state.rows[t] = 1000u + t;
    state.kit = 1;
    state.tempo = 300;
    // An OrvekState carries 17 rows, so restoring one replaces just the first page of the selected
    // slot, still slot 3. Row 17 keeps 3 * 100 + 17 = 317.
    orvek_restore(engine.get(), &state);
    const OrvekWorkspace restored = orvek_workspace(engine.get());
    EXPECT_EQ(restored.patterns[3].rows[0], 1000u);
    EXPECT_EQ(restored.patterns[3].rows[17], 317u) << "other pages untouched";
    EXPECT_EQ(restored.current.tempo, 240u);
    EXPECT_EQ(restored.current.kit, 1u);
    EXPECT_EQ(restored.current.followsHost, 0u);
    EXPECT_EQ(restored.patterns[3].length, 16u);
}

TEST(EngineSetters, PageTrackAndSlotSelection) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    const uint32_t sequenceBefore = e->sequence.load();
    // Each of these four calls has one argument just past its range: page 4, track 17, slot 4 and
    // preview track 17. They are dropped, not clamped, so the sequence counter stays where it was.
    orvek_set_page_track(e, 4, 0, 5);
    orvek_set_page_track(e, 0, 17, 5);
    orvek_select_slot(e, 4);
    orvek_preview(e, 17);
    EXPECT_EQ(e->sequence.load(), sequenceBefore) << "ignored calls publish nothing";
    EXPECT_EQ(e->previewMask.load(), 0u);

    orvek_select_slot(e, 1);
    // Page 3, track 16 is row 3 * 17 + 16 = 67, the last one of the pattern.
    orvek_set_page_track(e, 3, 16, 0xABCD);
    orvek_set_track(e, 2, 0x55);
    const uint32_t rows[17] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    OrvekWorkspace w = orvek_workspace(e);
    EXPECT_EQ(w.patterns[1].rows[3 * 17 + 16], 0xABCDu);
    EXPECT_EQ(w.patterns[1].rows[2], 0x55u);
    EXPECT_EQ(w.current.rows[2], 0x55u);
    // Replaces the first page of the selected slot and sets the tempo, with 1 clamped to 40. The
    // row written on page 3 must survive it.
    orvek_set_pattern(e, rows, 1);
    w = orvek_workspace(e);
    EXPECT_EQ(w.patterns[1].rows[16], 7u);
    EXPECT_EQ(w.patterns[1].rows[3 * 17 + 16], 0xABCDu);
    EXPECT_EQ(w.current.tempo, 40u);
    orvek_set_kit(e, 9);
    EXPECT_EQ(orvek_state(e).kit, 2u);
    orvek_set_host_sync(e, -3);
    EXPECT_EQ(orvek_state(e).followsHost, 1u);
    orvek_set_host_sync(e, 0);
    EXPECT_EQ(orvek_state(e).followsHost, 0u);
    orvek_preview(e, 16);
    orvek_preview(e, 3);
    // Previews requested before a render add up as bits, so the second call does not replace the
    // first.
    EXPECT_EQ(e->previewMask.load(), (1u << 16) | (1u << 3));
}

TEST(RenderSnapshot, PublishAndReadProtocol) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    orvek_set_tempo(e, 99);
    // Publishing moves the counter from even to odd and back to even, so it is even whenever no
    // publish is running.
    const uint32_t published = e->sequence.load();
    EXPECT_EQ(published % 2, 0u);
    EXPECT_NE(e->snapshot.state.tempo, 99u) << "the render thread copies only at a buffer start";

    // An odd counter means a publish is in progress: nothing is accepted.
    e->sequence.fetch_add(1);
    e->readSnapshot();
    EXPECT_NE(e->snapshot.state.tempo, 99u);
    e->sequence.fetch_sub(1);
    e->readSnapshot();
    EXPECT_EQ(e->snapshot.state.tempo, 99u);
    EXPECT_EQ(e->lastSequence, published);

    // An unchanged counter is not copied again; resetting the last value forces a copy.
    e->snapshot.state.tempo = 1;
    e->readSnapshot();
    EXPECT_EQ(e->snapshot.state.tempo, 1u);
    e->lastSequence = 0;
    e->readSnapshot();
    EXPECT_EQ(e->snapshot.state.tempo, 99u);
}

// A writer publishes workspaces whose 68 rows all hold the same value; the reader must only ever
// accept a snapshot whose rows agree.
TEST(RenderSnapshot, ConcurrentPublishIsNeverSeenTorn) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    OrvekWorkspace uniform = orvek_workspace(e);
    for (uint32_t& r : uniform.patterns[0].rows) r = 0;
    uniform.current.tempo = 40;
    orvek_restore_workspace(e, &uniform);
    float left[16], right[16];
    // Takes the uniform workspace into the snapshot before the writer starts, so the factory
    // groove, whose rows differ, is not what the loop first accepts.
    orvek_render(e, left, right, 16, nullptr, 0, 0, 120, 0);
    std::atomic<bool> done{false};
    std::atomic<uint32_t> accepted{0};
    std::thread writer([&] {
        OrvekWorkspace w = uniform;
        // Publishes until the reader has accepted enough copies, within a bounded count.
        for (uint32_t k = 1; k <= 2000000 && accepted.load() < 500; ++k) {
            for (uint32_t& r : w.patterns[0].rows) r = k;
            // The tempo is derived from k and stays within 40 to 239, so clamping does not change
            // it. For k = 250 it is 40 + 50 = 90, which lets the reader tell whether tempo and
            // rows come from the same publish.
            w.current.tempo = 40 + k % 200;
            orvek_restore_workspace(e, &w);
        }
        done = true;
    });
    while (!done.load()) {
        const uint32_t before = e->lastSequence;
        orvek_render(e, left, right, 16, nullptr, 0, 0, 120, 0);
        // An unchanged lastSequence means this render accepted no copy, either because nothing new
        // was published or because a publish was under way. The old snapshot has been checked
        // already.
        if (e->lastSequence == before) continue;
        accepted.fetch_add(1);
        for (uint32_t r : e->snapshot.pattern.rows) ASSERT_EQ(r, e->snapshot.pattern.rows[0]);
        // Rows can agree among themselves and still belong to another publish than the state, so
        // the current rows and the tempo are checked against the pattern too.
        ASSERT_EQ(e->snapshot.state.rows[0], e->snapshot.pattern.rows[0]);
        ASSERT_EQ(e->snapshot.state.tempo, 40 + e->snapshot.pattern.rows[0] % 200);
    }
    writer.join();
    // Without one accepted copy the checks in the loop would not have run, and the test would pass
    // without proving anything.
    EXPECT_GT(accepted.load(), 0u);
}

TEST(EnginePrepare, RateRulesAndResets) {
    EnginePtr engine = makeEngine();
    OrvekEngine* e = engine.get();
    // Rates from 8000 to 384000 are taken as they are, both ends included. Anything else, NaN and
    // infinity among them, falls back to 48000 and is not moved to the nearest limit.
    const double cases[][2] = {{std::nan(""), 48000}, {4000, 48000}, {500000, 48000}, {8000, 8000},
                               {384000, 384000}, {44100, 44100}, {std::numeric_limits<double>::infinity(), 48000}};
    for (const auto& c : cases) {
        orvek_prepare(e, c[0]);
        EXPECT_EQ(e->sampleRate, c[1]) << c[0];
    }
    orvek_set_playing(e, 1);
    // Rendering while playing gives the playhead and the peak values that differ from their idle
    // ones, so the checks after the next prepare show a real reset.
    render(e, 4000);
    EXPECT_NE(orvek_playhead(e), -1);
    EXPECT_GT(orvek_output_peak(e), 0.0f);
    orvek_prepare(e, 48000);
    EXPECT_EQ(orvek_playhead(e), -1);
    EXPECT_EQ(orvek_output_peak(e), 0.0f);
    // A zero here forces the next buffer to copy the workspace again, even if nothing has been
    // published since.
    EXPECT_EQ(e->lastSequence, 0u);
    for (const OrvekDrumVoice& v : e->drumVoices) EXPECT_EQ(v.track, -1);
    EXPECT_EQ(orvek_state(e).tempo, 124u) << "the workspace survives preparation";
}

} // namespace
