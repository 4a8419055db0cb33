#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <string>

#include "platform/foundation/text_search.h"

using platform::localizedStandardContains;
using platform::LocalizedSearch;
using platform::trimmingWhitespaceAndNewlines;

namespace {

// Searches under a given locale, whatever the environment's is.
class TextSearch : public ::testing::Test {
protected:
    void SetUp() override { use("en_US"); }
    void TearDown() override { use(saved.getName()); }
    static void use(const char* name) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
        ASSERT_TRUE(U_SUCCESS(status)) << name;
    }
    icu::Locale saved = icu::Locale::getDefault();
};

} // namespace

TEST_F(TextSearch, ContainmentIgnoresCaseAndDiacriticsButNotOrder) {
    struct Case {
        const char* text;
        const char* query;
        bool found;
    } cases[] = {
        {"Piano House", "house", true},
        {"Piano House", "HOUSE", true},
        {"Piano House", "o Ho", true},          // across a word boundary, as one piece
        {"Cafe Beat", "caf\u00e9", true},        // accent in the query only
        {"Caf\u00e9 Beat", "cafe", true},        // accent in the text only
        {"Cafe\u0301 Beat", "CAF\u00c9", true},  // decomposed in the text, composed in the query
        {"Na\u00efve", "naive", true},
        {"Voltage", "voltage", true},
        {"122", "12", true},
        {"House", "House 122", false},
        {"Quiet to Loud", "loud quiet", false},  // words are not searched apart
        {"Club Four", "four club", false},
        {"Club Four", "clubs", false},
        {"", "a", false},
        {"anything", "", true},
        {"", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(localizedStandardContains(c.text, c.query), c.found) << c.text << " / " << c.query;
    }
}

TEST_F(TextSearch, OnePreparedQuerySearchesManyTexts) {
    LocalizedSearch search("ride");
    EXPECT_TRUE(search.isFoundIn("A bright ride grows"));
    EXPECT_FALSE(search.isFoundIn(""));
    EXPECT_FALSE(search.isFoundIn("Rim Verse"));
    EXPECT_TRUE(search.isFoundIn("RIDE"));
    LocalizedSearch moved = std::move(search);
    EXPECT_TRUE(moved.isFoundIn("Warehouse Ride"));
}

TEST_F(TextSearch, InvalidUtf8IsSearchedAsReplacementCharacters) {
    EXPECT_TRUE(localizedStandardContains("kick \xff\xfe snare", "snare"));
    EXPECT_FALSE(localizedStandardContains("\xc3", "a"));
    EXPECT_TRUE(localizedStandardContains("ab\xff", "\xfe"));
}

TEST_F(TextSearch, TrimmingRemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    struct Case {
        std::string text, trimmed;
    } cases[] = {
        {"  house  ", "house"},
        {"\t\n house 122\r\n", "house 122"},
        {"   ", ""},
        {"", ""},
        {"\u00a0\u3000dub\u2028", "dub"},  // no-break and ideographic spaces, line separator
        {"a  b", "a  b"},
        {" \xff ", "\xff"},                 // invalid bytes are kept
    };
    for (const auto& c : cases) EXPECT_EQ(trimmingWhitespaceAndNewlines(c.text), c.trimmed) << c.text;
}

TEST_F(TextSearch, FollowsTheCurrentLocale) {
    // Turkish pairs dotted i with dotted capital İ and dotless ı with I.
    EXPECT_TRUE(localizedStandardContains("RIDE", "ride"));
    use("tr_TR");
    EXPECT_FALSE(localizedStandardContains("RIDE", "ride"));
    EXPECT_TRUE(localizedStandardContains("R\u0130DE", "ride"));
    use("en_US_POSIX"); // the C locale still ignores case
    EXPECT_TRUE(localizedStandardContains("RIDE", "ride"));
}
