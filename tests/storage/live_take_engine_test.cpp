/*
 * Tests both directions between the engine and a live take: fromEngine() reads, filters and checks
 * a finished capture, and play() hands a take with its samples back to the engine. Capture tests
 * run an empty capture to its end and then write chosen events into the engine's buffer, so the
 * exact frames are known. Playback tests render the engine and measure how loud it is. Rendering
 * moves the engine on, so a test renders after ending a capture before it expects the finished
 * state.
 */
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "engine.h"
#include "storage/live_take.h"
#include "storage/native_sample.h"
#include "take_fixtures.h"

namespace {

using Kind = OrvekTakeNoteKind;
using Patches = std::unordered_map<std::uint32_t, OrvekFrozenSample>;
using Samples = std::unordered_map<OrvekSampleAssetRef, std::shared_ptr<OrvekNativeSample>>;

// The rate matches the one recorded() writes into the buffer and the one the pad sample uses.
EnginePtr preparedEngine() {
    EnginePtr engine(orvek_create());
    orvek_prepare(engine.get(), 48000);
    return engine;
}

// The output is thrown away; the call is made to move the engine on.
void renderFrames(OrvekEngine* engine, std::uint32_t frames) {
    std::vector<float> left(frames), right(frames);
    orvek_render(engine, left.data(), right.data(), frames, nullptr, 0, 0, 120, 0);
}

// For pads the parameters carry other things: gate is the token of the sample, and slide tells a
// gated start (1) from a one-shot (0), or a stop (1) from a release (0).
OrvekTakeNote engineNote(std::uint32_t frame, std::uint8_t kind, std::uint8_t note, std::uint8_t slide = 0,
                         std::uint32_t gate = 0, float velocity = 0.5f) {
    // Events that end a sound carry no velocity, whatever the caller passes.
    return {frame, gate, kind == ORVEK_TAKE_PAD_END || kind == ORVEK_TAKE_ACID_RELEASE ? 0 : velocity, kind, note,
            slide, 0};
}

// Finishes an empty capture, then fills the engine's take buffer as if the render thread had
// recorded these events over one second at 48000 Hz.
void recorded(OrvekEngine* engine, const std::vector<OrvekTakeNote>& notes,
              std::vector<OrvekTakeSettings> settings = {}) {
    // A failed assertion here returns from this helper only, not from the test that called it.
    ASSERT_TRUE(orvek_take_begin(engine));
    orvek_take_end(engine);
    renderFrames(engine, 64);
    ASSERT_EQ(orvek_take_state(engine), ORVEK_RECORD_FINISHED);
    // A capture has settings from its first frame on even when nothing changes, so an empty list
    // becomes one entry at frame 0.
    if (settings.empty()) {
        settings = {{orvekDefaultMix(), 120, 0, 0}};
    }
    OrvekTakeBuffer& buffer = *engine->takeBuffer;
    // The counts must match the lists copied below, since they tell a reader how much of each
    // array is valid.
    buffer.info = {48000, 48000, static_cast<std::uint32_t>(notes.size()), static_cast<std::uint32_t>(settings.size())};
    // Written straight into the buffer's arrays, so the lists must fit their capacity.
    std::copy(notes.begin(), notes.end(), buffer.notes);
    std::copy(settings.begin(), settings.end(), buffer.settings);
}

Patches patches(std::initializer_list<std::uint32_t> tokens) {
    Patches table;
    for (const std::uint32_t token : tokens) {
        // The remainder keeps the character within a to f, a valid hex digit: token 4 gives e,
        // token 7 gives b.
        table[token] = frozenSample(token, static_cast<char>('a' + token % 6));
    }
    return table;
}

// Goes through the reasons for no take in the order an engine meets them: nothing captured, still
// capturing, finished without notes.
TEST(OrvekLiveTakeCapture, NoTakeWithoutEvents) {
    EnginePtr engine = preparedEngine();
    EXPECT_FALSE(OrvekLiveTake::fromEngine(engine.get(), {})); // no take buffer yet
    ASSERT_TRUE(orvek_take_begin(engine.get()));
    for (int i = 0; i < 8; ++i) {
        renderFrames(engine.get(), 512);
    }
    EXPECT_FALSE(OrvekLiveTake::fromEngine(engine.get(), {})); // still recording
    orvek_take_end(engine.get());
    renderFrames(engine.get(), 512);
    // Shows that the refusal below comes from the missing notes and not from an empty buffer.
    ASSERT_EQ(orvek_take_info(engine.get()).settingsCount, 1u);
    EXPECT_FALSE(OrvekLiveTake::fromEngine(engine.get(), {})); // silence: settings but no notes
    EXPECT_FALSE(OrvekLiveTake::fromEngine(nullptr, {}));
}

TEST(OrvekLiveTakeCapture, CopiesHeaderNotesAndSettings) {
    EnginePtr engine = preparedEngine();
    OrvekMix loud = orvekDefaultMix();
    loud.macros[1] = 0.9f;
    loud.swing = 66;
    // No pad starts here, so the take needs no frozen samples and stays at version 1.
    recorded(engine.get(), {engineNote(0, ORVEK_TAKE_DRUM_HIT, 3), engineNote(10, ORVEK_TAKE_ACID_NOTE, 40, 1, 300)},
             {{orvekDefaultMix(), 120, 0, 0}, {loud, 133.5, 200, 2}});
    const std::optional<OrvekLiveTake> take = OrvekLiveTake::fromEngine(engine.get(), {});
    ASSERT_TRUE(take);
    EXPECT_EQ(take->name, "Orvek Take");
    EXPECT_EQ(take->version, 1);
    EXPECT_FALSE(take->frozenSamples);
    EXPECT_EQ(take->rate, 48000);
    EXPECT_EQ(take->frames, 48000u);
    ASSERT_EQ(take->notes.size(), 2u);
    EXPECT_EQ(take->notes[1].gate, 300u);
    EXPECT_EQ(take->notes[1].slide, 1);
    EXPECT_EQ(take->notes[1].velocity, 0.5f);
    ASSERT_EQ(take->settings.size(), 2u);
    EXPECT_EQ(take->settings[1].frame, 200u);
    EXPECT_EQ(take->settings[1].kit, 2u);
    EXPECT_EQ(take->settings[1].tempo, 133.5);
    // The take keeps the sound derived from the mix, so the changed macro and swing must both come
    // through.
    EXPECT_EQ(take->settings[1].sound, OrvekSound::fromMix(loud));
    // The same finished take captured again is a new take.
    EXPECT_NE(OrvekLiveTake::fromEngine(engine.get(), {})->id, take->id);
}

// A release is kept only while the latest start of the same pad is gated and not stopped. A stop
// is kept once after either kind of start, also after a release, and closes the pad. Whatever
// answers no start is dropped.
TEST(OrvekLiveTakeCapture, PadReleasesAndStopsNeedTheStartsTheyAnswer) {
    constexpr std::uint8_t start = ORVEK_TAKE_PAD_START, end = ORVEK_TAKE_PAD_END;
    const struct {
        const char* what;
        std::vector<OrvekTakeNote> pads;
        // The frames of the pad events that should remain; frames differ within a case, so they
        // identify the events.
        std::vector<std::uint32_t> keptFrames;
    } cases[] = {
        {"gated pad held before the capture, released in it", {engineNote(10, end, 0, 0)}, {}},
        {"stop without a start", {engineNote(10, end, 1, 1)}, {}},
        {"gated start, release, stop, second stop",
         {engineNote(10, start, 2, 1, 5), engineNote(20, end, 2, 0), engineNote(30, end, 2, 1),
          engineNote(40, end, 2, 1)},
         {10, 20, 30}},
        {"release of a one-shot start", {engineNote(10, start, 3, 0, 5), engineNote(20, end, 3, 0)}, {10}},
        {"stop of a one-shot start", {engineNote(10, start, 3, 0, 5), engineNote(20, end, 3, 1)}, {10, 20}},
        {"release after a stop", {engineNote(10, start, 4, 1, 5), engineNote(20, end, 4, 1), engineNote(30, end, 4, 0)},
         {10, 20}},
        {"gated start, one-shot restart, release",
         {engineNote(10, start, 5, 1, 5), engineNote(20, start, 5, 0, 5), engineNote(30, end, 5, 0)}, {10, 20}},
        {"pads pair apart",
         {engineNote(10, start, 6, 1, 5), engineNote(20, end, 7, 0), engineNote(30, end, 6, 0)}, {10, 30}},
    };
    for (const auto& c : cases) {
        EnginePtr engine = preparedEngine();
        // The drum hit keeps the take from being empty when all the pad events are dropped; the
        // loop below skips it by starting at 1.
        std::vector<OrvekTakeNote> notes = {engineNote(0, ORVEK_TAKE_DRUM_HIT, 0)};
        notes.insert(notes.end(), c.pads.begin(), c.pads.end());
        recorded(engine.get(), notes);
        // The starts above all use token 5, so this one patch is enough.
        const std::optional<OrvekLiveTake> take = OrvekLiveTake::fromEngine(engine.get(), patches({5}));
        ASSERT_TRUE(take) << c.what;
        std::vector<std::uint32_t> kept;
        for (std::size_t i = 1; i < take->notes.size(); ++i) {
            kept.push_back(take->notes[i].frame);
        }
        EXPECT_EQ(kept, c.keptFrames) << c.what;
    }
}

// Tokens start in the order 9, 4, 7, 9, 9 and come out as 4, 7, 9: sorted, each once, and without
// 11, which has a patch but no start.
TEST(OrvekLiveTakeCapture, FrozenSamplesOfTheStartedTokensInTokenOrder) {
    EnginePtr engine = preparedEngine();
    recorded(engine.get(), {engineNote(0, ORVEK_TAKE_PAD_START, 0, 0, 9), engineNote(1, ORVEK_TAKE_PAD_START, 1, 0, 4),
                            engineNote(2, ORVEK_TAKE_PAD_START, 2, 0, 7), engineNote(3, ORVEK_TAKE_PAD_START, 0, 0, 9),
                            engineNote(4, ORVEK_TAKE_PAD_START, 0, 0, 9)});
    const std::optional<OrvekLiveTake> take = OrvekLiveTake::fromEngine(engine.get(), patches({4, 7, 9, 11}));
    ASSERT_TRUE(take);
    // Carrying frozen samples is what raises the version from 1 to 2.
    EXPECT_EQ(take->version, 2);
    ASSERT_TRUE(take->frozenSamples);
    std::vector<std::uint32_t> tokens;
    for (const OrvekFrozenSample& frozen : *take->frozenSamples) {
        tokens.push_back(frozen.token);
    }
    EXPECT_EQ(tokens, (std::vector<std::uint32_t>{4, 7, 9}));
    EXPECT_EQ((*take->frozenSamples)[0], patches({4})[4]);

    // A token missing from the captured patches gives no take at all.
    EXPECT_FALSE(OrvekLiveTake::fromEngine(engine.get(), patches({4, 9})));
}

TEST(OrvekLiveTakeCapture, AnInvalidRecordingGivesNoTake) {
    EnginePtr engine = preparedEngine();
    // The stop answers no start, and an acid release makes no sound by itself, so nothing playable
    // remains.
    recorded(engine.get(), {engineNote(0, ORVEK_TAKE_ACID_RELEASE, 0), engineNote(5, ORVEK_TAKE_PAD_END, 1, 1)});
    EXPECT_FALSE(OrvekLiveTake::fromEngine(engine.get(), {})); // releases and stops alone
    // The drum hit alone would make a take; the tempo of 1000 is what rules it out.
    recorded(engine.get(), {engineNote(0, ORVEK_TAKE_DRUM_HIT, 0)}, {{orvekDefaultMix(), 1000, 0, 0}});
    EXPECT_FALSE(OrvekLiveTake::fromEngine(engine.get(), {}));
}

// A take of one pad start; its frozen sample's audio is a constant level.
struct PadFixture {
    // 4800 frames at 48000 Hz are a tenth of a second. This member must stay first, because the
    // two below read its reference when they are initialised.
    SampleFile file = sampleFile(48000, std::vector<float>(4800, 0.5f));
    OrvekLiveTake take = [this] {
        OrvekLiveTake t = padTake();
        (*t.frozenSamples)[0].setting.asset = file.reference;
        return t;
    }();
    // Built from the same level and reference as the file, so looking up the take's asset finds
    // matching audio.
    std::shared_ptr<OrvekNativeSample> native = std::make_shared<OrvekNativeSample>(
        OrvekSamplePCM{file.reference, std::vector<float>(4800, 0.5f), std::nullopt});
};

// Measures the left channel only, which is enough to tell sound from silence.
float loudestOver(OrvekEngine* engine, std::uint32_t frames) {
    std::vector<float> left(frames), right(frames);
    orvek_render(engine, left.data(), right.data(), frames, nullptr, 0, 0, 120, 0);
    float loudest = 0;
    for (const float sample : left) {
        loudest = std::max(loudest, std::abs(sample));
    }
    return loudest;
}

TEST(OrvekLiveTakePlayback, HandsTheTakeAndItsPadsToTheEngine) {
    PadFixture fixture;
    fixture.take.notes[0].velocity = 0; // only the pad sounds
    EnginePtr engine = preparedEngine();
    // The samples are keyed by reference, which is how the pad's asset is matched to its audio.
    ASSERT_TRUE(fixture.take.play(engine.get(), {{fixture.file.reference, fixture.native}}));
    EXPECT_TRUE(orvek_take_is_playing(engine.get()));
    ASSERT_EQ(engine->playbackPads.size(), 1u);
    EXPECT_EQ(engine->playbackPads[0].token, 7u);
    // Far below the sample's level of 0.5, so the check does not depend on the exact gain of the
    // mix.
    EXPECT_GT(loudestOver(engine.get(), 2048), 0.05f);
    EXPECT_FALSE(fixture.take.play(engine.get(), {})); // the engine refuses while a take plays
}

TEST(OrvekLiveTakePlayback, AMissingSamplePlaysASilentPad) {
    PadFixture fixture;
    fixture.take.notes[0].velocity = 0;
    EnginePtr engine = preparedEngine();
    // A missing sample does not stop the take: play() still succeeds and the pad is still listed
    // under its token, so the rest of a take would keep its timing.
    ASSERT_TRUE(fixture.take.play(engine.get(), {}));
    ASSERT_EQ(engine->playbackPads.size(), 1u);
    EXPECT_EQ(engine->playbackPads[0].token, 7u);
    // Allows for tiny residue in the output and stays far below the 0.05 that a sounding pad must
    // exceed.
    EXPECT_LT(loudestOver(engine.get(), 2048), 1e-4f);
}

TEST(OrvekLiveTakePlayback, AnInvalidTakeDoesNotPlay) {
    EnginePtr engine = preparedEngine();
    OrvekLiveTake take = simpleTake();
    // The only change to a take that otherwise plays, as the last check shows, so the version
    // alone causes the refusal.
    take.version = 2;
    EXPECT_FALSE(take.play(engine.get(), {}));
    EXPECT_FALSE(orvek_take_is_playing(engine.get()));
    EXPECT_FALSE(simpleTake().play(nullptr, {}));
    // Uses the same engine, so the refused take has not left it busy.
    EXPECT_TRUE(simpleTake().play(engine.get(), {}));
}

} // namespace
