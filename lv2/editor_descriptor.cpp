// The editor's C interface: a UI that shows its own window (show and idle interfaces) and reaches
// the plugin in the same process through instance access. No exception leaves it.
#include <cstring>

#include <lv2/core/lv2_util.h>
#include <lv2/instance-access/instance-access.h>

#include "lv2/descriptor.h"
#include "lv2/editor.h"
#include "lv2/plugin.h"
#include "lv2/uris.h"

namespace orvek::lv2 {

namespace {

Editor* editor(LV2UI_Handle handle) { return static_cast<Editor*>(handle); }

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function, LV2UI_Controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features) {
    auto* instance = static_cast<Plugin*>(lv2_features_data(features, LV2_INSTANCE_ACCESS_URI));
    if (instance == nullptr) return nullptr;
    if (widget != nullptr) *widget = nullptr;
    try {
        return new Editor(instance->unit());
    } catch (...) {
        return nullptr;
    }
}

void cleanup(LV2UI_Handle handle) { delete editor(handle); }

// The editor reads the engine itself; it has no ports to follow.
void portEvent(LV2UI_Handle, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {}

int show(LV2UI_Handle handle) {
    try {
        editor(handle)->show();
        return 0;
    } catch (...) {
        return 1;
    }
}

int hide(LV2UI_Handle handle) {
    editor(handle)->hide();
    return 0;
}

// Non-zero once the window is closed.
int idle(LV2UI_Handle handle) {
    try {
        return editor(handle)->idle() ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

const void* extensionData(const char* uri) {
    static const LV2UI_Show_Interface showInterface{show, hide};
    static const LV2UI_Idle_Interface idleInterface{idle};
    if (std::strcmp(uri, LV2_UI__showInterface) == 0) return &showInterface;
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
    return nullptr;
}

} // namespace

const LV2UI_Descriptor* editorDescriptor() {
    static const LV2UI_Descriptor descriptor{editorUri, instantiate, cleanup, portEvent, extensionData};
    return &descriptor;
}

} // namespace orvek::lv2
