// The Quick Ideas: variations of every played page of the current slot.
#include "controller/controls.h"

namespace {

using Idea = OrvekControls::Idea;

constexpr int pageSteps = 16;
constexpr int lastPatternLane = 16;
constexpr int energySteps[] = {2, 6, 10, 14};
constexpr int variationLanes[] = {2, 3, 6, 9, 12};

// Changes the 16 steps that begin at n, the first step of a page; the caller must make sure that
// the page exists in the grid.
void applyToPage(OrvekGrid& grid, Idea idea, int n) {
    switch (idea) {
    case Idea::energy:
        for (const int k : energySteps) {
            // Only silent steps are filled, so existing levels on lane 3 survive, while lane 0
            // gets level 2 on the page's first step whatever was there.
            if (grid.level(3, n + k) == 0) {
                grid.setLevel(3, n + k, 1);
            }
        }
        grid.setLevel(0, n, 2);
        break;
    case Idea::sparse:
        for (int lane = 0; lane <= lastPatternLane; ++lane) {
            // Visits offsets 1, 3, up to 15. Even offsets and steps at level 2 are kept.
            for (int k = 1; k < pageSteps; k += 2) {
                if (grid.level(lane, n + k) != 2) {
                    grid.setLevel(lane, n + k, 0);
                }
            }
        }
        break;
    case Idea::fill:
        grid.setLevel(7, n + 12, 3);
        grid.setLevel(8, n + 13, 3);
        grid.setLevel(1, n + 14, 3);
        grid.setLevel(15, n + 15, 2);
        break;
    case Idea::variation:
        for (const int lane : variationLanes) {
            // Rotates offsets 8 to 15 one step to the right. Going downwards reads each step
            // before it is overwritten; the old step 15 is saved first and wraps round to 8, so a
            // hit at 15 moves to 8 and one at 8 moves to 9.
            const std::uint32_t last = grid.level(lane, n + 15);
            for (int step = n + 15; step > n + 8; --step) {
                grid.setLevel(lane, step, grid.level(lane, step - 1));
            }
            grid.setLevel(lane, n + 8, last);
        }
        break;
    }
}

} // namespace

std::string_view OrvekControls::rawValue(Idea idea) {
    switch (idea) {
    case Idea::energy:
        return "More Energy";
    case Idea::sparse:
        return "Less Busy";
    case Idea::fill:
        return "Fills";
    case Idea::variation:
        return "Variation";
    }
    return {};
}

void OrvekControls::applyIdea(Idea idea) {
    OrvekGrid grid = currentGrid();
    const auto pages = static_cast<std::int64_t>(grid.rows.size() / ORVEK_TRACKS);
    // The cap keeps the loop within the stored rows. A length of 32 gives n = 0 and 16, and later
    // pages stay as they are.
    const std::int64_t length = std::min(grid.length, pages * pageSteps);
    for (std::int64_t n = 0; n < length; n += pageSteps) {
        applyToPage(grid, idea, static_cast<int>(n));
    }
    // All pages go in as one edit, so a single undo reverts the whole idea.
    applyGridEdit(document->slot, std::move(grid.rows), grid.length, std::move(grid.sampleRows), document->tempo,
                  std::nullopt, std::nullopt, true);
}
