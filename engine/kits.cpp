// The three factory kits: one pad patch per drum track.
#include "drum_voice.h"

namespace {

// Cells that give only five values get this attack, which is the case for every layer of kit0. A
// change here reaches all of those at once, along with each cell of the other two kits that has no
// sixth value.
constexpr float defaultAttack = 0.0006f;

// Layer cells read: frequency, ratio, amount, decay, level[, attack].
constexpr OrvekPadLayer layer(int32_t type, float frequency, float ratio, float amount, float decay, float level,
                              float attack) {
    // The braces fill the struct by position, so this order has to follow the order of its
    // members. The six values after type are all floats: two swapped ones would still compile and
    // only change the sound.
    return {type, frequency, ratio, amount, decay, level, attack};
}
// The leading 1 marks the kind of layer; the builders below go on to 5, which leaves 0 for an
// empty slot. The ratio is 0 in each sine cell of the three tables, while the amount goes up to
// 310.
constexpr OrvekPadLayer sine(float f, float r, float a, float d, float l, float attack = defaultAttack) {
    return layer(1, f, r, a, d, l, attack);
}
// Ratio and amount are both non-zero in each fm cell, such as 1.32 and 0.72 in the Texture pad of
// kit0.
constexpr OrvekPadLayer fm(float f, float r, float a, float d, float l, float attack = defaultAttack) {
    return layer(2, f, r, a, d, l, attack);
}
// Ring cells set a ratio, such as 1.44 in both hats of kit0, and keep the amount at 0.
constexpr OrvekPadLayer ring(float f, float r, float a, float d, float l, float attack = defaultAttack) {
    return layer(3, f, r, a, d, l, attack);
}
// The ratio slot holds no small factor here: it is above the frequency in each noise cell, 6300
// against 1700 in the first layer of Kick. A ratio copied over from a ring or fm cell would be far
// out of scale.
constexpr OrvekPadLayer noise(float f, float r, float a, float d, float l, float attack = defaultAttack) {
    return layer(4, f, r, a, d, l, attack);
}
// The first two values follow the pattern of the noise cells, but the amount is in use too, from
// 0.006 to 0.036 across the tables.
constexpr OrvekPadLayer clap(float f, float r, float a, float d, float l, float attack = defaultAttack) {
    return layer(5, f, r, a, d, l, attack);
}
// Fills the third slot of pads with two layers, so that each row still spells out three. In these
// tables it stands only in that last slot.
constexpr OrvekPadLayer none{};

// The row index is the track number, so moving a row moves its sound to another track. The 16 here
// and the limit in padPatch belong together: an extra row fails to compile, while a missing one
// would leave an empty patch at the end. In Kick the third layer sits an octave above the second,
// 106 against 53, so retuning one means retuning both.
constexpr OrvekPadPatch kit0[16] = {
    {"Kick", 0, {noise(1700, 6300, 0, 0.005f, 0.1f), sine(53, 0, 86, 0.21f, 0.78f), sine(106, 0, 0, 0.052f, 0.07f)}},
    {"Snare", 0.07f, {noise(2200, 8900, 0, 0.013f, 0.39f), sine(179, 0, 42, 0.048f, 0.43f), noise(800, 5800, 0, 0.075f, 0.25f)}},
    {"Clap", -0.17f, {clap(850, 4400, 0.011f, 0.018f, 0.68f), noise(700, 3200, 0, 0.073f, 0.28f), none}},
    {"Closed Hat", 0.24f, {noise(4200, 11500, 0, 0.014f, 0.32f), ring(3191, 1.44f, 0, 0.031f, 0.21f), none}},
    {"Open Hat", -0.26f, {noise(4100, 11500, 0, 0.017f, 0.24f), ring(3191, 1.44f, 0, 0.105f, 0.23f), noise(4800, 10400, 0, 0.13f, 0.18f)}},
    {"Sub Drop", 0, {sine(105, 0, 32, 0.024f, 0.11f), sine(37, 0, 32, 0.34f, 0.73f), none}},
    {"Rim", 0.1f, {noise(1550, 8400, 0, 0.006f, 0.24f), ring(380, 2.71f, 0, 0.04f, 0.43f), none}},
    {"Low Tom", -0.19f, {noise(1200, 4200, 0, 0.008f, 0.13f), sine(99, 0, 48, 0.18f, 0.58f), none}},
    {"High Tom", 0.19f, {noise(1800, 5700, 0, 0.008f, 0.17f), sine(161, 0, 54, 0.1f, 0.53f), none}},
    {"Shaker", 0.27f, {clap(3500, 10500, 0.007f, 0.02f, 0.38f), noise(3400, 9200, 0, 0.047f, 0.31f), none}},
    {"Ride", -0.3f, {sine(2647, 0, 0, 0.016f, 0.16f), ring(1993, 2.12f, 0, 0.2f, 0.23f), noise(5100, 11800, 0, 0.18f, 0.16f)}},
    {"Crash", 0.33f, {noise(1700, 10800, 0, 0.025f, 0.36f), ring(1489, 2.99f, 0, 0.29f, 0.21f), noise(3400, 9500, 0, 0.34f, 0.25f)}},
    {"Perc", -0.12f, {noise(2100, 6700, 0, 0.007f, 0.13f), sine(395, 0, 89, 0.075f, 0.48f), none}},
    {"Cowbell", 0.14f, {ring(540, 1.48f, 0, 0.025f, 0.2f), sine(540, 0, 0, 0.083f, 0.23f), sine(800, 0, 0, 0.069f, 0.21f)}},
    {"Texture", -0.34f, {noise(1900, 5000, 0, 0.032f, 0.29f), fm(570, 1.32f, 0.72f, 0.12f, 0.24f), none}},
    {"Fill", 0.29f, {clap(1900, 7200, 0.017f, 0.058f, 0.4f), sine(134, 0, 107, 0.09f, 0.37f), none}},
};

// Some cells here give a sixth value in place of the default attack, up to 0.062 in Air Sweep.
// Deep Kick and Sub Drop keep an octave between their second and third layers, 43 with 86 and 33
// with 66.
constexpr OrvekPadPatch kit1[16] = {
    {"Deep Kick", 0, {noise(1450, 6300, 0, 0.007f, 0.22f), sine(43, 0, 76, 0.35f, 0.82f), sine(86, 0, 21, 0.076f, 0.13f)}},
    {"Snap Snare", 0.07f, {noise(2500, 9000, 0, 0.012f, 0.53f), fm(205, 1.76f, 0.63f, 0.061f, 0.42f), noise(710, 4350, 0, 0.095f, 0.23f)}},
    {"Tight Clap", -0.16f, {clap(1400, 6200, 0.008f, 0.021f, 0.76f), noise(800, 3700, 0, 0.051f, 0.41f), ring(789, 2.11f, 0, 0.068f, 0.08f)}},
    {"Bright Hat", 0.26f, {noise(4900, 12900, 0, 0.012f, 0.56f), ring(3389, 1.56f, 0, 0.028f, 0.16f), none}},
    {"Air Hat", -0.27f, {ring(3457, 1.87f, 0, 0.012f, 0.18f), noise(5150, 12200, 0, 0.17f, 0.42f), ring(2761, 2.36f, 0, 0.1f, 0.14f)}},
    {"Sub Drop", 0, {sine(121, 0, 110, 0.019f, 0.17f), sine(33, 0, 75, 0.46f, 0.71f, 0.003f), sine(66, 0, 22, 0.23f, 0.19f)}},
    {"Glassy Rim", 0.17f, {noise(2850, 8500, 0, 0.005f, 0.38f), fm(735, 2.43f, 1.18f, 0.047f, 0.33f), sine(361, 0, 0, 0.026f, 0.14f)}},
    {"Low Tom", -0.19f, {sine(492, 0, 260, 0.01f, 0.14f), sine(93, 0, 83, 0.24f, 0.59f), fm(184, 1.61f, 0.7f, 0.049f, 0.19f)}},
    {"High Tom", 0.17f, {noise(1950, 8000, 0, 0.01f, 0.22f), sine(167, 0, 111, 0.14f, 0.53f), ring(339, 1.81f, 0, 0.059f, 0.14f)}},
    {"Silk Shaker", 0.32f, {clap(5800, 12800, 0.006f, 0.024f, 0.48f), noise(4100, 9100, 0, 0.057f, 0.37f, 0.004f), none}},
    {"Chrome Ride", -0.34f, {sine(3121, 0, 0, 0.017f, 0.2f), ring(1987, 2.41f, 0, 0.22f, 0.21f), noise(5000, 12500, 0, 0.29f, 0.28f, 0.005f)}},
    {"Wide Crash", 0.36f, {noise(2300, 13200, 0, 0.032f, 0.45f), ring(2119, 2.58f, 0, 0.35f, 0.18f), noise(4300, 10100, 0, 0.57f, 0.27f, 0.011f)}},
    {"Rubber Perc", -0.11f, {sine(825, 0, 310, 0.013f, 0.19f), fm(291, 1.52f, 1.23f, 0.12f, 0.46f), sine(142, 0, 0, 0.14f, 0.17f)}},
    {"Pulse Bell", 0.22f, {ring(1111, 2.73f, 0, 0.012f, 0.24f), fm(442, 2.51f, 1.44f, 0.16f, 0.37f), sine(663, 0, 0, 0.11f, 0.16f)}},
    {"Air Sweep", -0.37f, {noise(3700, 9950, 0, 0.052f, 0.22f, 0.023f), noise(600, 3950, 0, 0.25f, 0.59f, 0.062f), ring(719, 2.64f, 0, 0.25f, 0.09f, 0.039f)}},
    {"Rush Fill", 0.3f, {clap(2100, 8800, 0.027f, 0.078f, 0.58f), sine(171, 0, 179, 0.13f, 0.41f), fm(332, 1.96f, 1.2f, 0.09f, 0.17f)}},
};

// Only Grit Hat leaves a slot empty in this kit; the other rows use all three layers.
constexpr OrvekPadPatch kit2[16] = {
    {"Piston Kick", 0, {noise(1040, 7100, 0, 0.017f, 0.46f), sine(63, 0, 210, 0.133f, 0.75f), fm(111, 2.7f, 1.4f, 0.058f, 0.28f)}},
    {"Alloy Snare", 0.1f, {noise(1450, 9200, 0, 0.028f, 0.53f), fm(167, 3.21f, 2.5f, 0.115f, 0.45f), ring(335, 2.23f, 0, 0.13f, 0.2f)}},
    {"Rivet Clap", -0.21f, {clap(700, 6600, 0.013f, 0.041f, 0.66f), ring(943, 2.33f, 0, 0.091f, 0.27f), noise(320, 2480, 0, 0.144f, 0.25f)}},
    {"Grit Hat", 0.26f, {noise(3400, 11500, 0, 0.012f, 0.49f), ring(2227, 2.17f, 0, 0.047f, 0.27f), none}},
    {"Arc Hat", -0.3f, {ring(2699, 2.21f, 0, 0.014f, 0.27f), ring(2543, 2.49f, 0, 0.142f, 0.28f), noise(2700, 9100, 0, 0.23f, 0.36f)}},
    {"Floor Sub", 0, {sine(109, 0, 110, 0.019f, 0.22f), sine(36, 0, 102, 0.3f, 0.71f), fm(69, 1.94f, 1.56f, 0.18f, 0.27f)}},
    {"Bolt Rim", 0.2f, {noise(1900, 7100, 0, 0.007f, 0.39f), ring(476, 3.11f, 0, 0.061f, 0.44f), sine(251, 0, 0, 0.027f, 0.15f)}},
    {"Drum Barrel", -0.2f, {noise(700, 4300, 0, 0.015f, 0.3f), fm(96, 2.68f, 1.31f, 0.174f, 0.52f), sine(65, 0, 58, 0.19f, 0.32f)}},
    {"Pipe Tom", 0.2f, {ring(1259, 1.67f, 0, 0.014f, 0.27f), fm(213, 2.47f, 1.94f, 0.142f, 0.49f), sine(118, 0, 51, 0.081f, 0.16f)}},
    {"Chain Shake", 0.31f, {clap(2800, 11800, 0.009f, 0.035f, 0.59f), ring(1499, 3.29f, 0, 0.067f, 0.21f), noise(3600, 7400, 0, 0.1f, 0.26f)}},
    {"Sheet Ride", -0.35f, {sine(2179, 0, 0, 0.021f, 0.25f), ring(1381, 3.37f, 0, 0.29f, 0.32f), noise(3400, 10200, 0, 0.31f, 0.21f)}},
    {"Anvil Crash", 0.34f, {noise(1000, 11900, 0, 0.036f, 0.47f), fm(1111, 3.47f, 2.1f, 0.31f, 0.25f), noise(2100, 9200, 0, 0.53f, 0.26f, 0.014f)}},
    {"Valve Perc", -0.14f, {noise(750, 7000, 0, 0.009f, 0.26f), fm(375, 1.19f, 2.75f, 0.12f, 0.5f), ring(186, 2.33f, 0, 0.1f, 0.17f)}},
    {"Slag Bell", 0.21f, {ring(693, 3.79f, 0, 0.028f, 0.27f), fm(409, 2.77f, 2.28f, 0.19f, 0.5f), sine(677, 0, 0, 0.16f, 0.14f)}},
    {"Furnace", -0.33f, {noise(310, 4000, 0, 0.046f, 0.29f, 0.011f), noise(150, 2700, 0, 0.28f, 0.5f, 0.052f), ring(186, 3.07f, 0, 0.42f, 0.27f, 0.03f)}},
    {"Ratchet Fill", 0.29f, {clap(970, 8900, 0.036f, 0.1f, 0.73f), ring(481, 2.43f, 0, 0.14f, 0.37f), sine(115, 0, 102, 0.19f, 0.31f)}},
};
} // namespace

// The result is never null and points into constant tables that last as long as the program, so
// callers keep no copy and free nothing.
const OrvekPadPatch* orvek::padPatch(uint32_t kit, uint32_t track) {
    // Any number other than 1 or 2 falls back to kit0. That covers negative kits from the C
    // functions below, since -1 arrives here as 4294967295.
    const OrvekPadPatch* table = kit == 1 ? kit1 : kit == 2 ? kit2 : kit0;
    // A track past the end is held at the last row, so track 20 gives the same patch as track 15.
    return &table[track < 16 ? track : 15];
}

// The acid track has no row in the tables and is answered before the lookup. Tracks above it give
// an empty string, not the name of row 15 that the clamp in padPatch would return.
extern "C" const char* orvek_pad_name(int32_t kit, uint32_t track) {
    if (track == ORVEK_ACID_TRACK) return "Acid";
    if (track > ORVEK_ACID_TRACK) return "";
    return orvek::padPatch(static_cast<uint32_t>(kit), track)->name;
}

// Bit i of the result is set when layer i is in use. Kick in kit0 fills three slots and gives 1 +
// 2 + 4 = 7; Clap there ends in none and gives 3.
extern "C" int32_t orvek_pad_layers(int32_t kit, uint32_t track) {
    // Without this check padPatch would clamp the track and report the layers of the last pad.
    // Each pad in the tables has at least two layers, so 0 can't be mistaken for a real one.
    if (track >= ORVEK_DRUM_TRACKS) return 0;
    const OrvekPadPatch* patch = orvek::padPatch(static_cast<uint32_t>(kit), track);
    int32_t bits = 0;
    for (int i = 0; i < 3; ++i)
        if (patch->layers[i].type != 0) bits |= 1 << i;
    return bits;
}
