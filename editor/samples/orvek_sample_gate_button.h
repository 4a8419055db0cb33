// The press-and-hold button of a gated sample pad. The pad sounds while the pointer or the Space
// key holds the button, or from one accessibility activation to the next. Every hold ends with
// exactly one onGate(false): when it is released, when the button loses keyboard focus (also
// when its window does) and when the button leaves the screen.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/node.h"
#include "platform/ui/state.h"

struct OrvekSampleGateButton {
    std::string label;
    std::function<void(bool down)> onGate;

    orvek::ui::Node body(orvek::ui::BuildContext& context) const;
};
