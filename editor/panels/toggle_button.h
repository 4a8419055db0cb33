// The M and S buttons of the mixer strips and the inspector's Mix header: a letter in a fixed
// frame, lit while the lane's bit is set, with the selected trait while it is.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/node.h"

orvek::ui::Node laneToggleButton(std::string letter, double width, double height, bool on, std::string label,
                                 std::function<void()> action);
