/*
 * Builds a new ICU percent formatter on each call, so a changed default locale applies at once,
 * with printf-style text as the fallback.
 */
#include "platform/foundation/number_format.h"

#include <cstdio>
#include <memory>

#include <unicode/numfmt.h>
#include <unicode/unistr.h>

namespace platform {

std::string localizedPercent(double fraction, int fractionDigits) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createPercentInstance(icu::Locale::getDefault(), status));
    if (U_SUCCESS(status) && format) {
        // Equal bounds pad with zeros or round.
        format->setMinimumFractionDigits(fractionDigits);
        format->setMaximumFractionDigits(fractionDigits);
        icu::UnicodeString text;
        format->format(fraction, text);
        std::string out;
        text.toUTF8String(out);
        return out;
    }
    char buffer[64];
    // ICU scales by 100 itself; here it is explicit: 0.25 becomes 25.
    std::snprintf(buffer, sizeof buffer, "%.*f%%", fractionDigits, fraction * 100);
    return buffer;
}

} // namespace platform
