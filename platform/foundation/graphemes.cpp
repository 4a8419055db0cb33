/*
 * Splits UTF-8 text at the character boundaries that an ICU break iterator finds. The results are
 * views into the caller's bytes, so they are valid only as long as that text is.
 */
#include "platform/foundation/graphemes.h"

#include <memory>

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include "platform/foundation/error.h"

namespace platform {

namespace {

struct TextCloser {
    void operator()(UText* text) const { utext_close(text); }
};
struct BreakCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};

} // namespace

std::vector<std::string_view> graphemeClusters(std::string_view utf8) {
    std::vector<std::string_view> clusters;
    if (utf8.empty()) {
        return clusters;
    }
    // ICU calls do nothing once status holds a failure, so a single check after them is enough.
    UErrorCode status = U_ZERO_ERROR;
    // Offsets of a UTF-8 UText are byte offsets into the text.
    std::unique_ptr<UText, TextCloser> text(
        utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status));
    std::unique_ptr<UBreakIterator, BreakCloser> iterator(ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &status));
    if (U_SUCCESS(status)) {
        ubrk_setUText(iterator.get(), text.get(), &status);
    }
    if (U_FAILURE(status)) {
        throw Error("The text could not be split into characters.");
    }
    std::int32_t start = ubrk_first(iterator.get());
    // Each boundary ends one cluster and starts the next: "e" with a two-byte combining accent,
    // then "x", has boundaries 0, 3 and 4.
    for (std::int32_t end = ubrk_next(iterator.get()); end != UBRK_DONE; end = ubrk_next(iterator.get())) {
        clusters.push_back(utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        start = end;
    }
    return clusters;
}

} // namespace platform
