#pragma once

#include "platform/ui/host.h"

namespace orvek::ui {

// The look of a presentation: alert and dialog cards, sheet and popover panels around their
// content, menus and the file dialog panels. Their buttons close the presentation.
Node presentationView(Host& host, const Presented& entry);

}  // namespace orvek::ui
