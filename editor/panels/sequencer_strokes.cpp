// The sequencer's actions: stroke painting, the velocity tap and the header's pattern controls.
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "editor/panels/sequencer.h"
#include "editor/panels/sequencer_levels.h"

std::string OrvekSequencer::rawValue(StrokeMode mode) {
    switch (mode) {
    case StrokeMode::accent: return "Accent";
    case StrokeMode::ghost: return "Ghost";
    case StrokeMode::normal: break;
    }
    return "Velocity";
}

std::uint32_t OrvekSequencer::modeLevel(StrokeMode mode) {
    switch (mode) {
    case StrokeMode::accent: return 2;
    case StrokeMode::ghost: return 3;
    case StrokeMode::normal: break;
    }
    return 1;
}

void OrvekSequencer::Editor::paint(std::int64_t l, std::int64_t s) const {
    auto c = controls.lock();
    if (!c) return;
    // A stroke belongs to one slot and one lane, since its `before` grid and level were taken
    // there. When either has changed, it is recorded first and the code below starts a new one.
    if (const auto& open = marks->stroke; open && (open->slot != c->document.get().slot || open->lane != l)) {
        commitStroke();
    }
    if (std::optional<Stroke> open = marks->stroke) {
        // Fills everything between the last position and this one, in either direction, because a
        // fast drag skips steps: from 7 to 3 it writes 3 to 7.
        c->writeSteps(std::min(open->last, s), std::max(open->last, s), open->value, l);
        open->last = s;
        marks->stroke = std::move(open);
    } else {
        if (lane.set) lane.set(l);
        const OrvekGrid& grid = c->currentGrid();
        const std::uint32_t current = sequencer_levels::at(grid, l, s);
        // The first step decides the level for the whole stroke. Normal mode writes 1 on an empty
        // step and otherwise erases; accent on a ghost step writes 2, and on a step already at 2
        // erases.
        std::uint32_t value = 0;
        if (mode.get() == StrokeMode::normal) {
            value = current == 0 ? 1 : 0;
        } else {
            const std::uint32_t painted = modeLevel(mode.get());
            value = current == painted ? 0 : painted;
        }
        // `grid` refers to the controller's grid, so the stroke must copy it before writeSteps;
        // taken later, the undo entry would start from the painted pattern.
        marks->stroke = Stroke{l, c->document.get().slot, grid, value, s};
        c->writeSteps(s, s, value, l);
    }
    setEditStep(s);
}

void OrvekSequencer::Editor::commitStroke() const {
    // The stroke is closed before it is recorded, so a second commit finds nothing to record.
    std::optional<Stroke> open = std::exchange(marks->stroke, std::nullopt);
    if (!open) return;
    if (auto c = controls.lock()) c->recordGridEdit(open->before, open->slot);
}

void OrvekSequencer::Editor::tapStep(std::int64_t l, std::int64_t s) const {
    paint(l, s);
    commitStroke();
}

void OrvekSequencer::Editor::cycleVelocity(std::int64_t s) const {
    auto c = controls.lock();
    if (!c || !lane.get) return;
    const std::int64_t selected = lane.get();
    // A copy, not a reference: it is the undo state and must not follow the write below.
    const OrvekGrid kept = c->currentGrid();
    const std::uint32_t current = sequencer_levels::at(kept, selected, s);
    // 1 goes to 2, 2 to 3 and 3 back to 1, so a tap here never empties a step.
    const std::uint32_t next = current == 0 ? modeLevel(mode.get()) : current % 3 + 1;
    c->writeSteps(s, s, next, selected);
    c->recordGridEdit(kept, c->document.get().slot);
    setEditStep(s);
}

void OrvekSequencer::Editor::selectLane(std::int64_t l) const {
    commitStroke();
    if (lane.set) lane.set(l);
}

void OrvekSequencer::Editor::selectSlot(std::int64_t slot) const {
    // Committed first, so the stroke is recorded while its own slot is still selected.
    commitStroke();
    if (auto c = controls.lock()) c->selectSlot(slot);
    page.set(0);
}

void OrvekSequencer::Editor::setLength(std::int64_t length) const {
    // The page and the edit step are left alone here; lengthChanged brings them back inside the
    // pattern.
    commitStroke();
    if (auto c = controls.lock()) c->setPatternLength(length);
}

void OrvekSequencer::Editor::clearPattern() const {
    commitStroke();
    if (auto c = controls.lock()) c->clearPattern();
}

void OrvekSequencer::Editor::copyPattern(std::int64_t to) const {
    commitStroke();
    if (auto c = controls.lock()) c->copyPattern(to);
}

// Both step from the page shown, which the stored page may exceed after a change of width.
void OrvekSequencer::Editor::previousPage(std::int64_t shown) const {
    commitStroke();
    page.set(std::max<std::int64_t>(shown - 1, 0));
}

void OrvekSequencer::Editor::nextPage(std::int64_t shown, std::int64_t pages) const {
    commitStroke();
    // On the last page this stays put: page 3 of 4 gives min(4, 3) = 3. The outer limit gives 0
    // when there are no pages.
    page.set(std::max<std::int64_t>(std::min(shown + 1, pages - 1), 0));
}

void OrvekSequencer::Editor::setMode(StrokeMode m) const {
    commitStroke();
    mode.set(m);
}

void OrvekSequencer::Editor::lengthChanged(std::int64_t n, std::int64_t stepsPerPage) const {
    // The product is the first step of the stored page. With 16 steps per page, page 2 starts at
    // step 32: a length of 40 keeps it, a length of 32 returns to the first page.
    if (page.get() * stepsPerPage >= n) page.set(0);
    if (marks->editStep.get() && *marks->editStep.get() >= n) setEditStep(std::nullopt);
}

void OrvekSequencer::Editor::setEditStep(std::optional<std::int64_t> step) const {
    if (marks->editStep.get() != step) marks->editStep = step;
}
