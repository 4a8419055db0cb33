// Reading step levels for the sequencer's cells and bars.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "model/grid.h"

namespace sequencer_levels {

// The level of a step, 0 for a lane or step the grid does not hold.
inline std::uint32_t at(const OrvekGrid& grid, std::int64_t lane, std::int64_t step) {
    if (lane < 0 || lane > 24 || step < 0 || step > 63) return 0;
    try {
        return grid.level(static_cast<int>(lane), static_cast<int>(step));
    } catch (const std::out_of_range&) {
        return 0;
    }
}

} // namespace sequencer_levels
