/*
 * Translates the project between its own vectors and 64-bit fields and the engine's fixed-size
 * records. On the way in, a document that passes isValid is packed into one workspace record with
 * its mix and handed over in a single call, then the sample-pad rows follow slot by slot. On the
 * way out, a workspace becomes a document without sample rows or pads, so a trip through both
 * directions loses them.
 */
#include "model/engine_bridge.h"

#include <algorithm>
#include <cstddef>

#include "model/document.h"
#include "model/sound.h"

namespace {

// Copies at most N values. A shorter source leaves the tail of the target as it was, so the caller
// has to zero the target first, as mix does.
template <std::size_t N>
void copyInto(float (&target)[N], const std::vector<float>& source) {
    std::copy_n(source.begin(), std::min(source.size(), N), target);
}

} // namespace

OrvekMix OrvekSound::mix() const {
    OrvekMix result{};
    copyInto(result.voices, voices);
    copyInto(result.macros, macros);
    copyInto(result.effects, effects);
    result.muted = muted;
    result.solo = solo;
    result.swing = swing;
    result.humanize = humanize;
    return result;
}

// The vectors take the lengths of the engine's arrays, whatever lengths a new sound starts with.
OrvekSound OrvekSound::fromMix(const OrvekMix& mix) {
    OrvekSound sound;
    sound.voices.assign(std::begin(mix.voices), std::end(mix.voices));
    sound.macros.assign(std::begin(mix.macros), std::end(mix.macros));
    sound.effects.assign(std::begin(mix.effects), std::end(mix.effects));
    sound.muted = mix.muted;
    sound.solo = mix.solo;
    sound.swing = mix.swing;
    sound.humanize = mix.humanize;
    return sound;
}

void pushSampleRows(OrvekEngine* engine, std::int64_t slot,
                    const std::optional<std::vector<std::uint32_t>>& sampleRows) {
    if (engine == nullptr || slot < 0 || slot >= ORVEK_SLOTS) {
        return;
    }
    // Starting from zeros lets absent rows still reach the engine, as 32 words with all steps off.
    std::uint32_t words[32]{};
    if (sampleRows) {
        std::copy_n(sampleRows->begin(), std::min<std::size_t>(sampleRows->size(), 32), words);
    }
    orvek_sample_pattern(engine, static_cast<std::uint32_t>(slot), words);
}

void OrvekDocument::restoreEngine(OrvekEngine* engine) const {
    // Nothing is sent until the whole document has passed; the unchecked indexing and the 68-word
    // copies below rely on that.
    if (engine == nullptr || !isValid()) {
        return;
    }
    // Validation guarantees that every integer fits an unsigned 32-bit word.
    OrvekWorkspace workspace{};
    workspace.current.kit = static_cast<std::uint32_t>(kit);
    workspace.current.tempo = static_cast<std::uint32_t>(tempo);
    workspace.current.followsHost = followsHost ? 1 : 0;
    for (std::size_t index = 0; index < ORVEK_SLOTS; ++index) {
        const OrvekGrid& grid = patterns[index];
        std::copy_n(grid.rows.begin(), 68, workspace.patterns[index].rows);
        workspace.patterns[index].length = static_cast<std::uint32_t>(grid.length);
    }
    workspace.mix = sound.mix();
    workspace.slot = static_cast<std::uint32_t>(slot);
    orvek_restore_workspace(engine, &workspace);
    // The workspace record is filled without sample rows, so they go separately after the restore,
    // also for slots that have none.
    for (std::int64_t index = 0; index < ORVEK_SLOTS; ++index) {
        pushSampleRows(engine, index, patterns[static_cast<std::size_t>(index)].sampleRows);
    }
}

OrvekDocument OrvekDocument::fromWorkspace(const OrvekWorkspace& workspace) {
    OrvekDocument document;
    // A new document already holds four grids, which are filled in place. The finished document is
    // not validated here.
    for (std::size_t index = 0; index < ORVEK_SLOTS; ++index) {
        OrvekGrid& grid = document.patterns[index];
        const OrvekPattern& pattern = workspace.patterns[index];
        grid.rows.assign(std::begin(pattern.rows), std::end(pattern.rows));
        grid.length = pattern.length;
        grid.sampleRows.reset();
    }
    document.sound = OrvekSound::fromMix(workspace.mix);
    document.kit = workspace.current.kit;
    document.tempo = workspace.current.tempo;
    document.followsHost = workspace.current.followsHost != 0;
    document.slot = workspace.slot;
    document.samplePads.reset();
    return document;
}
