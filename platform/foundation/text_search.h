// Locale-aware text search for user queries, on ICU: a query is found in a text when it occurs
// there as one contiguous piece, ignoring differences of case and diacritics under the current
// locale ("house" is in "Piano House", "cafe" in "Café" and "café" in "cafe").
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

// One query, prepared once and searched for in many texts. Texts and query are UTF-8; bytes that
// are not valid UTF-8 count as replacement characters. Not for use on two threads at once.
class LocalizedSearch {
public:
    // Under the process's current (ICU default) locale.
    explicit LocalizedSearch(std::string_view query);
    ~LocalizedSearch();
    LocalizedSearch(LocalizedSearch&&) noexcept;
    LocalizedSearch& operator=(LocalizedSearch&&) noexcept;

    // The empty query is found in every text, the empty text holds only the empty query.
    bool isFoundIn(std::string_view text);

private:
    struct Engine;
    std::unique_ptr<Engine> engine;
};

// Whether `text` contains `query` by the rule above.
bool localizedStandardContains(std::string_view text, std::string_view query);

// The text without the white space and line breaks (Unicode's White_Space characters) at its start and end.
std::string trimmingWhitespaceAndNewlines(std::string_view text);

} // namespace platform
