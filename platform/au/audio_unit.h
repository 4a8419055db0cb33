// The audio unit base class: component description, busses, format negotiation, render resources
// and the host's blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/au/bus.h"
#include "platform/au/format.h"
#include "platform/au/render.h"
#include "platform/au/status.h"
#include "platform/foundation/property_list.h"

namespace platform::au {

// A four-character code, first character in the highest byte.
constexpr std::uint32_t fourCharCode(const char (&code)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

// The kinds of audio unit a description can name.
namespace componentType {
inline constexpr std::uint32_t instrument = fourCharCode("inst");
inline constexpr std::uint32_t effect = fourCharCode("efct");
} // namespace componentType

struct ComponentDescription {
    std::uint32_t componentType = 0;
    std::uint32_t componentSubType = 0;
    std::uint32_t componentManufacturer = 0;
    std::uint32_t componentFlags = 0;
    std::uint32_t componentFlagsMask = 0;

    bool operator==(const ComponentDescription&) const = default;
};

enum class InstantiationOptions : std::uint32_t { none = 0, loadOutOfProcess = 1, loadInProcess = 2 };

class AudioUnit {
public:
    // Throws Error (invalidParameter) when the description leaves its type, subtype or
    // manufacturer zero.
    AudioUnit(const ComponentDescription& description, InstantiationOptions options);
    virtual ~AudioUnit() = default;

    AudioUnit(const AudioUnit&) = delete;
    AudioUnit& operator=(const AudioUnit&) = delete;

    const ComponentDescription& componentDescription() const { return description_; }
    InstantiationOptions instantiationOptions() const { return options_; }

    virtual BusArray& inputBusses() = 0;
    virtual BusArray& outputBusses() = 0;

    // Pairs of (input, output) channel counts the unit supports; empty: any.
    virtual std::vector<std::int32_t> channelCapabilities() const { return {}; }
    virtual std::int64_t virtualMIDICableCount() const { return 0; }

    // Asked by a bus of this unit before it takes a new format. By default: any format while
    // render resources are not allocated.
    virtual bool shouldChangeToFormat(const AudioFormat& format, const Bus& bus);

    // The most frames one render call may ask for. Throws Error (invalidParameter) for 0 and
    // (cannotDoInCurrentContext) while render resources are allocated.
    std::uint32_t maximumFramesToRender() const { return maximumFramesToRender_; }
    void setMaximumFramesToRender(std::uint32_t frames);

    // Set by the host; either may be empty. Subclasses read them when allocating.
    const MusicalContextBlock& musicalContextBlock() const { return musicalContextBlock_; }
    void setMusicalContextBlock(MusicalContextBlock block) { musicalContextBlock_ = std::move(block); }
    const TransportStateBlock& transportStateBlock() const { return transportStateBlock_; }
    void setTransportStateBlock(TransportStateBlock block) { transportStateBlock_ = std::move(block); }

    bool renderResourcesAllocated() const { return renderResourcesAllocated_; }

    // Called by the host before rendering and after it. Overrides call the base class: first when
    // allocating, last when deallocating. Allocation may throw.
    virtual void allocateRenderResources();
    virtual void deallocateRenderResources();

    // A new block that renders this unit; the host calls it on its render thread.
    virtual RenderBlock internalRenderBlock() = 0;

    // The state the host keeps in its project. The base class reports the component's identity
    // ("type", "subtype", "manufacturer") and has nothing of its own to restore.
    virtual std::optional<plist::Dictionary> fullState() const;
    // What the host saved, or nothing. Called on the host's calling thread.
    virtual void setFullState(const std::optional<plist::Dictionary>& state);

private:
    ComponentDescription description_;
    InstantiationOptions options_;
    std::uint32_t maximumFramesToRender_ = 1024;
    MusicalContextBlock musicalContextBlock_;
    TransportStateBlock transportStateBlock_;
    bool renderResourcesAllocated_ = false;
};

} // namespace platform::au
