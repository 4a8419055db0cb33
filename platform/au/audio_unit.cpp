/*
 * Provides the shared defaults of an audio unit around one flag, renderResourcesAllocated_:
 * allocation sets it, deallocation clears it, and while it is set, changes to bus formats and to
 * the maximum frame count are refused. The component description is checked once, on construction,
 * and supplies the identity that fullState reports.
 */
#include "platform/au/audio_unit.h"

namespace platform::au {

AudioUnit::AudioUnit(const ComponentDescription& description, InstantiationOptions options)
    : description_(description), options_(options) {
    if (description.componentType == 0 || description.componentSubType == 0 ||
        description.componentManufacturer == 0) {
        throw Error(status::invalidParameter, "The component description does not name an audio unit.");
    }
}

// Bus::setFormat turns a false answer into formatNotSupported, so by default formats are settled
// before allocation or after deallocation.
bool AudioUnit::shouldChangeToFormat(const AudioFormat&, const Bus&) { return !renderResourcesAllocated_; }

void AudioUnit::setMaximumFramesToRender(std::uint32_t frames) {
    if (frames == 0) throw Error(status::invalidParameter, "The maximum frame count must be at least 1.");
    if (renderResourcesAllocated_) {
        throw Error(status::cannotDoInCurrentContext,
                    "The maximum frame count cannot change while render resources are allocated.");
    }
    maximumFramesToRender_ = frames;
}

void AudioUnit::allocateRenderResources() { renderResourcesAllocated_ = true; }

void AudioUnit::deallocateRenderResources() { renderResourcesAllocated_ = false; }

std::optional<plist::Dictionary> AudioUnit::fullState() const {
    return plist::Dictionary{{"type", plist::Value(description_.componentType)},
                             {"subtype", plist::Value(description_.componentSubType)},
                             {"manufacturer", plist::Value(description_.componentManufacturer)}};
}

void AudioUnit::setFullState(const std::optional<plist::Dictionary>&) {}

} // namespace platform::au
