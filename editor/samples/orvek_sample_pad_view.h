// The Samples bank of the standalone editor: a header, the grid of the eight pad cells from
// which pads are selected, triggered, held and stopped, the editor of the selected pad and,
// while that pad is gated and sounds, a button that stops it.
//
// The view owns no pad data: it draws the states it is given and reports every intent through
// its callbacks; the main view builds it again with the new states.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "controller/sample_pad_state.h"
#include "platform/runtime/observable.h"
#include "platform/ui/node.h"
#include "platform/ui/presentation_types.h"
#include "platform/ui/state.h"

struct OrvekSamplePadView {
    std::vector<OrvekSamplePadState> pads; // index 0 to 7: pads 1 to 8
    std::int64_t selectedPad = 0;          // clamped to 0 to 7 wherever it is used
    std::function<void(std::int64_t pad)> onSelect, onTrigger, onStop, onImport;
    std::function<void(std::int64_t pad, bool down)> onGate;
    std::function<void(std::int64_t pad, const OrvekSamplePadEdit& edit)> onEdit;
    // When given, the pads' isPlaying comes from this mask of sounding pads (bit n for pad n)
    // instead of `pads`, and a change of it builds again only the cells and the stop button it
    // concerns.
    const platform::runtime::Published<std::uint32_t>* soundingPads = nullptr;

    // The file type of the audio importer: the files a pad takes.
    static orvek::ui::FileType importableAudio();

    // The state of pad i, or the default (empty) state for an index the list does not hold.
    OrvekSamplePadState pad(std::int64_t i) const;
    // K: the selected pad within 0 to 7.
    std::int64_t selected() const;

    orvek::ui::Node body(orvek::ui::BuildContext& context) const;

private:
    // Builds `content` with pad n's state, following `soundingPads` on its own when given.
    orvek::ui::Node following(std::int64_t n, std::function<orvek::ui::Node(const OrvekSamplePadState&)> content) const;
    orvek::ui::Node cell(std::int64_t n, const OrvekSamplePadState& state) const;
    orvek::ui::Node cellControl(std::int64_t n, const OrvekSamplePadState& state) const;
    orvek::ui::Node bankStopButton(const OrvekSamplePadState& state) const;
};
