// The undo and redo lists of pattern edits: at most 32 entries between them, newest last.
#include "controller/controls.h"

namespace {

constexpr std::size_t undoLevels = 32;

} // namespace

void OrvekControls::pushUndo(GridEdit edit) {
    undo.modify([&](std::vector<GridEdit>& entries) {
        if (entries.size() >= undoLevels) {
            // Trimming leaves 31 entries, so the push below makes 32; the oldest go first.
            entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(undoLevels - 1));
        }
        entries.push_back(std::move(edit));
    });
    // A new edit makes the undone ones unreachable, so they are dropped.
    if (!redo->empty()) {
        redo = {};
    }
}

void OrvekControls::undoEdit() { moveHistoryEntry(undo, redo, true); }

void OrvekControls::redoEdit() { moveHistoryEntry(redo, undo, false); }

void OrvekControls::moveHistoryEntry(Published<std::vector<GridEdit>>& from, Published<std::vector<GridEdit>>& to,
                                     bool undoing) {
    if (from->empty()) {
        return;
    }
    // The entry is copied because pop_back destroys the original.
    GridEdit entry = from->back();
    from.modify([](std::vector<GridEdit>& entries) { entries.pop_back(); });
    // grid and style refer into entry, so it may be moved only after they have been applied.
    const OrvekGrid& grid = undoing ? entry.before : entry.after;
    const PatternStyle& style = undoing ? entry.styleBefore : entry.styleAfter;
    applyGridEdit(entry.slot, grid.rows, grid.length, grid.sampleRows, undoing ? entry.tempoBefore : entry.tempoAfter,
                  style.kit, style.swing, false);
    selectSlot(entry.slot);
    // The entry goes straight onto the other list; pushUndo would empty the redo list.
    to.modify([&](std::vector<GridEdit>& entries) { entries.push_back(std::move(entry)); });
}
