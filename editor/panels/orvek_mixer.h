// The mixer: one channel strip per lane (colour, name, Gain knob, Pan slider, mute and solo)
// in an adaptive grid, and the bank picker the embedding view supplies in its header.
//
//   Node(OrvekMixer{controls, {8, 9, 10, 11, 12, 13, 14, 15}, bankPicker})
//
// It reads the document at each build and changes the sound only through the controller.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controller/controls.h"
#include "platform/ui/node.h"
#include "platform/ui/state.h"

struct OrvekMixer {
    std::shared_ptr<OrvekControls> controls;
    std::vector<std::int64_t> tracks; // lanes 0 to 16, one strip each, in this order
    orvek::ui::Node bankPicker;

    static constexpr double columnMinimum = 104;
    static constexpr double columnSpacing = 7;
    // "%+.1f dB".
    static std::string gainText(double gain);

    orvek::ui::Node channelStrip(std::int64_t lane) const;
    orvek::ui::Node body(orvek::ui::BuildContext& context) const;
};
