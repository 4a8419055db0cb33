// The plugin's C interface: no exception leaves it.
#include <cstring>

#include <lv2/state/state.h>

#include "lv2/descriptor.h"
#include "lv2/plugin.h"
#include "lv2/uris.h"

namespace orvek::lv2 {

namespace {

// Every callback below gets back the pointer that instantiate released to the host, so the cast
// holds only for such a handle and only until cleanup deletes it.
Plugin* plugin(LV2_Handle handle) { return static_cast<Plugin*>(handle); }

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
    try {
        // Ownership passes to the host here, and cleanup takes it back.
        return Plugin::create(rate, features).release();
    } catch (...) {
        // A null handle is how LV2 reports a failed instantiation.
        return nullptr;
    }
}

void connectPort(LV2_Handle handle, std::uint32_t port, void* data) { plugin(handle)->connectPort(port, data); }

void activate(LV2_Handle handle) {
    // The LV2 activate callback returns void, so a failure cannot be reported to the host.
    try {
        plugin(handle)->activate();
    } catch (...) {
        // Unallocated, the audio unit answers every render call with silence.
    }
}

void run(LV2_Handle handle, std::uint32_t frames) { plugin(handle)->run(frames); }

void deactivate(LV2_Handle handle) { plugin(handle)->deactivate(); }

void cleanup(LV2_Handle handle) { delete plugin(handle); }

LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, std::uint32_t,
                      const LV2_Feature* const*) {
    try {
        return plugin(handle)->save(store, state);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                         std::uint32_t, const LV2_Feature* const*) {
    try {
        return plugin(handle)->restore(retrieve, state);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

const void* extensionData(const char* uri) {
    // Static because the host uses the returned pointer after this call ends.
    static const LV2_State_Interface state{save, restore};
    // Compares the text, since the host's URI string is a different pointer.
    if (std::strcmp(uri, LV2_STATE__interface) == 0) return &state;
    return nullptr;
}

} // namespace

const LV2_Descriptor* pluginDescriptor() {
    // Initialised by position, so the callbacks must stay in LV2_Descriptor's field order.
    static const LV2_Descriptor descriptor{pluginUri, instantiate, connectPort, activate, run, deactivate, cleanup,
                                           extensionData};
    return &descriptor;
}

} // namespace orvek::lv2
