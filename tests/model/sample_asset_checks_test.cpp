/*
 * Checks single audio references and then whole lists of them, where the entry limit, agreement
 * between references and a shared byte budget also count. The list check returns a fault, or none,
 * together with the bytes used. Audio costs 4 bytes per frame and channel, and a repeated
 * reference is charged once.
 */
#include "model/sample_asset_checks.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

using Fault = OrvekSampleAssetChecks::Fault;

// Cases sit on both sides of the limits. Thirty seconds depends on the rate: 192000 * 30 =
// 5,760,000 frames pass, while at 48000 the limit is 1,440,000, so 1,440,001 fails.
TEST(OrvekSampleAssetChecks, AReferenceNeedsADigestARateChannelsAndAtMost30Seconds) {
    const struct {
        const char* what;
        OrvekSampleAssetRef reference;
        bool valid;
    } cases[] = {
        {"mono at 8000 Hz", assetRef('0', 8000, 1, 1), true},
        {"30 s at 192000 Hz", assetRef('f', 192000, 5760000, 2), true},
        {"digest of 63 characters", {std::string(63, 'a'), 48000, 1, 1}, false},
        {"digest of 65 characters", {std::string(65, 'a'), 48000, 1, 1}, false},
        {"upper-case digest", assetRef('A'), false},
        {"digest with a g", assetRef('g'), false},
        {"rate 7999", assetRef('a', 7999, 1, 1), false},
        {"rate 192001", assetRef('a', 192001, 1, 1), false},
        {"rate NaN", assetRef('a', std::nan(""), 1, 1), false},
        {"no channels", assetRef('a', 48000, 1, 0), false},
        {"three channels", assetRef('a', 48000, 1, 3), false},
        {"no frames", assetRef('a', 48000, 0, 1), false},
        {"one frame over 30 s", assetRef('a', 48000, 1440001, 1), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OrvekSampleAssetChecks::isValidReference(c.reference), c.valid) << c.what;
        // A list of one must agree with the single check; none of the valid cases comes near the
        // budget, so invalidReference is the sole fault expected here.
        const auto result = OrvekSampleAssetChecks::checkReferences(std::vector{c.reference}, 8);
        EXPECT_EQ(result.fault, c.valid ? std::nullopt : std::optional(Fault::invalidReference)) << c.what;
    }
}

TEST(OrvekSampleAssetChecks, ListsCountDistinctAudioAgainstTheBudget) {
    const OrvekSampleAssetRef a = assetRef('a', 48000, 1000, 2);
    const OrvekSampleAssetRef b = assetRef('b', 44100, 500, 1);
    auto result = OrvekSampleAssetChecks::checkReferences(std::vector{a, b, a}, 8);
    EXPECT_EQ(result.fault, std::nullopt);
    // The second a is free: 8000 bytes for a plus 2000 for b.
    EXPECT_EQ(result.bytes, 4u * 1000 * 2 + 4u * 500);
    EXPECT_EQ(OrvekSampleAssetChecks::checkReferences({}, 8).bytes, 0u);

    // Both references pass alone, but one digest can't stand for audio with two different rates.
    OrvekSampleAssetRef reformatted = a;
    reformatted.sampleRate = 44100;
    EXPECT_EQ(OrvekSampleAssetChecks::checkReferences(std::vector{a, reformatted}, 8).fault, Fault::invalidReference);

    // 48 MiB exactly fits; one more distinct frame does not.
    const OrvekSampleAssetRef large = assetRef('c', 192000, 5760000, 2); // 46,080,000 bytes
    // The remainder is 4,251,648 bytes, or 1,062,912 mono frames. The repeated large reference
    // must add nothing for the total to fit; one mono frame more costs 4 bytes and breaks the
    // limit.
    const OrvekSampleAssetRef rest = assetRef('d', 192000, (50'331'648 - 46'080'000) / 4, 1);
    result = OrvekSampleAssetChecks::checkReferences(std::vector{large, rest, large}, 8);
    EXPECT_EQ(result.fault, std::nullopt);
    EXPECT_EQ(result.bytes, 50'331'648u);
    EXPECT_EQ(OrvekSampleAssetChecks::checkReferences(std::vector{large, rest, assetRef('e', 8000, 1, 1)}, 8).fault,
              Fault::projectBudgetExceeded);
}

// The count is tested first: nine bad digests report tooManyPads under a limit of 8 and
// invalidReference under 9. A fixed ceiling of 256 also holds when the caller passes 1000.
TEST(OrvekSampleAssetChecks, TooManyEntriesFailBeforeAnythingElse) {
    const std::vector<OrvekSampleAssetRef> nine(9, assetRef('X'));
    EXPECT_EQ(OrvekSampleAssetChecks::checkReferences(nine, 8).fault, Fault::tooManyPads);
    EXPECT_EQ(OrvekSampleAssetChecks::checkReferences(nine, 9).fault, Fault::invalidReference);
    const std::vector<OrvekSampleAssetRef> many(257, assetRef('a', 8000, 1, 1));
    EXPECT_EQ(OrvekSampleAssetChecks::checkReferences(many, 1000).fault, Fault::tooManyPads);
    EXPECT_EQ(OrvekSampleAssetChecks::checkReferences(std::span(many).first(256), 1000).fault, std::nullopt);
}

} // namespace
