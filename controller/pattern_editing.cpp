// Painting steps, overdub, the lane preview, the settings beside the pattern, and the undoable
// pattern operations, all of which change a slot through applyGridEdit.
#include <algorithm>

#include "controller/controls.h"
#include "model/engine_bridge.h"

using platform::runtime::Task;

namespace {

constexpr std::int64_t lastLane = 24;
constexpr std::int64_t lastPatternLane = ORVEK_TRACKS - 1;
constexpr std::int64_t stepsPerPage = 16;

bool isPatternLength(std::int64_t length) { return length == 16 || length == 32 || length == 64; }

// The record starts zeroed and the copy stops at the shorter of the two sizes, so short rows leave
// the rest at 0 and long ones cannot overrun the array.
OrvekPattern patternRecord(const std::vector<std::uint32_t>& rows, std::int64_t length) {
    OrvekPattern pattern{};
    std::copy_n(rows.begin(), std::min<std::size_t>(rows.size(), std::size(pattern.rows)), pattern.rows);
    pattern.length = static_cast<std::uint32_t>(length);
    return pattern;
}

} // namespace

// The reference points into the document, so callers that need the state before a change must copy
// the grid first. A slot out of range makes at() throw.
const OrvekGrid& OrvekControls::currentGrid() const {
    return document->patterns.at(static_cast<std::size_t>(document->slot));
}

// Sets one lane to a level from 0 to 3 over an inclusive range of steps, in the document first and
// then in the engine. A bad argument drops the whole write. No undo entry is made here: the caller
// keeps a copy of the grid and passes it to recordGridEdit afterwards.
void OrvekControls::writeSteps(std::int64_t from, std::int64_t to, std::uint32_t value, std::int64_t lane) {
    // The limit comes from the stored rows, not from the pattern's length: four pages of rows
    // allow steps 0 to 63 even when the length is 16.
    const std::int64_t steps = static_cast<std::int64_t>(currentGrid().rows.size() / ORVEK_TRACKS) * stepsPerPage;
    if (lane < 0 || lane > lastLane || from < 0 || from > to || to >= steps || value > 3) {
        return;
    }
    OrvekGrid grid = currentGrid();
    for (std::int64_t step = from; step <= to; ++step) {
        grid.setLevel(static_cast<int>(lane), static_cast<int>(step), value);
    }
    if (grid == currentGrid()) {
        return;
    }
    const std::int64_t slot = document->slot;
    document.modify([&](OrvekDocument& d) { d.patterns[static_cast<std::size_t>(slot)] = grid; });
    OrvekEngine* const e = engine->pointer;
    // Lanes above the pattern tracks are kept in sampleRows, which is sent to the engine as a
    // whole.
    if (lane > lastPatternLane) {
        pushSampleRows(e, slot, grid.sampleRows);
        return;
    }
    // Only the touched pages are sent. Steps 14 to 18 span pages 14 / 16 = 0 and 18 / 16 = 1, so
    // two words go out, each found at page * ORVEK_TRACKS + lane.
    for (std::int64_t page = from / stepsPerPage; page <= to / stepsPerPage; ++page) {
        const auto word = grid.rows[static_cast<std::size_t>(page * ORVEK_TRACKS + lane)];
        orvek_set_page_track(e, static_cast<std::uint32_t>(page), static_cast<std::uint32_t>(lane), word);
    }
}

// Reads the state after the edit from the document, so it must run once the steps are written.
// Several writes between the copy and this call become one undo entry. The tempo is the same on
// both sides because painting does not change it.
void OrvekControls::recordGridEdit(const OrvekGrid& before, std::int64_t slot) {
    if (slot < 0 || slot >= static_cast<std::int64_t>(document->patterns.size())) {
        return;
    }
    const OrvekGrid& after = document->patterns[static_cast<std::size_t>(slot)];
    if (before == after) {
        return;
    }
    pushUndo(GridEdit{slot, before, after, document->tempo, document->tempo, {}, {}});
}

void OrvekControls::hitLane(std::int64_t lane) {
    if (lane < 0 || lane > lastLane) {
        return;
    }
    // The hit is written only while recording with the playhead inside the pattern; the preview
    // starts either way.
    const std::int64_t step = playhead.get();
    if (recording.get() && step >= 0 && step < currentGrid().length) {
        // This must be a copy: writeSteps changes the grid that currentGrid() refers to, and a
        // reference would then compare equal to the result.
        const OrvekGrid before = currentGrid();
        writeSteps(step, step, 1, lane);
        recordGridEdit(before, document->slot);
    }
    platform::runtime::startTask(runLanePreview(shared_from_this(), static_cast<std::uint32_t>(lane)));
}

// The coroutine is given its own shared_ptr, which keeps the controller and its engine handle
// alive while it waits for audio. If audio cannot be enabled, no preview sounds.
Task<void> OrvekControls::runLanePreview(std::shared_ptr<OrvekControls> self, std::uint32_t lane) {
    auto audio = self->enableAudio();
    if (co_await audio) {
        orvek_preview(self->engine->pointer, lane); // ignores sample lanes
    }
}

void OrvekControls::toggleRecording() {
    recording = !recording.get();
    // Recording needs a moving playhead, so it starts playback unless the host drives the
    // transport. Turning recording off leaves playback running.
    if (recording.get() && !document->followsHost) {
        play();
    }
}

void OrvekControls::setKit(std::int64_t kit) {
    if (kit < 0 || kit >= ORVEK_KITS || kit == document->kit) {
        return;
    }
    document.modify([&](OrvekDocument& d) { d.kit = kit; });
    orvek_set_kit(engine->pointer, static_cast<std::uint32_t>(kit));
}

void OrvekControls::setTempo(std::int64_t bpm) {
    // Values out of range are pulled to the nearest limit, so 300 becomes 240 and 10 becomes 40.
    // The comparison that follows uses the clamped value.
    const std::int64_t tempo = std::clamp<std::int64_t>(bpm, 40, 240);
    if (tempo == document->tempo) {
        return;
    }
    document.modify([&](OrvekDocument& d) { d.tempo = tempo; });
    orvek_set_tempo(engine->pointer, static_cast<std::uint32_t>(tempo));
}

void OrvekControls::setFollowsHost(bool on) {
    if (!hosted || on == document->followsHost) {
        return;
    }
    // Playback is stopped before the clock source changes in the document and the engine.
    stop();
    document.modify([&](OrvekDocument& d) { d.followsHost = on; });
    orvek_set_host_sync(engine->pointer, on ? 1 : 0);
}

void OrvekControls::selectSlot(std::int64_t slot) {
    if (slot < 0 || slot >= static_cast<std::int64_t>(document->patterns.size()) || slot == document->slot) {
        return;
    }
    document.modify([&](OrvekDocument& d) { d.slot = slot; });
    orvek_select_slot(engine->pointer, static_cast<std::uint32_t>(slot));
}

void OrvekControls::setPatternLength(std::int64_t length) {
    const OrvekGrid& grid = currentGrid();
    if (!isPatternLength(length) || length == grid.length) {
        return;
    }
    // The rows are passed on in full, so shortening from 64 to 16 keeps the later pages, and
    // lengthening again brings them back.
    applyGridEdit(document->slot, grid.rows, length, grid.sampleRows, document->tempo, std::nullopt, std::nullopt, true);
}

void OrvekControls::clearPattern() {
    // The empty sampleRows argument removes the sample lanes' steps too; length, tempo, kit and
    // swing stay.
    applyGridEdit(document->slot, std::vector<std::uint32_t>(68, 0), currentGrid().length, std::nullopt,
                  document->tempo, std::nullopt, std::nullopt, true);
}

void OrvekControls::copyPattern(std::int64_t to) {
    if (to < 0 || to >= static_cast<std::int64_t>(document->patterns.size()) || to == document->slot) {
        return;
    }
    const OrvekGrid grid = currentGrid();
    applyGridEdit(to, grid.rows, grid.length, grid.sampleRows, document->tempo, std::nullopt, std::nullopt, true);
    // Selection follows even when the target already held the same grid and applyGridEdit had
    // nothing to do.
    selectSlot(to);
}

// Replaces a slot's grid and the tempo, and also the kit and swing when they are given; an empty
// optional leaves the current value. The order is check, compare, record undo, engine, document.
// Input that does not fit is ignored without a message, and an edit that changes nothing makes no
// undo entry and no engine call.
void OrvekControls::applyGridEdit(std::int64_t slot, std::vector<std::uint32_t> rows, std::int64_t length,
                                  std::optional<std::vector<std::uint32_t>> sampleRows, std::int64_t tempo,
                                  std::optional<std::int64_t> kit, std::optional<std::uint32_t> swing,
                                  bool recordUndo) {
    const bool fits = slot >= 0 && slot < static_cast<std::int64_t>(document->patterns.size()) &&
                      rows.size() == std::size(OrvekPattern{}.rows) && (!sampleRows || sampleRows->size() == 32);
    if (!fits) {
        return;
    }
    const OrvekGrid before = document->patterns[static_cast<std::size_t>(slot)];
    OrvekGrid grid{std::move(rows), length, std::move(sampleRows)};
    // Only real changes count. Asking for kit 3 when the document has kit 3 leaves the kit out of
    // the undo entry, so undoing the pattern does not touch it.
    const bool kitChanges = kit && *kit != document->kit;
    const bool swingChanges = swing && *swing != document->sound.swing;
    if (grid == before && tempo == document->tempo && !kitChanges && !swingChanges) {
        return;
    }
    // The entry has to be built before the document is replaced below, since it reads the old
    // tempo, kit and swing from it.
    if (recordUndo) {
        pushUndo(GridEdit{
            slot,
            before,
            grid,
            document->tempo,
            tempo,
            PatternStyle{kitChanges ? std::optional(document->kit) : std::nullopt,
                         swingChanges ? std::optional(document->sound.swing) : std::nullopt},
            PatternStyle{kitChanges ? kit : std::nullopt, swingChanges ? swing : std::nullopt},
        });
    }
    // All changes are gathered in a copy, so the document is replaced by one assignment, with no
    // state in between that has the new grid but the old tempo.
    OrvekDocument next = document.get();
    next.patterns[static_cast<std::size_t>(slot)] = grid;
    next.tempo = tempo;
    if (kit) {
        next.kit = *kit;
    }
    if (swing) {
        next.sound.swing = *swing;
    }
    OrvekEngine* const e = engine->pointer;
    const OrvekPattern pattern = patternRecord(grid.rows, grid.length);
    // -1 is passed for a kit or swing that was not given, which is why both are cast to signed
    // types.
    orvek_apply_pattern(e, static_cast<std::uint32_t>(slot), &pattern, static_cast<std::uint32_t>(tempo),
                        kit ? static_cast<std::int32_t>(*kit) : -1, swing ? static_cast<std::int32_t>(*swing) : -1);
    pushSampleRows(e, slot, grid.sampleRows);
    document = std::move(next);
}
