// Numbers formatted for people under the current locale, on ICU.
#pragma once

#include <string>

namespace platform {

// A fraction as a percentage with exactly `fractionDigits` fraction digits under the process's
// current (ICU default) locale: 0.25 with one digit is "25.0%" in English, "25,0 %" in German.
std::string localizedPercent(double fraction, int fractionDigits);

} // namespace platform
