#pragma once

#include "platform/ui/node.h"

// The card background: a rounded gradient behind the content and a hairline border over it.
// Applied with `content.modifier(PelmarPanel{})`.
struct PelmarPanel {
  static constexpr double cornerRadius = 9;
  orvek::ui::Node operator()(const orvek::ui::Node& content) const;
};
