/*
 * Tests the reference that identifies a stored sample by digest, rate, frame count and channel
 * count. The first half treats it as a value: equality, hashing and a JSON round trip. The second
 * half covers the store's static checks, validateReference for one entry and validateReferences
 * for a whole bank, which also returns the bytes of distinct audio. JSON decoding checks only the
 * shape and types, so a decoded reference still has to pass validation.
 */
#include "model/sample_asset_ref.h"

#include <cmath>
#include <unordered_map>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

namespace json = platform::json;
using Case = OrvekSampleAssetError::Case;
using Store = OrvekSampleAssetStore;

TEST(OrvekSampleAssetRef, EqualityAndHashingCoverAllFourFields) {
    const OrvekSampleAssetRef base = reference(48000, 100, 2);
    // Each copy changes exactly one field, so an equality that skipped a field would fail at that
    // index.
    std::vector<OrvekSampleAssetRef> others(4, base);
    others[0].digest = std::string(64, 'b');
    // Half a hertz is enough to differ: the rate is compared as a floating-point value, without
    // rounding.
    others[1].sampleRate = 48000.5;
    others[2].frameCount = 101;
    others[3].channelCount = 1;

    std::unordered_map<OrvekSampleAssetRef, int> table{{base, 0}};
    for (std::size_t i = 0; i < others.size(); ++i) {
        EXPECT_NE(others[i], base) << i;
        table.emplace(others[i], static_cast<int>(i) + 1);
    }
    // emplace drops a key that is already present, so a size of 5 shows that the base and its four
    // variants are all distinct keys.
    EXPECT_EQ(table.size(), 5u);
    EXPECT_EQ(table.at(reference(48000, 100, 2)), 0);
    // Equal references must hash alike, or a lookup with a freshly built key would miss its entry.
    EXPECT_EQ(std::hash<OrvekSampleAssetRef>{}(base), std::hash<OrvekSampleAssetRef>{}(reference(48000, 100, 2)));

    OrvekSampleAssetRef nan = base;
    // NaN is unequal to itself and the comparison keeps that rule, so a reference with a NaN rate
    // could not be found again in a hash table.
    nan.sampleRate = std::nan("");
    EXPECT_NE(nan, nan);
}

TEST(OrvekSampleAssetRef, JsonWritesTheKeysInOrderAndReadsThemBack) {
    const OrvekSampleAssetRef ref = reference(44100.5, 1234, 2, 'f');
    const std::string text = json::serialize(ref.toJSON());
    // The whole string is compared, so the key order and the number format are fixed, not just the
    // values.
    EXPECT_EQ(text, R"({"digest":")" + std::string(64, 'f') +
                        R"(","sampleRate":44100.5,"frameCount":1234,"channelCount":2})");
    EXPECT_EQ(OrvekSampleAssetRef::fromJSON(json::parse(text)), ref);

    // Any key order; unknown keys are ignored.
    const auto reordered = json::parse(R"({"channelCount":1,"extra":[1],"frameCount":9,"sampleRate":8000,"digest":"x"})");
    // A digest of "x" is accepted here, though validateReference would refuse it.
    EXPECT_EQ(OrvekSampleAssetRef::fromJSON(reordered), (OrvekSampleAssetRef{"x", 8000, 9, 1}));
}

TEST(OrvekSampleAssetRef, JsonDecodingIsStrict) {
    // The list drops each key in turn, then tries a fraction, a negative count, 4294967296 (one
    // more than 32 unsigned bits hold), wrong types, a null and a document that is not an object.
    const char* bad[] = {
        R"({"sampleRate":8000,"frameCount":9,"channelCount":1})",
        R"({"digest":"x","frameCount":9,"channelCount":1})",
        R"({"digest":"x","sampleRate":8000,"channelCount":1})",
        R"({"digest":"x","sampleRate":8000,"frameCount":9})",
        R"({"digest":"x","sampleRate":8000,"frameCount":9.5,"channelCount":1})",
        R"({"digest":"x","sampleRate":8000,"frameCount":-9,"channelCount":1})",
        R"({"digest":"x","sampleRate":8000,"frameCount":4294967296,"channelCount":1})",
        R"({"digest":"x","sampleRate":"8000","frameCount":9,"channelCount":1})",
        R"({"digest":7,"sampleRate":8000,"frameCount":9,"channelCount":1})",
        R"({"digest":"x","sampleRate":8000,"frameCount":9,"channelCount":null})",
        R"([])",
    };
    for (const char* text : bad) {
        EXPECT_THROW(OrvekSampleAssetRef::fromJSON(json::parse(text)), platform::DecodingError) << text;
    }
    // JSON has no way to write NaN, so encoding must throw and not emit a broken document.
    EXPECT_THROW(reference(NAN, 1, 1).toJSON(), platform::EncodingError);
}

TEST(ValidateReference, ChecksDigestRateChannelsAndLength) {
    std::string upper(64, 'a');
    // One capital letter spoils an otherwise good digest, as digests are lowercase only.
    upper[10] = 'A';
    // Several rows sit in pairs around the 30-second limit: 192000 Hz x 30 = 5,760,000 frames
    // passes and one more fails, and 44100 Hz x 30 = 1,323,000 does the same.
    const struct {
        OrvekSampleAssetRef ref;
        bool valid;
    } cases[] = {
        {reference(48000, 1, 1), true},
        {{"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", 8000, 240000, 2}, true},
        {{upper, 48000, 1, 1}, false},
        {{std::string(63, 'a'), 48000, 1, 1}, false},
        {{std::string(65, 'a'), 48000, 1, 1}, false},
        {{std::string(64, 'g'), 48000, 1, 1}, false},
        {{std::string(62, 'a') + "\xc3\xa9", 48000, 1, 1}, false}, // 64 bytes, not hexadecimal
        {reference(48000, 0, 1), false},
        {reference(7999, 1, 1), false},
        {reference(192001, 1, 1), false},
        {reference(192000, 5'760'000, 2), true},
        {reference(192000, 5'760'001, 2), false},
        {reference(44100, 1'323'000, 1), true},
        {reference(44100, 1'323'001, 1), false},
        {reference(NAN, 1, 1), false},
        {reference(INFINITY, 1, 1), false},
        {reference(48000, 1, 0), false},
        {reference(48000, 1, 3), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The result is empty when nothing was thrown, which is how a valid row is recognised.
        const auto error = sampleErrorOf([&] { Store::validateReference(cases[i].ref); });
        if (cases[i].valid) {
            EXPECT_FALSE(error) << i;
        } else {
            EXPECT_EQ(error, Case::invalidReference) << i;
        }
    }
}

TEST(ValidateReferences, CountsEntriesBeforeAnythingElse) {
    // The limit counts entries, not distinct samples: nine copies break a limit of 8. Under 256
    // they pass and cost 100 frames x 4 bytes = 400 bytes, once.
    const std::vector<OrvekSampleAssetRef> nineSame(9, reference(48000, 100, 1));
    EXPECT_EQ(sampleErrorOf([&] { Store::validateReferences(nineSame, 8); }), Case::tooManyPads);
    EXPECT_EQ(Store::validateReferences(nineSame, 256), 400u);

    // These entries are wrong in rate, length and channels, yet the count is what gets reported.
    const std::vector<OrvekSampleAssetRef> nineInvalid(9, reference(1, 0, 5));
    EXPECT_EQ(sampleErrorOf([&] { Store::validateReferences(nineInvalid, 8); }), Case::tooManyPads);

    // The limit never exceeds 256.
    const std::vector<OrvekSampleAssetRef> many(257, reference(48000, 1, 1));
    EXPECT_EQ(sampleErrorOf([&] { Store::validateReferences(many, 1000); }), Case::tooManyPads);
    EXPECT_EQ(Store::validateReferences(std::span(many).first(256), 1000), 4u);
    // An empty bank is valid even with a limit of 0, and uses no bytes.
    EXPECT_EQ(Store::validateReferences({}, 0), 0u);
}

TEST(ValidateReferences, CountsEachDigestOnceAndKeepsItsFormat) {
    const auto a = reference(48000, 1000, 2, 'a');
    const auto b = reference(44100, 500, 1, 'b');
    // Samples take 4 bytes each: 1000 stereo frames are 8000 bytes and 500 mono frames are 2000.
    // The repeated entries add nothing.
    EXPECT_EQ(Store::validateReferences(std::vector{a, b, a, b}, 8), 8000u + 2000u);

    // A digest stands for one exact file, so two entries that share it but disagree on length,
    // rate or channels cannot both be right.
    auto sameDigestOtherLength = a;
    sameDigestOtherLength.frameCount = 999;
    auto sameDigestOtherRate = a;
    sameDigestOtherRate.sampleRate = 44100;
    auto sameDigestOtherChannels = a;
    sameDigestOtherChannels.channelCount = 1;
    for (const auto& other : {sameDigestOtherLength, sameDigestOtherRate, sameDigestOtherChannels}) {
        EXPECT_EQ(sampleErrorOf([&] { Store::validateReferences(std::vector{a, other}, 8); }), Case::invalidReference);
    }
    EXPECT_EQ(sampleErrorOf([&] { Store::validateReferences(std::vector{a, reference(48000, 0, 1, 'c')}, 8); }),
              Case::invalidReference);
}

TEST(ValidateReferences, AllowsExactly48MiBOfDistinctAudio) {
    // 46,080,000 bytes of stereo plus 4,251,648 bytes of mono: exactly 50,331,648.
    const auto big = reference(192000, 5'760'000, 2, 'a');
    const auto rest = reference(48000, 1'062'912, 1, 'b');
    // The second use of big is free. Counted again, the total would be 96,411,648 bytes and over
    // budget.
    EXPECT_EQ(Store::validateReferences(std::vector{big, rest, big}, 8), 50'331'648u);

    auto oneMore = rest;
    // One more mono frame adds 4 bytes and makes 50,331,652, just past the limit.
    oneMore.frameCount += 1;
    EXPECT_EQ(sampleErrorOf([&] { Store::validateReferences(std::vector{big, oneMore}, 8); }),
              Case::projectBudgetExceeded);
    // The budget is checked as each new digest arrives: a bad reference after the overflow is never seen.
    EXPECT_EQ(sampleErrorOf([&] { Store::validateReferences(std::vector{big, oneMore, reference(1, 1, 1)}, 8); }),
              Case::projectBudgetExceeded);
}

} // namespace
