/*
 * Checks the byte layout of a PCM sample file and the verification that guards it. A file is a
 * 24-byte little-endian header with magic, rate, frame count and channel count, followed by all
 * left samples and then all right ones as 4-byte floats. A hand-written file fixes that layout
 * independently of the writer, and the verification tests then build files and references that
 * disagree in one chosen way.
 */
#include "storage/sample_pcm.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

using Case = OrvekSampleAssetError::Case;
using Store = OrvekSampleAssetStore;

// A stereo file of two frames at 44100 Hz, written out byte by byte.
const platform::Bytes handWritten = {
    'O', 'R', 'V', 'K', 'P', 'C', 'M', '1',     // magic
    0x00, 0x00, 0x00, 0x00, 0x80, 0x88, 0xE5, 0x40, // 44100.0
    0x02, 0x00, 0x00, 0x00,                     // frames
    0x02, 0x00, 0x00, 0x00,                     // channels
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xBF, // left: 1.0, -0.5
    0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x80, 0x40, // right: 0.25, 4.0
};

// Compares writer, verifier and channel reader with the same 40 bytes: 24 of header plus two
// channels of two 4-byte samples. Agreement between writer and reader alone would not reveal a
// layout that both got wrong.
TEST(OrvekSamplePCM, FileLayoutIsExact) {
    EXPECT_EQ(OrvekSamplePCM::fileBytes(44100, std::vector{1.0f, -0.5f}, std::vector{0.25f, 4.0f}), handWritten);

    const auto mono = OrvekSamplePCM::fileBytes(8000, std::vector{0.0f});
    // One mono frame takes 24 + 4 = 28 bytes.
    ASSERT_EQ(mono.size(), 28u);
    EXPECT_EQ(mono[20], 1); // channel count
    EXPECT_EQ(mono[16], 1); // frame count

    const OrvekSampleAssetRef ref{Store::digest(handWritten), 44100, 2, 2};
    EXPECT_NO_THROW(Store::verify(handWritten, ref));
    EXPECT_EQ(OrvekSamplePCM::channel(handWritten, 2, 0), (std::vector{1.0f, -0.5f}));
    // The right channel starts after the header and the whole left channel, at 24 + 2 * 4 = 32.
    EXPECT_EQ(OrvekSamplePCM::channel(handWritten, 2, 1), (std::vector{0.25f, 4.0f}));

    // Channels of unequal length are refused, as the header has room for one frame count.
    EXPECT_THROW(OrvekSamplePCM::fileBytes(8000, std::vector{0.0f, 1.0f}, std::vector{0.0f}), std::invalid_argument);
}

TEST(OrvekSamplePCM, ChannelRefusesBytesTooShort) {
    // Three frames in two channels would end at 24 + 2 * 3 * 4 = 48, past the 40 bytes present.
    // Channel 2 of the next line would start at 40 and end at 48 as well.
    EXPECT_EQ(sampleErrorOf([] { OrvekSamplePCM::channel(handWritten, 3, 1); }), Case::corruptAsset);
    EXPECT_EQ(sampleErrorOf([] { OrvekSamplePCM::channel(handWritten, 2, 2); }), Case::corruptAsset);
    // Even zero frames need a complete header.
    EXPECT_EQ(sampleErrorOf([] { OrvekSamplePCM::channel(platform::Bytes(10), 0, 0); }), Case::corruptAsset);
    // The frame count comes from the argument and not from the header, which says two here.
    EXPECT_EQ(OrvekSamplePCM::channel(handWritten, 0, 0), std::vector<float>{});
}

TEST(Verify, RefusesEveryMismatchOfSizeHeaderAndDigest) {
    const SampleFile good = sampleFile(48000, ramp(50), ramp(50, 0.5f));
    ASSERT_NO_THROW(Store::verify(good.bytes, good.reference));

    const SampleFile at44100 = sampleFile(44100, ramp(50), ramp(50, 0.5f));
    struct Damage {
        const char* what;
        platform::Bytes bytes;
        OrvekSampleAssetRef ref;
    };
    std::vector<Damage> cases;
    auto longer = good.bytes;
    longer.push_back(0);
    cases.push_back({"one byte longer", longer, good.reference});
    cases.push_back({"one byte shorter", platform::Bytes(good.bytes.begin(), good.bytes.end() - 1), good.reference});
    cases.push_back({"empty", {}, good.reference});
    auto magic = good.bytes;
    // The digest is taken again after the change, so the magic is the only thing wrong.
    magic[7] = '2';
    cases.push_back({"magic", magic, {Store::digest(magic), 48000, 50, 2}});
    // The header says 44100 Hz while the reference, with the file's own digest, says 48000 Hz.
    cases.push_back({"header rate", at44100.bytes, {at44100.reference.digest, 48000, 50, 2}});
    // 100 mono frames take as many bytes as 50 stereo frames, 424 with the header, and the digest
    // is right. Only comparing the header's fields can catch this.
    auto frames = good.reference;
    frames.frameCount = 100;
    frames.channelCount = 1;
    cases.push_back({"header frames and channels", good.bytes, frames});
    auto flipped = good.bytes;
    flipped[40] ^= 1;
    cases.push_back({"digest", flipped, good.reference});
    auto upper = good.reference;
    const auto letter = upper.digest.find_first_of("abcdef");
    // Keeps the hexadecimal value and changes only the letter's case, such as c to C, so digests
    // must match as exact text.
    upper.digest[letter] = static_cast<char>(upper.digest[letter] - 'a' + 'A');
    cases.push_back({"upper-case digest", good.bytes, upper});
    // File and reference both carry NaN, which does not compare equal even to itself.
    auto nanRate = sampleFile(std::nan(""), ramp(4));
    cases.push_back({"NaN rate", nanRate.bytes, nanRate.reference});
    // The sample count still fits in 64 bits, but multiplying it by 4 bytes does not, so a wrapped
    // size must not pass.
    cases.push_back({"huge format", good.bytes, reference(48000, 0xFFFFFFFF, 0xFFFFFFFF)});

    for (const Damage& damage : cases) {
        EXPECT_EQ(sampleErrorOf([&] { Store::verify(damage.bytes, damage.ref); }), Case::corruptAsset) << damage.what;
    }
}

// The limit itself is accepted on both sides, and the next float above it is not. NaN needs care
// because a plain "greater than four" test is false for it.
TEST(Verify, EverySampleMustBeFiniteAndAtMostFour) {
    const float limit = 4.0f;
    const struct {
        float sample;
        bool accepted;
    } cases[] = {
        {limit, true},
        {-limit, true},
        {4.0001f, false},
        {-4.0001f, false},
        {std::nextafter(limit, 5.0f), false},
        {std::numeric_limits<float>::infinity(), false},
        {-std::numeric_limits<float>::infinity(), false},
        {std::numeric_limits<float>::quiet_NaN(), false},
    };
    for (const auto& c : cases) {
        // In the last frame of the right channel, with the digest matching.
        std::vector<float> right = ramp(20);
        // The very last sample is changed, so a check that stops early or skips the right channel
        // would be noticed.
        right.back() = c.sample;
        const SampleFile file = sampleFile(22050, ramp(20), right);
        const auto error = sampleErrorOf([&] { Store::verify(file.bytes, file.reference); });
        EXPECT_EQ(!error, c.accepted) << c.sample;
        if (error) {
            EXPECT_EQ(*error, Case::corruptAsset);
        }
    }
}

} // namespace
