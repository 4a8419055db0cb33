/*
 * Exports the editor's descriptor at index 0; null ends the host's search.
 */
#include "lv2/descriptor.h"

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? orvek::lv2::editorDescriptor() : nullptr;
}
