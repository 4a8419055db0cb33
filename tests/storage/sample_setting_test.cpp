/*
 * Checks how a sample setting judges its own ranges, compares, turns into an engine pad and passes
 * through JSON, and then the frozen sample that puts a token beside a setting. The tests start
 * from one valid setting made by a helper and change a few fields, so a failure points at what was
 * changed. Ranges are the business of isValid, while decoding refuses missing keys and wrong types
 * with DecodingError. The frozen sample compares and encodes through the setting inside it, so a
 * break in the setting can show in both groups.
 */
#include "model/sample_setting.h"

#include <cmath>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "model/frozen_sample.h"

namespace {

namespace json = platform::json;

// The numbers differ from field to field except for end and pan's simple fractions, and the two
// flags are opposite, so swapped fields show up in the JSON text. Values such as 0.25 and -6.5 are
// exact in binary, which lets the later tests compare floats and text without a tolerance.
OrvekSampleSetting setting(std::uint32_t frames = 1000) {
    OrvekSampleSetting s;
    s.asset = reference(48000, frames, 2, 'c');
    s.name = "Kick";
    s.start = 0.25;
    s.end = 0.75;
    s.tune = -3;
    s.gain = -6.5;
    s.pan = 0.5;
    s.reverse = true;
    s.gated = false;
    return s;
}

TEST(OrvekSampleSetting, ValidityFollowsTheRanges) {
    const double nan = std::nan("");
    const struct {
        const char* what;
        void (*change)(OrvekSampleSetting&);
        bool valid;
    } cases[] = {
        {"as built", [](OrvekSampleSetting&) {}, true},
        {"whole range", [](OrvekSampleSetting& s) { s.start = 0, s.end = 1; }, true},
        {"limits", [](OrvekSampleSetting& s) { s.tune = -24, s.gain = 12, s.pan = -1; }, true},
        {"other limits", [](OrvekSampleSetting& s) { s.tune = 24, s.gain = -60, s.pan = 1; }, true},
        {"400-byte name", [](OrvekSampleSetting& s) { s.name = std::string(400, 'x'); }, true},
        {"133 three-byte characters", [](OrvekSampleSetting& s) {
             // The euro sign is three bytes in UTF-8, so 133 of them make 399 bytes, just inside
             // the limit.
             s.name.clear();
             for (int i = 0; i < 133; ++i) s.name += "\xe2\x82\xac";
         }, true},
        {"empty name", [](OrvekSampleSetting& s) { s.name.clear(); }, false},
        {"401-byte name", [](OrvekSampleSetting& s) { s.name = std::string(401, 'x'); }, false},
        {"134 three-byte characters", [](OrvekSampleSetting& s) {
             // 134 signs make 402 bytes. The limit of 400 counts bytes, since 134 characters alone
             // would be far below it.
             s.name.clear();
             for (int i = 0; i < 134; ++i) s.name += "\xe2\x82\xac";
         }, false},
        {"start equal to end", [](OrvekSampleSetting& s) { s.start = s.end = 0.5; }, false},
        {"start after end", [](OrvekSampleSetting& s) { s.start = 0.8; }, false},
        {"negative start", [](OrvekSampleSetting& s) { s.start = -0.1; }, false},
        {"end 1.0000001", [](OrvekSampleSetting& s) { s.end = 1.0000001; }, false},
        {"end -0.5", [](OrvekSampleSetting& s) { s.start = -1, s.end = -0.5; }, false},
        {"end 0", [](OrvekSampleSetting& s) { s.start = 0, s.end = 0; }, false},
        {"tune 25", [](OrvekSampleSetting& s) { s.tune = 25; }, false},
        {"tune -25", [](OrvekSampleSetting& s) { s.tune = -25; }, false},
        {"gain -60.0001", [](OrvekSampleSetting& s) { s.gain = -60.0001; }, false},
        {"gain 12.0001", [](OrvekSampleSetting& s) { s.gain = 12.0001; }, false},
        {"pan 1.01", [](OrvekSampleSetting& s) { s.pan = 1.01; }, false},
    };
    for (const auto& c : cases) {
        // A fresh setting for each case keeps changes from adding up. "start after end" relies on
        // this: its 0.8 is wrong only against the built end of 0.75.
        OrvekSampleSetting s = setting();
        c.change(s);
        EXPECT_EQ(s.isValid(), c.valid) << c.what;
    }
    // NaN compares false with every number, so a check written as "below the minimum or above the
    // maximum" would let it through. The member pointers cover the double fields; tune is a whole
    // number and cannot hold NaN.
    for (double OrvekSampleSetting::*field :
         {&OrvekSampleSetting::start, &OrvekSampleSetting::end, &OrvekSampleSetting::gain, &OrvekSampleSetting::pan}) {
        OrvekSampleSetting s = setting();
        s.*field = nan;
        EXPECT_FALSE(s.isValid());
    }
}

TEST(OrvekSampleSetting, EqualityIsFieldWise) {
    EXPECT_EQ(setting(), setting());
    OrvekSampleSetting other = setting();
    other.reverse = !other.reverse;
    EXPECT_NE(other, setting());
    other = setting();
    // The difference sits one level down, so equality must also look inside the asset reference.
    other.asset.frameCount += 1;
    EXPECT_NE(other, setting());
    other = setting();
    // NaN is unequal to itself, so this holds only while equality compares the numbers and takes
    // no shortcut through addresses or raw bytes.
    other.gain = std::nan("");
    EXPECT_NE(other, other);
}

// The start rounds down and the end rounds up, so a valid range never shrinks to nothing. With
// 1000 frames, 0.2501 gives 250.1 and becomes 250, while 0.7501 gives 750.1 and becomes 751.
TEST(OrvekSampleSetting, EnginePadRoundsTheRangeToWholeFramesInsideTheAudio) {
    const struct {
        double start, end;
        std::uint32_t frames, startFrame, endFrame;
    } cases[] = {
        {0, 1, 1, 0, 1},
        {0.999999, 1, 10, 9, 10},
        {0.5, 0.5000001, 4, 2, 3},      // end just above start: one frame
        {0.30, 0.31, 3, 0, 1},          // both inside the first frame
        {0.25, 0.75, 1000, 250, 750},
        {0.2501, 0.7501, 1000, 250, 751},
        {0, 1, 5'760'000, 0, 5'760'000},
    };
    for (const auto& c : cases) {
        OrvekSampleSetting s = setting(c.frames);
        s.start = c.start;
        s.end = c.end;
        const OrvekSamplePad pad = s.enginePad(7, nullptr);
        EXPECT_EQ(pad.start, c.startFrame) << c.start << " " << c.end << " of " << c.frames;
        EXPECT_EQ(pad.end, c.endFrame) << c.start << " " << c.end << " of " << c.frames;
    }
}

TEST(OrvekSampleSetting, EnginePadCarriesTheSoundSettings) {
    OrvekSampleSetting s = setting();
    s.gated = true;
    const OrvekSamplePad pad = s.enginePad(42, nullptr);
    EXPECT_EQ(pad.asset, nullptr);
    EXPECT_EQ(pad.token, 42u);
    // Exact comparison works because -3, -6.5 and 0.5 lose nothing when stored as float.
    EXPECT_EQ(pad.tune, -3.0f);
    EXPECT_EQ(pad.gain, -6.5f);
    EXPECT_EQ(pad.pan, 0.5f);
    EXPECT_EQ(pad.reverse, 1);
    EXPECT_EQ(pad.gated, 1);
    s.reverse = s.gated = false;
    EXPECT_EQ(s.enginePad(1, nullptr).reverse, 0);
    EXPECT_EQ(s.enginePad(1, nullptr).gated, 0);
}

TEST(OrvekSampleSetting, JsonWritesAllNineKeysInOrder) {
    const OrvekSampleSetting s = setting();
    const std::string text = json::serialize(s.toJSON());
    // The text is compared whole, so key order and number style count too: sampleRate is written
    // as 48000.0, frameCount without a fraction.
    EXPECT_EQ(text, R"({"asset":{"digest":")" + std::string(64, 'c') +
                        R"(","sampleRate":48000.0,"frameCount":1000,"channelCount":2},"name":"Kick",)"
                        R"("start":0.25,"end":0.75,"tune":-3,"gain":-6.5,"pan":0.5,"reverse":true,"gated":false})");
    EXPECT_EQ(OrvekSampleSetting::fromJSON(json::parse(text)), s);

    auto withExtra = json::parse(text);
    // Unknown keys are ignored, so a file with additional keys still loads.
    withExtra["colour"] = "red";
    EXPECT_EQ(OrvekSampleSetting::fromJSON(withExtra), s);

    OrvekSampleSetting nan = s;
    // JSON has no NaN, so encoding throws instead of writing text that could not be read back.
    nan.pan = std::nan("");
    EXPECT_THROW(nan.toJSON(), platform::EncodingError);
}

TEST(OrvekSampleSetting, JsonDecodingIsStrict) {
    const auto good = setting().toJSON();
    // No key has a default: dropping any one of the nine must fail.
    for (const char* key : {"asset", "name", "start", "end", "tune", "gain", "pan", "reverse", "gated"}) {
        auto missing = good;
        missing.erase(key);
        EXPECT_THROW(OrvekSampleSetting::fromJSON(missing), platform::DecodingError) << key;
    }
    // Nothing is converted: 1 is not a boolean, "3" is not a number and null is not an absent
    // value. The last case is 2^63, a whole number one past the largest signed 64-bit integer, so
    // it must be refused before any cast.
    const std::pair<const char*, json::Value> wrong[] = {
        {"tune", 1.5},       {"tune", "3"},       {"start", "0"},   {"reverse", 1},
        {"name", nullptr},   {"gated", nullptr},  {"asset", "x"},   {"tune", 9223372036854775808.0},
    };
    for (const auto& [key, value] : wrong) {
        auto bad = good;
        bad[key] = value;
        EXPECT_THROW(OrvekSampleSetting::fromJSON(bad), platform::DecodingError) << key << " " << value;
    }
    auto badAsset = good;
    // A fault inside the nested asset comes out as the same DecodingError.
    badAsset["asset"]["frameCount"] = -1;
    EXPECT_THROW(OrvekSampleSetting::fromJSON(badAsset), platform::DecodingError);
}

TEST(OrvekFrozenSample, JsonAndEquality) {
    // 4294967295 is the largest 32-bit token; passing through a signed 32-bit integer would turn
    // it into -1.
    const OrvekFrozenSample frozen{4294967295u, setting()};
    const std::string text = json::serialize(frozen.toJSON());
    // Searching backwards from position 0 can only match at the very start, so this is a "starts
    // with" check.
    EXPECT_EQ(text.rfind(R"({"token":4294967295,"setting":{"asset":)", 0), 0u) << text;
    EXPECT_EQ(OrvekFrozenSample::fromJSON(json::parse(text)), frozen);

    OrvekFrozenSample other = frozen;
    other.token = 1;
    EXPECT_NE(other, frozen);
    other = frozen;
    other.setting.reverse = !other.setting.reverse;
    EXPECT_NE(other, frozen);

    for (const char* key : {"token", "setting"}) {
        auto missing = frozen.toJSON();
        missing.erase(key);
        EXPECT_THROW(OrvekFrozenSample::fromJSON(missing), platform::DecodingError) << key;
    }
    // Below the range, not whole, and 2^32, which is one too many and would wrap to 0 if it were
    // cut to 32 bits.
    for (const json::Value& token : {json::Value(-1), json::Value(2.5), json::Value(4294967296u)}) {
        auto bad = frozen.toJSON();
        bad["token"] = token;
        EXPECT_THROW(OrvekFrozenSample::fromJSON(bad), platform::DecodingError) << token;
    }
}

} // namespace
