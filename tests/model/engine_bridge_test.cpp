/*
 * Checks the path between OrvekDocument and a live engine: restoreEngine() sends a document in,
 * and fromWorkspace() builds one from the engine's snapshot. Sample rows travel one way, since the
 * snapshot does not return them, so the tests read them straight from the engine under its mutex.
 * Tests on a live engine often fill it with marker rows first, so that anything left behind or
 * wrongly overwritten shows up.
 */
#include "model/engine_bridge.h"

#include <cstring>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "engine.h"
#include "fixtures.h"
#include "model/document.h"

namespace {

struct EngineDeleter {
    void operator()(OrvekEngine* engine) const { orvek_destroy(engine); }
};

struct EngineBridgeTest : ::testing::Test {
    // Declared before `engine`, which is initialised from it. Members are initialised in order of
    // declaration, so swapping the two would read an unset owner.
    std::unique_ptr<OrvekEngine, EngineDeleter> owner{orvek_create()};
    OrvekEngine* engine = owner.get();

    std::vector<std::uint32_t> sampleRows(std::size_t slot) {
        // Held while the rows are copied out, so the returned vector is a consistent snapshot.
        // `slot` must be below 4.
        std::lock_guard lock(engine->mutex);
        return {std::begin(engine->sampleRows[slot]), std::end(engine->sampleRows[slot])};
    }

    void fillSampleRows() {
        for (std::uint32_t slot = 0; slot < 4; ++slot) {
            std::uint32_t rows[32];
            // Gives each slot its own nonzero values, from 0x11111111 for slot 0, row 0 to
            // 0x44444463 for slot 3, row 31, so stale or misplaced rows are easy to tell.
            for (std::uint32_t i = 0; i < 32; ++i) rows[i] = 0x11111111u * (slot + 1) + i;
            orvek_sample_pattern(engine, slot, rows);
        }
    }

    bool workspaceIs(const OrvekWorkspace& expected) {
        const OrvekWorkspace actual = orvek_workspace(engine);
        // Comparing bytes takes in the whole workspace without naming its fields.
        return std::memcmp(&actual, &expected, sizeof(OrvekWorkspace)) == 0;
    }
};

// Works on its own copy, so the caller's document keeps its sample data for the restore.
OrvekDocument withoutSampleData(OrvekDocument document) {
    for (OrvekGrid& grid : document.patterns) grid.sampleRows.reset();
    document.samplePads.reset();
    return document;
}

TEST_F(EngineBridgeTest, RestoredDocumentReadsBackWithoutItsSampleData) {
    fillSampleRows();
    const OrvekDocument document = fullDocument(); // sample rows in slot C and two pads
    document.restoreEngine(engine);
    EXPECT_EQ(OrvekDocument::fromWorkspace(orvek_workspace(engine)), withoutSampleData(document));

    const OrvekDocument plain = withoutSampleData(document);
    plain.restoreEngine(engine);
    EXPECT_EQ(OrvekDocument::fromWorkspace(orvek_workspace(engine)), plain);

    // The current page is derived by the engine from page 0 of the selected slot.
    const OrvekWorkspace workspace = orvek_workspace(engine);
    // The full document selects slot 3, and the first 17 of that pattern's 68 rows are its page 0.
    for (std::size_t lane = 0; lane < 17; ++lane) {
        EXPECT_EQ(workspace.current.rows[lane], document.patterns[3].rows[lane]);
    }
}

TEST_F(EngineBridgeTest, RestoreReplacesTheSampleRowsOfEverySlot) {
    fillSampleRows();
    OrvekDocument document;
    // Lanes from 17 up are stored in sampleRows, so these two calls give pattern 2 rows to send.
    // The other patterns have none, and restoring must send zeros for them or the filled rows
    // would stay.
    document.patterns[2].setLevel(17, 0, 1);
    document.patterns[2].setLevel(24, 63, 3);
    document.restoreEngine(engine);
    const std::vector<std::uint32_t> zeros(32, 0);
    EXPECT_EQ(sampleRows(0), zeros);
    EXPECT_EQ(sampleRows(1), zeros);
    EXPECT_EQ(sampleRows(2), *document.patterns[2].sampleRows);
    EXPECT_EQ(sampleRows(3), zeros);
}

TEST_F(EngineBridgeTest, AnInvalidDocumentMakesNoEngineCall) {
    fillSampleRows();
    const OrvekWorkspace before = orvek_workspace(engine);
    // The counter is compared as well as the contents, since a call that stored the same values
    // could leave the contents alike.
    const std::uint32_t sequence = engine->sequence.load();
    std::vector<std::vector<std::uint32_t>> rowsBefore;
    for (std::size_t slot = 0; slot < 4; ++slot) rowsBefore.push_back(sampleRows(slot));

    OrvekDocument document = fullDocument();
    // One value above the limit of 240 must stop the whole restore, including the parts that are
    // valid.
    document.tempo = 300;
    document.restoreEngine(engine);
    // This document is valid, so here it is the null engine that must end the call early.
    OrvekDocument{}.restoreEngine(nullptr);

    EXPECT_TRUE(workspaceIs(before));
    EXPECT_EQ(engine->sequence.load(), sequence);
    for (std::size_t slot = 0; slot < 4; ++slot) EXPECT_EQ(sampleRows(slot), rowsBefore[slot]) << slot;
}

TEST_F(EngineBridgeTest, TheEngineClampsWhatTheDocumentCarries) {
    OrvekDocument document;
    document.sound.voices[3] = 20;   // gain in dB
    document.sound.swing = 99;
    document.sound.muted = 0xFFFFFFFFu;
    // The document accepts these values, and the limits are applied by the engine: gain 20 becomes
    // 6, swing 99 becomes 75, and the mute mask keeps its low 17 bits.
    ASSERT_TRUE(document.isValid());
    document.restoreEngine(engine);
    const OrvekDocument read = OrvekDocument::fromWorkspace(orvek_workspace(engine));
    EXPECT_NE(read, document);
    EXPECT_EQ(read.sound.voices[3], 6.0f);
    EXPECT_EQ(read.sound.swing, 75u);
    EXPECT_EQ(read.sound.muted, 0x1FFFFu);
}

TEST(EngineBridge, SoundAndMixConvertBothWays) {
    for (const OrvekSound& sound : {OrvekSound::defaultSound(), fullDocument().sound}) {
        const OrvekMix mix = sound.mix();
        EXPECT_EQ(OrvekSound::fromMix(mix), sound);
        for (std::size_t i = 0; i < 68; ++i) EXPECT_EQ(mix.voices[i], sound.voices[i]);
    }
    OrvekSound loud;
    loud.voices[7] = 1000;
    loud.macros[0] = -5;
    loud.swing = 500;
    loud.muted = 0xFFFFFFFFu;
    // mix() passes values through unchanged, so clamping stays the engine's job alone.
    const OrvekMix unclamped = loud.mix();
    EXPECT_EQ(unclamped.voices[7], 1000.0f);
    EXPECT_EQ(unclamped.macros[0], -5.0f);
    EXPECT_EQ(unclamped.swing, 500u);
    EXPECT_EQ(unclamped.muted, 0xFFFFFFFFu);
}

TEST(EngineBridge, MixTakesOnlyWhatFitsAndZeroesTheRest) {
    OrvekSound sound;
    sound.voices = {1, 2};
    // Six macros are more than the mix takes. The surplus must be dropped rather than written past
    // the array, while the two voices leave 66 places to be zeroed.
    sound.macros = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    sound.effects = {};
    const OrvekMix mix = sound.mix();
    EXPECT_EQ(mix.voices[0], 1.0f);
    EXPECT_EQ(mix.voices[1], 2.0f);
    for (std::size_t i = 2; i < 68; ++i) EXPECT_EQ(mix.voices[i], 0.0f) << i;
    EXPECT_EQ(mix.macros[3], 0.4f);
    for (const float effect : mix.effects) EXPECT_EQ(effect, 0.0f);
}

TEST(EngineBridge, FromWorkspaceCopiesEveryField) {
    OrvekWorkspace workspace{};
    for (std::size_t slot = 0; slot < 4; ++slot) {
        // Every row gets its own value, up to 3067 for slot 3, row 67, so rows copied to the wrong
        // place fail the comparison.
        for (std::size_t i = 0; i < 68; ++i) workspace.patterns[slot].rows[i] = static_cast<std::uint32_t>(slot * 1000 + i);
        workspace.patterns[slot].length = 16u << slot; // 16, 32, 64, 128: copied as it stands
    }
    workspace.mix = OrvekSound::defaultSound().mix();
    workspace.mix.humanize = 40;
    workspace.current.kit = 1;
    workspace.current.tempo = 97;
    // Any nonzero value counts as true, not just 1; the end of the test covers 0.
    workspace.current.followsHost = 7;
    workspace.slot = 2;
    const OrvekDocument document = OrvekDocument::fromWorkspace(workspace);
    ASSERT_EQ(document.patterns.size(), 4u);
    for (std::size_t slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(document.patterns[slot].rows,
                  std::vector<std::uint32_t>(std::begin(workspace.patterns[slot].rows), std::end(workspace.patterns[slot].rows)));
        EXPECT_EQ(document.patterns[slot].length, std::int64_t{16} << slot);
        EXPECT_FALSE(document.patterns[slot].sampleRows);
    }
    EXPECT_EQ(document.sound.humanize, 40u);
    EXPECT_EQ(document.kit, 1);
    EXPECT_EQ(document.tempo, 97);
    EXPECT_TRUE(document.followsHost);
    EXPECT_EQ(document.slot, 2);
    EXPECT_FALSE(document.samplePads);
    workspace.current.followsHost = 0;
    EXPECT_FALSE(OrvekDocument::fromWorkspace(workspace).followsHost);
}

TEST_F(EngineBridgeTest, PushSampleRowsSendsThirtyTwoWords) {
    fillSampleRows();
    // Absent rows are sent as 32 zeros, which clears the slot instead of leaving it alone.
    pushSampleRows(engine, 1, std::nullopt);
    EXPECT_EQ(sampleRows(1), std::vector<std::uint32_t>(32, 0));

    std::vector<std::uint32_t> rows(32);
    for (std::uint32_t i = 0; i < 32; ++i) rows[i] = i * 3 + 1;
    pushSampleRows(engine, 3, rows);
    EXPECT_EQ(sampleRows(3), rows);

    pushSampleRows(engine, 0, std::vector<std::uint32_t>{5, 6}); // short: the rest is 0
    std::vector<std::uint32_t> padded(32, 0);
    padded[0] = 5;
    padded[1] = 6;
    EXPECT_EQ(sampleRows(0), padded);

    const std::vector<std::uint32_t> slotC = sampleRows(2);
    // -1 and 4 lie just outside slots 0 to 3. 4294967298 is 2^32 + 2, which would turn into slot 2
    // if it were cut to 32 bits before the range check, and that is why slot C is compared
    // afterwards.
    for (const std::int64_t slot : {std::int64_t{-1}, std::int64_t{4}, std::int64_t{4294967298}}) {
        pushSampleRows(engine, slot, rows);
    }
    pushSampleRows(nullptr, 0, rows);
    EXPECT_EQ(sampleRows(2), slotC);
    EXPECT_EQ(sampleRows(0), padded);
}

} // namespace
