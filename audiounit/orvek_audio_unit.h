// The instrument audio unit: owns the engine, declares one stereo output bus, negotiates its
// format, allocates render storage and renders through the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "controller/engine_handle.h"
#include "model/document.h"
#include "platform/au/audio_unit.h"

class OrvekAudioUnit final : public platform::au::AudioUnit, public std::enable_shared_from_this<OrvekAudioUnit> {
    struct Key {
        explicit Key() = default;
    };

public:
    struct RenderStorage;

    // The component this audio unit registers as.
    static platform::au::ComponentDescription description();

    // Creates the engine and the unit. Stops the process when the engine cannot be allocated;
    // errors of the base class and of the bus are thrown.
    static std::shared_ptr<OrvekAudioUnit> create(
        const platform::au::ComponentDescription& description = OrvekAudioUnit::description(),
        platform::au::InstantiationOptions options = platform::au::InstantiationOptions::none);

    OrvekAudioUnit(Key, const platform::au::ComponentDescription& description,
                   platform::au::InstantiationOptions options);
    ~OrvekAudioUnit() override;

    const std::shared_ptr<OrvekEngineHandle> instrument;
    const std::shared_ptr<platform::au::Bus> output;

    platform::au::BusArray& inputBusses() override;
    platform::au::BusArray& outputBusses() override;
    std::vector<std::int32_t> channelCapabilities() const override;
    std::int64_t virtualMIDICableCount() const override;

    // Only `output`, only before allocation, only 2 channels of 32-bit float.
    bool shouldChangeToFormat(const platform::au::AudioFormat& format, const platform::au::Bus& bus) override;

    void allocateRenderResources() override;
    void deallocateRenderResources() override;

    // The block holds the unit weakly; once the unit is gone it answers `uninitialized`.
    platform::au::RenderBlock internalRenderBlock() override;

    // The base state with the project under "Orvek" (version 3, the workspace as JSON data); the
    // base state unchanged when the project cannot be encoded.
    std::optional<platform::plist::Dictionary> fullState() const override;
    // Hands the state to the base class, then restores a valid "Orvek" entry of version 1, 2 or 3
    // into the engine; anything else leaves the engine as it was.
    void setFullState(const std::optional<platform::plist::Dictionary>& state) override;
    // The project of a state's valid "Orvek" entry, or nothing.
    static std::optional<OrvekDocument> savedDocument(const platform::plist::Dictionary& state);

private:
    platform::au::Status render(platform::au::RenderActionFlags& flags, const platform::au::TimeStamp& timestamp,
                                std::uint32_t frameCount, std::int64_t outputBusNumber,
                                platform::au::BufferList output, const platform::au::RenderEvent* events);

    std::optional<platform::au::BusArray> inputs;
    std::optional<platform::au::BusArray> outputs;
    std::unique_ptr<RenderStorage> storage; // present exactly while render resources are allocated
};
