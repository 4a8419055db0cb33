/*
 * Checks the sound settings: default values, mute and solo masks, validity, equality and JSON.
 * Decoding and validity are separate steps: fromJSON checks keys, types and number ranges, while
 * isValid checks vector counts and that floats are finite. A sound can therefore decode and still
 * be invalid. Many tests start from a default sound and change one thing, so a failure points at a
 * single rule.
 */
#include "model/sound.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

namespace {

namespace json = platform::json;

// Constants at namespace scope, so the lambdas in the case tables can use them without a capture
// and still convert to plain function pointers.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

TEST(OrvekSound, DefaultSoundIsTheNeutralMix) {
    const OrvekSound sound = OrvekSound::defaultSound();
    ASSERT_EQ(sound.voices.size(), 68u);
    // The 68 voices are 17 lanes of four values, stored lane by lane; the third value of a lane
    // defaults to 1 and the others to 0.
    for (std::size_t lane = 0; lane < 17; ++lane) {
        EXPECT_EQ(sound.voices[lane * 4 + 0], 0.0f);
        EXPECT_EQ(sound.voices[lane * 4 + 1], 0.0f);
        EXPECT_EQ(sound.voices[lane * 4 + 2], 1.0f);
        EXPECT_EQ(sound.voices[lane * 4 + 3], 0.0f);
    }
    EXPECT_EQ(sound.macros, (std::vector<float>{0.5f, 0.5f, 0.0f, 0.5f}));
    EXPECT_EQ(sound.effects, (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(sound.muted, 0u);
    EXPECT_EQ(sound.solo, 0u);
    EXPECT_EQ(sound.swing, 50u);
    EXPECT_EQ(sound.humanize, 0u);
    EXPECT_TRUE(sound.isValid());
    EXPECT_EQ(sound, OrvekSound{});
}

TEST(OrvekSound, MuteAndSoloReadOneBitOfTheFirst32Lanes) {
    OrvekSound sound;
    sound.muted = 0x80010001u; // lanes 0, 16, 31
    sound.solo = 0xFFFFFFFFu;
    for (const int lane : {0, 16, 31}) {
        EXPECT_TRUE(sound.isMuted(lane)) << lane;
    }
    for (const int lane : {1, 15, 17, 30}) {
        EXPECT_FALSE(sound.isMuted(lane)) << lane;
        EXPECT_TRUE(sound.isSoloed(lane)) << lane;
    }
    // Shifting a 32-bit value by 32 or more, or by a negative count, is undefined in C++, so these
    // lanes need a range check before the shift. Lanes reduced modulo 32 would give 0, 1, 0, 8 and
    // 31, and the full solo mask would expose that by answering true.
    for (const int lane : {32, 33, 64, 1000, -1}) {
        EXPECT_FALSE(sound.isMuted(lane)) << lane;
        EXPECT_FALSE(sound.isSoloed(lane)) << lane;
    }
}

// Values that are finite but out of musical range pass on purpose, as with swing 99 or 1e30. The
// counts are tested one below and one above 68, 4 and 3, and the bad floats sit at different
// positions, including the first and last voice.
TEST(OrvekSound, ValidityChecksCountsAndFinitenessOnly) {
    const struct {
        const char* what;
        void (*change)(OrvekSound&);
        bool valid;
    } cases[] = {
        {"swing 99, every mute and solo bit, humanize 1000",
         [](OrvekSound& s) { s.swing = 99, s.muted = s.solo = 0xFFFFFFFFu, s.humanize = 1000; }, true},
        {"gain far out of the engine's range", [](OrvekSound& s) { s.voices[3] = 1e30f; }, true},
        {"67 voices", [](OrvekSound& s) { s.voices.pop_back(); }, false},
        {"69 voices", [](OrvekSound& s) { s.voices.push_back(0); }, false},
        {"3 macros", [](OrvekSound& s) { s.macros.pop_back(); }, false},
        {"5 macros", [](OrvekSound& s) { s.macros.push_back(0); }, false},
        {"2 effects", [](OrvekSound& s) { s.effects.pop_back(); }, false},
        {"4 effects", [](OrvekSound& s) { s.effects.push_back(0); }, false},
        {"NaN voice", [](OrvekSound& s) { s.voices[67] = nan; }, false},
        {"infinite voice", [](OrvekSound& s) { s.voices[0] = -inf; }, false},
        {"NaN macro", [](OrvekSound& s) { s.macros[3] = nan; }, false},
        {"infinite macro", [](OrvekSound& s) { s.macros[0] = inf; }, false},
        {"NaN effect", [](OrvekSound& s) { s.effects[1] = nan; }, false},
        {"infinite effect", [](OrvekSound& s) { s.effects[2] = inf; }, false},
    };
    for (const auto& c : cases) {
        OrvekSound sound;
        c.change(sound);
        EXPECT_EQ(sound.isValid(), c.valid) << c.what;
    }
}

TEST(OrvekSound, EqualityComparesFloatsAsValues) {
    OrvekSound a;
    OrvekSound b;
    // Both sides hold the same NaN, so a bytewise comparison would call them equal. Comparison by
    // value makes a sound with a NaN unequal even to itself, and makes 0 and -0 equal.
    a.voices[9] = b.voices[9] = nan;
    EXPECT_NE(a, b);
    EXPECT_NE(a, a);
    OrvekSound zero;
    OrvekSound negativeZero;
    negativeZero.effects[0] = -0.0f;
    EXPECT_EQ(zero, negativeZero);
    OrvekSound shorter;
    shorter.effects.pop_back();
    EXPECT_NE(shorter, OrvekSound{});
    // Pointers to members let one loop change a single field at a time, which shows that equality
    // looks at all four integers.
    for (std::uint32_t OrvekSound::*field : {&OrvekSound::muted, &OrvekSound::solo, &OrvekSound::swing,
                                            &OrvekSound::humanize}) {
        OrvekSound changed;
        changed.*field += 1;
        EXPECT_NE(changed, OrvekSound{});
    }
}

TEST(OrvekSound, JSONIsCompactInKeyOrder) {
    OrvekSound sound;
    sound.voices = {0.1f, -3.0f};
    sound.macros = {1.0f};
    sound.effects = {};
    sound.muted = 4294967295u;
    // Whole floats keep their ".0", and 0.1f is written in its short form rather than as the
    // longer double it widens to. Writing doesn't check counts: two voices and no effects are
    // accepted.
    EXPECT_EQ(json::serialize(sound.toJSON()),
              R"({"voices":[0.1,-3.0],"macros":[1.0],"effects":[],"muted":4294967295,"solo":0,"swing":50,"humanize":0})");
}

TEST(OrvekSound, FloatsReadBackAsTheSame32BitValue) {
    // Covers the ends of the float range, the smallest subnormals and the neighbour of 1. The
    // literal 16777217 is 2^24 + 1, which a float can't hold, so it is already 16777216 here.
    const float values[] = {0.1f,
                            1.0f / 3.0f,
                            -0.0f,
                            16777217.0f,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::lowest(),
                            std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::denorm_min(),
                            std::nextafter(1.0f, 2.0f),
                            123456.789f,
                            7.006492e-45f};
    OrvekSound sound;
    sound.voices.assign(std::begin(values), std::end(values));
    const OrvekSound read = OrvekSound::fromJSON(json::parse(json::serialize(sound.toJSON())));
    ASSERT_EQ(read.voices.size(), sound.voices.size());
    for (std::size_t i = 0; i < sound.voices.size(); ++i) {
        // Compare the bytes, because == would let -0 come back as 0.
        EXPECT_EQ(std::memcmp(&read.voices[i], &sound.voices[i], sizeof(float)), 0) << sound.voices[i];
    }
}

TEST(OrvekSound, NonFiniteFloatsFailToEncode) {
    const struct {
        const char* what;
        void (*change)(OrvekSound&);
    } cases[] = {
        {"NaN voice", [](OrvekSound& s) { s.voices[5] = nan; }},
        {"infinite macro", [](OrvekSound& s) { s.macros[0] = inf; }},
        {"negative infinite effect", [](OrvekSound& s) { s.effects[2] = -inf; }},
    };
    for (const auto& c : cases) {
        OrvekSound sound;
        c.change(sound);
        // JSON has no notation for NaN or infinity, so toJSON itself must throw before any text is
        // made.
        EXPECT_THROW(sound.toJSON(), platform::EncodingError) << c.what;
    }
}

TEST(OrvekSound, DecodingIsStrict) {
    const std::string good = json::serialize(OrvekSound{}.toJSON());
    // The unchanged text must decode first; otherwise the cases below could throw for an unrelated
    // reason.
    ASSERT_EQ(OrvekSound::fromJSON(json::parse(good)), OrvekSound{});

    const auto replaced = [&](const char* key, const char* value) {
        json::Value object = json::parse(good);
        object[key] = json::parse(value);
        return object;
    };
    const auto without = [&](const char* key) {
        json::Value object = json::parse(good);
        object.erase(key);
        return object;
    };
    // Each case drops or replaces one key, apart from the last, whose top level is an array. The
    // number 3.5e38 fits a double but exceeds the largest float, about 3.4e38, and 4294967296 is
    // one past the largest mask.
    const struct {
        const char* what;
        json::Value value;
    } cases[] = {
        {"no voices", without("voices")},       {"no macros", without("macros")},
        {"no effects", without("effects")},     {"no muted", without("muted")},
        {"no solo", without("solo")},           {"no swing", without("swing")},
        {"no humanize", without("humanize")},   {"voices not an array", replaced("voices", "{}")},
        {"voices null", replaced("voices", "null")},
        {"a voice as text", replaced("voices", R"([0,"1"])")},
        {"a voice beyond the float range", replaced("voices", "[3.5e38]")},
        {"macros a number", replaced("macros", "0.5")},
        {"negative mask", replaced("muted", "-1")},
        {"mask above 32 bits", replaced("solo", "4294967296")},
        {"fractional swing", replaced("swing", "62.5")},
        {"humanize as text", replaced("humanize", R"("10")")},
        {"humanize a boolean", replaced("humanize", "true")},
        {"not an object", json::parse("[]")},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(OrvekSound::fromJSON(c.value), platform::DecodingError) << c.what;
    }
    // Counts are not looked at, and unknown keys are ignored.
    json::Value loose = replaced("voices", "[1]");
    loose["extra"] = 1;
    const OrvekSound read = OrvekSound::fromJSON(loose);
    EXPECT_EQ(read.voices, std::vector<float>{1.0f});
    // One voice decodes but isn't the 68 that isValid wants, so callers must check validity after
    // reading.
    EXPECT_FALSE(read.isValid());
}

} // namespace
