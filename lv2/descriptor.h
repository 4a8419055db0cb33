// The C entry points of the plugin and of its editor; the bundle's libraries export them alone.
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

namespace orvek::lv2 {

const LV2_Descriptor* pluginDescriptor();
const LV2UI_Descriptor* editorDescriptor();

} // namespace orvek::lv2
