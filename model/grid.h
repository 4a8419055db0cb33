// One pattern slot as the project stores it: 2-bit step levels of the drum, acid and sample lanes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/foundation/json_coding.h"

struct OrvekGrid {
    // Lane l (0 to 16) of page q at rows[q * 17 + l]; 68 words in a valid grid.
    std::vector<std::uint32_t> rows = std::vector<std::uint32_t>(68, 0);
    // Steps that play: 16, 32 or 64 in a valid grid.
    std::int64_t length = 16;
    // Pad p (lane 17 + p) of page q at sampleRows[q * 8 + p]; 32 words when present, absent when
    // every sample step is off.
    std::optional<std::vector<std::uint32_t>> sampleRows;

    // Level 0 to 3 of a step of lane 0 to 24; 0 for a sample lane without sampleRows. Throws
    // std::out_of_range for a lane or step outside the grid.
    std::uint32_t level(int lane, int step) const;

    // Replaces the two bits of the step. A sample lane creates sampleRows as 32 zero words when
    // absent and removes them when the write leaves every word 0. Throws std::out_of_range for a
    // lane or step outside the grid or a value above 3.
    void setLevel(int lane, int step, std::uint32_t value);

    // A grid with 32 zero sampleRows differs from the same grid without them.
    bool operator==(const OrvekGrid&) const = default;

    // Keys "rows", "length" and, only when present, "sampleRows".
    platform::json::Value toJSON() const;
    // "sampleRows" missing or null reads as absent. Counts are not checked.
    static OrvekGrid fromJSON(const platform::json::Value& value);
};
