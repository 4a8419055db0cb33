// The Patterns section's slot list: one row per pattern slot with its length; a slot button
// opens the slot in the sequencer, "Copy current here" copies the current pattern into another
// slot (one undoable edit that selects it). The content is padded and drawn as a panel card.
//
//   OrvekPatternSlots{controls, [state] { state->section = OrvekView::Section::sequencer; }}
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controller/controls.h"
#include "platform/ui/node.h"
#include "platform/ui/state.h"

struct OrvekPatternSlots {
    std::shared_ptr<OrvekControls> controls;
    std::function<void()> showSequencer; // run after a slot button selects its slot

    // "Pattern A" to "Pattern D".
    static std::string slotName(std::int64_t slot);
    // Selects the slot (nothing happens in the controller when it is selected already), then
    // shows the Sequencer section.
    void slotTapped(std::int64_t slot) const;

    orvek::ui::Node body(orvek::ui::BuildContext& context) const;
    orvek::ui::Node slotList() const;
    orvek::ui::Node slotRow(std::int64_t slot) const;
};
