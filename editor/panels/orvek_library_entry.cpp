/*
 * Copies the engine's factory pattern records into entries the browser can show, and filters them
 * by genre, starter flag and search text. The catalogue is built through fromRecords(), which
 * takes its record source as a function and so also works on other tables. Filtering returns
 * copies and leaves the catalogue untouched.
 */
#include "editor/panels/orvek_library_entry.h"

#include <string>

#include "editor/shell/kit_names.h"
#include "platform/foundation/text_search.h"

namespace {

struct GenreTexts {
    const char* name;
    const char* blurb;
};

// Indexed directly by the genre's value, so the rows must stay in the order of OrvekGenre::Value.
constexpr std::array<GenreTexts, 6> genreTexts{{
    {"House", "Steady kicks, offbeat hats, and club percussion."},
    {"Hip hop", "Swung boom bap, open pockets, and half-time trap."},
    {"Rock", "Straight backbeats, rim-led verses, and tom fills."},
    {"Dancehall", "Syncopated kick, rim, and clap pockets with space for bass."},
    {"Pop", "Verses, hooks, and section changes."},
    {"Dub", "One drop, rockers, and steppers with room between hits."},
}};

std::string text(const char* utf8) { return utf8 ? std::string(utf8) : std::string(); }

} // namespace

// Engine numbers enter here, and the range check keeps the lookups in genreTexts within bounds: 5
// gives Dub, 6 gives none.
std::optional<OrvekGenre> OrvekGenre::fromRawValue(std::uint32_t raw) {
    if (raw >= allCases.size()) return std::nullopt;
    return OrvekGenre(allCases[raw]);
}

std::string OrvekGenre::displayName() const { return genreTexts[value].name; }

std::string OrvekGenre::blurb() const { return genreTexts[value].blurb; }

std::string OrvekGenre::displayName(std::optional<OrvekGenre> genre) {
    return genre ? genre->displayName() : "All genres";
}

std::string OrvekGenre::blurb(std::optional<OrvekGenre> genre) {
    return genre ? genre->blurb() : "Pick a starter, then change a few steps to make it yours.";
}

std::vector<OrvekLibraryEntry> OrvekLibraryEntry::fromRecords(
    std::int32_t count, const std::function<const OrvekLibraryPattern*(std::int32_t)>& record) {
    std::vector<OrvekLibraryEntry> entries;
    for (std::int32_t i = 0; i < count; ++i) {
        const OrvekLibraryPattern* r = record(i);
        if (!r) continue;
        auto genre = OrvekGenre::fromRawValue(r->genre);
        if (!genre) continue;
        // The id is the engine index, not the position in the result. If record 1 of three is
        // null, the entries have ids 0 and 2, and loading by id still finds the right pattern. The
        // texts are copied, with null becoming empty.
        entries.push_back({i, text(r->name), text(r->description), *genre, r->advanced == 0, r->kit, r->tempo,
                           r->pattern.length, r->swing});
    }
    return entries;
}

const std::vector<OrvekLibraryEntry>& OrvekLibraryEntry::catalogue() {
    // A function-local static: built exactly once, also when two first uses race.
    static const std::vector<OrvekLibraryEntry> entries =
        fromRecords(orvek_library_pattern_count(), [](std::int32_t i) { return orvek_library_pattern(i); });
    return entries;
}

// The tempo is searched as its decimal digits, so a number typed in the search field can find a
// pattern. The caller prepares the search once and reuses it across entries.
bool OrvekLibraryEntry::matches(const OrvekLibraryEntry& entry, platform::LocalizedSearch& search) {
    return search.isFoundIn(entry.name) || search.isFoundIn(entry.genre.displayName()) ||
           search.isFoundIn(entry.description) || search.isFoundIn(kitName(entry.kit)) ||
           search.isFoundIn(std::to_string(entry.tempo));
}

// Expects a query that is already trimmed; a lone space is not treated as empty here.
bool OrvekLibraryEntry::matches(const OrvekLibraryEntry& entry, std::string_view query) {
    if (query.empty()) return true;
    platform::LocalizedSearch search(query);
    return matches(entry, search);
}

// A query of nothing but whitespace trims to empty and filters nothing out. The conditions are
// combined, so an entry must pass all that are set, and the genre and starter checks run before
// the text search. useSuggestedKit plays no part in what is kept.
std::vector<OrvekLibraryEntry> OrvekLibraryFilter::apply(const std::vector<OrvekLibraryEntry>& entries) const {
    const std::string q = platform::trimmingWhitespaceAndNewlines(query);
    platform::LocalizedSearch search(q);
    std::vector<OrvekLibraryEntry> kept;
    for (const OrvekLibraryEntry& entry : entries) {
        if (genre && !(*genre == entry.genre)) continue;
        if (startersOnly && !entry.starter) continue;
        if (!q.empty() && !OrvekLibraryEntry::matches(entry, search)) continue;
        kept.push_back(entry);
    }
    return kept;
}
