// The factory kit tables and the queries that expose them.
#include <gtest/gtest.h>

#include <string>

#include "drum_voice.h"

// Kits 5 and -1 must answer with kit 0's names, so kit 5 track 0 reads Kick. Track 16 is Acid in
// both kits tried here. A track past that gives an empty string rather than a null pointer, which
// EXPECT_STREQ would report as a mismatch.
TEST(Kits, PadNames) {
    struct Case {
        int32_t kit;
        uint32_t track;
        const char* name;
    };
    const Case cases[] = {
        {0, 0, "Kick"},       {5, 0, "Kick"},          {-1, 3, "Closed Hat"}, {1, 0, "Deep Kick"},
        {1, 14, "Air Sweep"}, {2, 15, "Ratchet Fill"}, {2, 7, "Drum Barrel"}, {0, 16, "Acid"},
        {2, 16, "Acid"},      {0, 17, ""},             {1, 0xFFFFFFFFu, ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(orvek_pad_name(c.kit, c.track), c.name) << c.kit << "/" << c.track;
}

// Bit n stands for layer n being in use: kit 0 track 2 reads 3, and TableCells shows its layer 2
// with type 0. Track 16 has a name but no pad layers, so it reads 0.
TEST(Kits, PadLayerBits) {
    struct Case {
        int32_t kit;
        uint32_t track;
        int32_t bits;
    };
    const Case cases[] = {{0, 2, 3}, {0, 0, 7}, {0, 3, 3}, {1, 9, 3}, {1, 2, 7},
                          {7, 2, 3}, {2, 3, 3}, {0, 16, 0}, {0, 17, 0}};
    for (const Case& c : cases) EXPECT_EQ(orvek_pad_layers(c.kit, c.track), c.bits) << c.kit << "/" << c.track;
}

// The comparisons are between addresses, not contents, so an unknown kit has to return kit 0's own
// entry; an equal copy would fail.
TEST(Kits, OtherKitValuesSelectKitZero) {
    for (uint32_t kit : {3u, 0xFFFFFFFFu})
        for (uint32_t track = 0; track < 16; ++track) EXPECT_EQ(orvek::padPatch(kit, track), orvek::padPatch(0, track));
    EXPECT_NE(orvek::padPatch(1, 0), orvek::padPatch(0, 0));
    EXPECT_NE(orvek::padPatch(2, 0), orvek::padPatch(1, 0));
}

TEST(Kits, TableCells) {
    struct Case {
        uint32_t kit, track, layer;
        // Cells are filled by position, so reordering the members of OrvekPadLayer would move
        // these values to other fields.
        OrvekPadLayer cell;
    };
    const Case cases[] = {
        {0, 0, 1, {1, 53, 0, 86, 0.21f, 0.78f, 0.0006f}},
        {0, 2, 0, {5, 850, 4400, 0.011f, 0.018f, 0.68f, 0.0006f}},
        {0, 14, 1, {2, 570, 1.32f, 0.72f, 0.12f, 0.24f, 0.0006f}},
        {0, 13, 0, {3, 540, 1.48f, 0, 0.025f, 0.2f, 0.0006f}},
        {0, 2, 2, {0, 0, 0, 0, 0, 0, 0}},
        {1, 5, 1, {1, 33, 0, 75, 0.46f, 0.71f, 0.003f}},
        {1, 14, 0, {4, 3700, 9950, 0, 0.052f, 0.22f, 0.023f}},
        {1, 14, 2, {3, 719, 2.64f, 0, 0.25f, 0.09f, 0.039f}},
        {1, 11, 2, {4, 4300, 10100, 0, 0.57f, 0.27f, 0.011f}},
        {2, 11, 2, {4, 2100, 9200, 0, 0.53f, 0.26f, 0.014f}},
        {2, 15, 0, {5, 970, 8900, 0.036f, 0.1f, 0.73f, 0.0006f}},
        {2, 1, 1, {2, 167, 3.21f, 2.5f, 0.115f, 0.45f, 0.0006f}},
    };
    for (const Case& c : cases) {
        const OrvekPadLayer& got = orvek::padPatch(c.kit, c.track)->layers[c.layer];
        SCOPED_TRACE(std::to_string(c.kit) + "/" + std::to_string(c.track) + "/" + std::to_string(c.layer));
        EXPECT_EQ(got.type, c.cell.type);
        EXPECT_EQ(got.frequency, c.cell.frequency);
        EXPECT_EQ(got.ratio, c.cell.ratio);
        EXPECT_EQ(got.amount, c.cell.amount);
        EXPECT_EQ(got.decay, c.cell.decay);
        EXPECT_EQ(got.level, c.cell.level);
        EXPECT_EQ(got.attack, c.cell.attack);
    }
    EXPECT_EQ(orvek::padPatch(0, 11)->pan, 0.33f);
    EXPECT_EQ(orvek::padPatch(1, 14)->pan, -0.37f);
    EXPECT_EQ(orvek::padPatch(2, 10)->pan, -0.35f);
}

TEST(Kits, EveryPlayingLayerHasAPositiveDecayLevelAndAttack) {
    int nonDefaultAttacks = 0;
    for (uint32_t kit = 0; kit < 3; ++kit)
        for (uint32_t track = 0; track < 16; ++track) {
            const OrvekPadPatch& patch = *orvek::padPatch(kit, track);
            EXPECT_NE(std::string(patch.name), "");
            EXPECT_GE(patch.pan, -1.0f);
            EXPECT_LE(patch.pan, 1.0f);
            // Layer 0 has to be in use; the later layers may be empty.
            EXPECT_NE(patch.layers[0].type, 0);
            for (const OrvekPadLayer& layer : patch.layers) {
                // An empty layer holds zeros, which would fail the checks below.
                if (layer.type == 0) continue;
                EXPECT_LE(layer.type, 5);
                EXPECT_GT(layer.decay, 0.0f);
                EXPECT_GT(layer.level, 0.0f);
                EXPECT_GT(layer.attack, 0.0f);
                // For types 4 and 5, frequency and ratio form an ascending pair, such as 850 and
                // 4400 in kit 0 track 2 layer 0.
                if (layer.type >= 4) {
                    EXPECT_LT(layer.frequency, layer.ratio);
                }
                if (layer.type == 5) {
                    EXPECT_GT(layer.amount, 0.0f);
                }
                // Adds 1 for a layer whose attack differs from 0.0006, so changing a cell to or
                // from that value also changes the total expected below.
                nonDefaultAttacks += layer.attack != 0.0006f;
            }
        }
    EXPECT_EQ(nonDefaultAttacks, 11); // the cells that name their own attack
}
