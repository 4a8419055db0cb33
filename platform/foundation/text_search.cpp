/*
 * Finds a query in UTF-8 texts by comparing both with an ICU collator, and trims white space from
 * the ends of UTF-8 text. A LocalizedSearch converts its query and builds the collator once; the
 * first non-empty text creates the ICU search object, and later texts are set on that same object.
 */
#include "platform/foundation/text_search.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stsearch.h>
#include <unicode/tblcoll.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace platform {

namespace {

icu::UnicodeString utf16(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
}

// The current locale for collation. The C and POSIX locales (ICU's "en_US_POSIX") order case
// as a base-letter difference, which a user search must not see: they collate as their language.
icu::Locale collationLocale() {
    const icu::Locale& current = icu::Locale::getDefault();
    if (std::string_view(current.getVariant()) == "POSIX") return icu::Locale(current.getLanguage());
    return current;
}

// A collator that compares base letters only: case and diacritics are secondary and tertiary
// differences, so primary strength ignores them.
std::unique_ptr<icu::RuleBasedCollator> primaryCollator() {
    // The root locale is the fallback when the current one yields no rule-based collator, the kind
    // StringSearch takes.
    for (const icu::Locale& locale : {collationLocale(), icu::Locale::getRoot()}) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
        auto* rules = dynamic_cast<icu::RuleBasedCollator*>(collator.get());
        if (U_SUCCESS(status) && rules) {
            // Ownership passes from the base-class pointer to the derived one returned below;
            // without the release the collator would be deleted twice.
            collator.release();
            rules->setStrength(icu::Collator::PRIMARY);
            return std::unique_ptr<icu::RuleBasedCollator>(rules);
        }
    }
    throw std::runtime_error("The text collator is not available.");
}

} // namespace

// The search uses the collator without owning it, so the collator is declared first and thus
// destroyed last.
struct LocalizedSearch::Engine {
    icu::UnicodeString query;
    std::unique_ptr<icu::RuleBasedCollator> collator;
    std::optional<icu::StringSearch> search; // made with the first text (ICU refuses an empty one)
};

LocalizedSearch::LocalizedSearch(std::string_view query) : engine(std::make_unique<Engine>()) {
    engine->query = utf16(query);
    // An empty query is answered without collation, so it needs no collator and cannot fail for
    // want of one.
    if (!engine->query.isEmpty()) engine->collator = primaryCollator();
}

// Defined here because destroying or moving the unique_ptr needs Engine to be complete.
LocalizedSearch::~LocalizedSearch() = default;
LocalizedSearch::LocalizedSearch(LocalizedSearch&&) noexcept = default;
LocalizedSearch& LocalizedSearch::operator=(LocalizedSearch&&) noexcept = default;

bool LocalizedSearch::isFoundIn(std::string_view text) {
    if (engine->query.isEmpty()) return true;
    const icu::UnicodeString haystack = utf16(text);
    if (haystack.isEmpty()) return false;
    UErrorCode status = U_ZERO_ERROR;
    if (!engine->search) {
        engine->search.emplace(engine->query, haystack, engine->collator.get(), nullptr, status);
    } else {
        engine->search->setText(haystack, status);
    }
    if (U_FAILURE(status)) {
        // A failed search object is dropped, so the next text starts with a new one.
        engine->search.reset();
        return false;
    }
    const std::int32_t at = engine->search->first(status);
    return U_SUCCESS(status) && at != USEARCH_DONE;
}

bool localizedStandardContains(std::string_view text, std::string_view query) {
    return LocalizedSearch(query).isFoundIn(text);
}

std::string trimmingWhitespaceAndNewlines(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        // Malformed UTF-8 gives a negative c, which ends the trimming and keeps those bytes.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c = 0;
        // Steps back one whole character, never past start. For a space, "ab" and a line feed,
        // start is 1 and end is 3, leaving "ab"; text of white space alone leaves start at length
        // and skips this loop.
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

} // namespace platform
