// The genre library's catalogue: the factory library patterns as the browser shows them, their
// genres, the browser's filter and the search rule.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvek.h"

namespace platform {
class LocalizedSearch;
}

// One of the six genres, in the engine's numbering.
class OrvekGenre {
public:
    enum Value : std::uint32_t { house, hipHop, rock, dancehall, pop, dub };
    constexpr OrvekGenre(Value value) : value(value) {} // NOLINT: a case is a genre

    static constexpr std::array<Value, 6> allCases{house, hipHop, rock, dancehall, pop, dub};
    // The genre with this raw value; none for 6 and above.
    static std::optional<OrvekGenre> fromRawValue(std::uint32_t raw);

    constexpr std::uint32_t rawValue() const { return value; }
    std::string displayName() const;
    std::string blurb() const;
    // With no genre: all genres.
    static std::string displayName(std::optional<OrvekGenre> genre);
    static std::string blurb(std::optional<OrvekGenre> genre);

    friend constexpr bool operator==(OrvekGenre, OrvekGenre) = default;

private:
    Value value;
};

// One factory pattern as the browser shows it; `id` is its engine library index.
struct OrvekLibraryEntry {
    std::int64_t id = 0;
    std::string name;
    std::string description;
    OrvekGenre genre = OrvekGenre::house;
    bool starter = false;
    std::int64_t kit = 0; // the suggested kit
    std::int64_t tempo = 0;
    std::int64_t length = 16; // steps
    std::uint32_t swing = 50;

    // Every factory pattern, in engine index order; built once, on first use, from the engine's tables.
    static const std::vector<OrvekLibraryEntry>& catalogue();
    // The entries of `count` records read through `record`: null records and genres above 5 are skipped.
    static std::vector<OrvekLibraryEntry> fromRecords(std::int32_t count,
                                                      const std::function<const OrvekLibraryPattern*(std::int32_t)>& record);

    // Whether a trimmed query is found in the name, genre, description, suggested kit's name or
    // tempo; the empty query matches every entry.
    static bool matches(const OrvekLibraryEntry& entry, std::string_view query);
    static bool matches(const OrvekLibraryEntry& entry, platform::LocalizedSearch& search);

    friend bool operator==(const OrvekLibraryEntry&, const OrvekLibraryEntry&) = default;
};

// The browser's filter; the main view keeps it so that it survives switching sections.
struct OrvekLibraryFilter {
    std::optional<OrvekGenre> genre; // absent: all genres
    std::string query;
    bool startersOnly = false;
    bool useSuggestedKit = true;

    // The catalogue entries this filter keeps, in catalogue order.
    std::vector<OrvekLibraryEntry> apply(const std::vector<OrvekLibraryEntry>& entries) const;

    friend bool operator==(const OrvekLibraryFilter&, const OrvekLibraryFilter&) = default;
};
