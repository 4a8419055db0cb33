/*
 * Checks percentage texts under several ICU locales by switching the default locale, since the
 * function under test takes no locale argument.
 */
#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <string>

#include "platform/foundation/number_format.h"

namespace {

void use(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name), status);
    ASSERT_TRUE(U_SUCCESS(status)) << name;
}

} // namespace

TEST(NumberFormat, PercentagesFollowTheCurrentLocaleWithTheirFractionDigits) {
    // The default locale is shared by the whole process, so the last line has to put it back for
    // later tests.
    const icu::Locale saved = icu::Locale::getDefault();
    use("en_US");
    EXPECT_EQ(platform::localizedPercent(0.25, 1), "25.0%");
    EXPECT_EQ(platform::localizedPercent(1, 1), "100.0%");
    EXPECT_EQ(platform::localizedPercent(0.12345, 1), "12.3%");
    use("en_US_POSIX"); // the C locale
    EXPECT_EQ(platform::localizedPercent(0.25, 1), "25.0%");
    use("de_DE");
    EXPECT_EQ(platform::localizedPercent(0.25, 1), "25,0\u00a0%");
    use(saved.getName());
}
