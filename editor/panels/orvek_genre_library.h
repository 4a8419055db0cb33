// The genre library browser: genre chips, a search field, the starters and suggested-kit
// switches, the result line and one card per factory pattern the filter keeps. It changes
// nothing but the filter; Load goes through `onLoad`.
//
//   OrvekGenreLibrary{slot, width, filterBinding, [](std::int64_t id, bool useSuggestedKit) { ... }}
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/panels/orvek_library_entry.h"
#include "platform/ui/binding.h"
#include "platform/ui/node.h"
#include "platform/ui/state.h"

struct OrvekGenreLibrary {
    std::int64_t slot = 0; // the current pattern slot, 0 to 3
    double width = 0;      // the width available to the browser
    orvek::ui::Binding<OrvekLibraryFilter> filter;
    std::function<void(std::int64_t id, bool useSuggestedKit)> onLoad;

    // From this width on, the cards stand in two columns.
    static constexpr double twoColumnWidth = 765;

    // The catalogue entries the current filter keeps, in catalogue order.
    std::vector<OrvekLibraryEntry> filteredEntries() const;
    // Hands the entry's engine index and the suggested-kit switch to `onLoad`.
    void load(const OrvekLibraryEntry& entry) const;
    void selectGenre(std::optional<OrvekGenre> genre) const;
    void clearSearch() const;
    void toggleStarters() const;

    // "12 patterns · Load to pattern B".
    static std::string resultLine(std::size_t count, std::int64_t slot);
    // "House · 125 BPM · 2 bars" and "Voltage · 58% swing".
    static std::string tempoLine(const OrvekLibraryEntry& entry);
    static std::string feelLine(const OrvekLibraryEntry& entry);

    orvek::ui::Node body(orvek::ui::BuildContext& context) const;

    // --- Parts of the view ---
    orvek::ui::Node header(const OrvekLibraryFilter& current) const;
    orvek::ui::Node genreChips(const OrvekLibraryFilter& current) const;
    orvek::ui::Node genreChip(std::optional<OrvekGenre> genre, bool selected) const;
    orvek::ui::Node searchField(const OrvekLibraryFilter& current) const;
    orvek::ui::Node filterBar(const OrvekLibraryFilter& current, std::size_t count) const;
    orvek::ui::Node startersButton(bool on) const;
    orvek::ui::Node resultCount(std::size_t count) const;
    orvek::ui::Node results(const std::vector<OrvekLibraryEntry>& entries) const;
    orvek::ui::Node card(const OrvekLibraryEntry& entry) const;
    orvek::ui::Node cardHeader(const OrvekLibraryEntry& entry) const;
    orvek::ui::Node cardFooter(const OrvekLibraryEntry& entry) const;
    orvek::ui::Node cardDetails(const OrvekLibraryEntry& entry) const;

private:
    // Applies a change to the filter, writing it only when it changes something.
    void edit(const std::function<void(OrvekLibraryFilter&)>& change) const;
};
