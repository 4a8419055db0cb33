/*
 * Checks that random UUIDs carry the version and variant bits of version 4, and that parsing
 * accepts just the 36-character hyphenated form in either letter case. Writing gives uppercase.
 */
#include "platform/foundation/uuid.h"

#include <gtest/gtest.h>

namespace {

using platform::UUID;

TEST(UUID, RandomVersionFourInUppercase) {
    const UUID a = UUID::random();
    const UUID b = UUID::random();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.bytes[6] >> 4, 4);
    // The variant is the top two bits, binary 10, so this byte lies between 0x80 and 0xBF.
    EXPECT_EQ(a.bytes[8] >> 6, 2);
    const std::string text = a.uppercaseString();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(UUID::parse(text), a);
}

TEST(UUID, ParsesOnlyTheStandardText) {
    const UUID expected = *UUID::parse("0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0");
    EXPECT_EQ(expected.bytes[0], 0x0F);
    EXPECT_EQ(expected.bytes[15], 0xF0);
    EXPECT_EQ(UUID::parse("0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0"), expected);
    EXPECT_EQ(expected.uppercaseString(), "0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0");
    // Several of these have the right length of 36, so the positions of hyphens and digits must be
    // checked too.
    for (const char* bad : {"", "0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F", "0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0A",
                            "0F1E2D3C4B5A-4968-8776-A5B4C3D2E1F00", "0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1FG",
                            "{F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F}", "0F1E2D3C 4B5A-4968-8776-A5B4C3D2E1F0"}) {
        EXPECT_FALSE(UUID::parse(bad)) << bad;
    }
    // The view ends one character early although the literal goes on, so parsing must respect its
    // length.
    EXPECT_FALSE(UUID::parse(std::string_view("0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0", 35)));
}

} // namespace
