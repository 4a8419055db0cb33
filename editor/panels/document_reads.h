// Parts of the project document that views read, as values to observe: a view that observes
// only the parts it shows builds again only when one of them changes.
//
//   observe(context, controls->document, [](const OrvekDocument& d) {
//       return std::tuple(d.slot, document_reads::currentLength(d), document_reads::laneNames(d));
//   });
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

#include "editor/panels/sequencer_levels.h"
#include "model/document.h"

namespace document_reads {

// The current slot's pattern; none for a slot the document does not hold.
inline const OrvekGrid* currentGrid(const OrvekDocument& document) {
    if (document.slot < 0 || document.slot >= static_cast<std::int64_t>(document.patterns.size())) return nullptr;
    return &document.patterns[static_cast<std::size_t>(document.slot)];
}

inline std::int64_t currentLength(const OrvekDocument& document) {
    const OrvekGrid* grid = currentGrid(document);
    return grid ? grid->length : 0;
}

// The level of a step of the current pattern, 0 for a lane or step it does not hold.
inline std::uint32_t level(const OrvekDocument& document, std::int64_t lane, std::int64_t step) {
    const OrvekGrid* grid = currentGrid(document);
    return grid ? sequencer_levels::at(*grid, lane, step) : 0;
}

// What the lanes' names come from (OrvekControls::laneName): the kit and the pads' settings.
inline auto laneNames(const OrvekDocument& document) { return std::tuple(document.kit, document.samplePads); }

// Every pattern's length.
inline std::vector<std::int64_t> lengths(const OrvekDocument& document) {
    std::vector<std::int64_t> out;
    out.reserve(document.patterns.size());
    for (const OrvekGrid& grid : document.patterns) out.push_back(grid.length);
    return out;
}

// Tune, pan, decay and gain of lane 0 to 16; 0 for a value the sound does not hold.
inline std::tuple<float, float, float, float> voice(const OrvekSound& sound, std::int64_t lane) {
    const auto at = [&](std::int64_t k) {
        const auto i = static_cast<std::size_t>(lane * 4 + k);
        return lane >= 0 && i < sound.voices.size() ? sound.voices[i] : 0.0f;
    };
    return {at(0), at(1), at(2), at(3)};
}

} // namespace document_reads
