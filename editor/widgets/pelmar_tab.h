#pragma once

#include <functional>
#include <string>

#include "editor/widgets/palette.h"
#include "platform/ui/node.h"
#include "platform/ui/state.h"

// An upper-case text tab, underlined in its tint while selected.
struct PelmarTab {
  std::string title;
  bool selected = false;
  orvek::ui::Color tint = OrvekPalette::accentOrange;
  std::function<void()> action;

  orvek::ui::Node body(orvek::ui::BuildContext& context) const;
};
