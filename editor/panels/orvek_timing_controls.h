// The groove timing strip: inline Swing and Humanize knobs. It writes the document's swing and
// humanize itself (not undoable) and sends the mix to the engine.
//
//   Node(OrvekTimingControls{controls}).frame(FlexFrame{.maxWidth = kInfinity}).frame(std::nullopt, 33)
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "controller/controls.h"
#include "platform/ui/node.h"
#include "platform/ui/state.h"

struct OrvekTimingControls {
    std::shared_ptr<OrvekControls> controls;

    // A knob value rounded to a whole percent, halves away from zero.
    static std::uint32_t rounded(double value);
    // Store the rounded value when it differs from the document's, then send the mix.
    static void setSwing(OrvekControls& controls, double value);
    static void setHumanize(OrvekControls& controls, double value);

    orvek::ui::Node body(orvek::ui::BuildContext& context) const;
};
