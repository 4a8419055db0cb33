// The master effects panel: a title and the Filter, Drive and Comp rows, exactly one of them
// (or none) expanded. A fresh panel opens with Filter expanded.
//
//   Node(OrvekEffects{controls})
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "controller/controls.h"
#include "platform/ui/node.h"
#include "platform/ui/state.h"

struct OrvekEffects {
    std::shared_ptr<OrvekControls> controls;

    // The expanded row after its name is pressed: pressing the open row closes it (-1).
    static std::int64_t toggleRow(std::int64_t expanded, std::int64_t row) { return expanded == row ? -1 : row; }

    orvek::ui::Node body(orvek::ui::BuildContext& context) const;
};
