/*
 * Reads and edits 2-bit step levels packed sixteen to a 32-bit word, one page of 16 steps after
 * another. Reading and writing share one path: lane and step are checked, wordIndex picks the word
 * and shift the bits within it. Lanes below 17 live in rows, the others in the optional
 * sampleRows. The pattern length is not consulted, so steps past it can still be read and edited
 * while their words exist.
 */
#include "model/grid.h"

#include <algorithm>
#include <stdexcept>

namespace json = platform::json;

namespace {

constexpr int laneCount = 25;
constexpr int firstSampleLane = 17;

std::uint32_t& word(std::vector<std::uint32_t>& words, std::size_t index) {
    if (index >= words.size()) {
        throw std::out_of_range("OrvekGrid: step outside the grid");
    }
    return words[index];
}

// Sets no upper limit on the step, since that depends on how many words are stored; the later
// index check catches a step that is too large.
void requireLaneAndStep(int lane, int step) {
    if (lane < 0 || lane >= laneCount || step < 0) {
        throw std::out_of_range("OrvekGrid: lane or step outside the grid");
    }
}

// Step 37 is on page 2, so lane 5 is word 2 * 17 + 5 = 39 of rows and lane 18 is word 2 * 8 + 1 =
// 17 of sampleRows.
std::size_t wordIndex(int lane, int step) {
    const auto page = static_cast<std::size_t>(step / 16);
    return lane < firstSampleLane ? page * 17 + static_cast<std::size_t>(lane)
                                  : page * 8 + static_cast<std::size_t>(lane - firstSampleLane);
}

// The first step of a page sits in the lowest bits. Step 37 has remainder 5, giving a shift of 10.
int shift(int step) { return 2 * (step % 16); }

json::Value words(const std::vector<std::uint32_t>& values) {
    json::Value array = json::Value::array();
    for (const std::uint32_t value : values) {
        array.push_back(value);
    }
    return array;
}

std::vector<std::uint32_t> decodeWords(const json::Value& value, std::string_view key) {
    if (!value.is_array()) {
        json::throwMismatch(key);
    }
    std::vector<std::uint32_t> result;
    result.reserve(value.size());
    for (const json::Value& element : value) {
        result.push_back(json::decode<std::uint32_t>(element, key));
    }
    return result;
}

} // namespace

std::uint32_t OrvekGrid::level(int lane, int step) const {
    requireLaneAndStep(lane, step);
    if (lane >= firstSampleLane && !sampleRows) {
        return 0;
    }
    const std::vector<std::uint32_t>& source = lane < firstSampleLane ? rows : *sampleRows;
    const std::size_t index = wordIndex(lane, step);
    if (index >= source.size()) {
        throw std::out_of_range("OrvekGrid: step outside the grid");
    }
    return (source[index] >> shift(step)) & 3u;
}

void OrvekGrid::setLevel(int lane, int step, std::uint32_t value) {
    requireLaneAndStep(lane, step);
    // A larger value would spill into the bits of the following steps.
    if (value > 3) {
        throw std::out_of_range("OrvekGrid: level above 3");
    }
    const std::size_t index = wordIndex(lane, step);
    const auto write = [&](std::vector<std::uint32_t>& words) {
        std::uint32_t& target = word(words, index);
        // Clears the old bits first, since an OR alone could not lower a level. Level 2 at step 37
        // clears 0xC00 and sets 0x800.
        target = (target & ~(3u << shift(step))) | (value << shift(step));
    };
    if (lane < firstSampleLane) {
        write(rows);
        return;
    }
    // Edits a copy, so an out-of-range step throws before sampleRows has changed.
    std::vector<std::uint32_t> pads = sampleRows.value_or(std::vector<std::uint32_t>(32, 0));
    write(pads);
    // Absent and all-zero rows compare unequal, so dropping the zeros lets a grid without sample
    // steps equal itself again after a step is turned on and off.
    if (std::all_of(pads.begin(), pads.end(), [](std::uint32_t w) { return w == 0; })) {
        sampleRows.reset();
    } else {
        sampleRows = std::move(pads);
    }
}

json::Value OrvekGrid::toJSON() const {
    json::Value value = json::Value::object();
    value["rows"] = words(rows);
    value["length"] = length;
    if (sampleRows) {
        value["sampleRows"] = words(*sampleRows);
    }
    return value;
}

OrvekGrid OrvekGrid::fromJSON(const json::Value& value) {
    OrvekGrid grid;
    grid.rows = decodeWords(json::member(value, "rows"), "rows");
    grid.length = json::decodeMember<std::int64_t>(value, "length");
    const auto found = value.find("sampleRows");
    if (found != value.end() && !found->is_null()) {
        grid.sampleRows = decodeWords(*found, "sampleRows");
    } else {
        grid.sampleRows.reset();
    }
    return grid;
}
