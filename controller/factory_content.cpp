// Loading the engine's factory grooves and library patterns into the current slot.
#include <algorithm>

#include "controller/controls.h"

// A negative kit gives an empty list. Each entry carries the engine's own index, so a null groove
// at index 2 leaves a gap in the ids (0, 1, 3) instead of shifting later ones, and
// loadFactoryGroove can hand the id straight back to the engine.
std::vector<OrvekControls::FactoryGroove> OrvekControls::factoryGrooves() const {
    std::vector<FactoryGroove> grooves;
    if (document->kit < 0) {
        return grooves;
    }
    const auto kit = static_cast<std::uint32_t>(document->kit);
    const std::int32_t count = orvek_factory_groove_count(kit);
    for (std::int32_t index = 0; index < count; ++index) {
        if (const OrvekFactoryGroove* groove = orvek_factory_groove(kit, static_cast<std::uint32_t>(index))) {
            grooves.push_back(FactoryGroove{index, groove->name != nullptr ? groove->name : "", groove->state.tempo});
        }
    }
    return grooves;
}

void OrvekControls::loadFactoryGroove(std::int64_t id) {
    if (id < 0 || id > UINT32_MAX || document->kit < 0) {
        return;
    }
    const OrvekFactoryGroove* groove =
        orvek_factory_groove(static_cast<std::uint32_t>(document->kit), static_cast<std::uint32_t>(id));
    if (groove == nullptr) {
        return;
    }
    // The size has to match the rows of OrvekPattern, or applyGridEdit drops the edit without a
    // message. Words past the groove's own rows stay 0.
    std::vector<std::uint32_t> rows(68, 0);
    std::copy(std::begin(groove->state.rows), std::end(groove->state.rows), rows.begin()); // page 0
    // While following the host, the document's tempo is kept and the groove's is ignored.
    const std::int64_t tempo = document->followsHost ? document->tempo : groove->state.tempo;
    applyGridEdit(document->slot, std::move(rows), 16, currentGrid().sampleRows, tempo, std::nullopt, std::nullopt,
                  true);
}

void OrvekControls::loadLibraryPattern(std::int64_t index, bool useKit) {
    // The upper bound keeps the cast to std::int32_t below from changing the index.
    if (index < 0 || index > INT32_MAX) {
        return;
    }
    const OrvekLibraryPattern* pattern = orvek_library_pattern(static_cast<std::int32_t>(index));
    if (pattern == nullptr) {
        return;
    }
    std::vector<std::uint32_t> rows(std::begin(pattern->pattern.rows), std::end(pattern->pattern.rows));
    const std::int64_t tempo = document->followsHost ? document->tempo : pattern->tempo;
    // Swing is applied with every library pattern, the kit only on request; the slot's sample rows
    // are passed back unchanged.
    applyGridEdit(document->slot, std::move(rows), pattern->pattern.length, currentGrid().sampleRows, tempo,
                  useKit ? std::optional<std::int64_t>(pattern->kit) : std::nullopt, pattern->swing, true);
}
