// The read-only list of the synthesis layers a lane's voice is built from in the current kit:
// the lane's name, then Transient, Body and Tail as the kit's patch has them, or the acid
// lane's one line.
//
//   Node(OrvekLayers{controls, 3})
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controller/controls.h"
#include "platform/ui/node.h"
#include "platform/ui/state.h"

struct OrvekLayers {
    std::shared_ptr<OrvekControls> controls;
    std::int64_t lane = 0;

    // The lines shown below the name, as (text, symbol), for a lane and the kit's layer mask.
    static std::vector<std::pair<std::string, std::string>> lines(std::int64_t lane, std::int32_t mask);

    orvek::ui::Node body(orvek::ui::BuildContext& context) const;
};
