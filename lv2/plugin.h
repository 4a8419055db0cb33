// The LV2 instrument around the audio unit: one atom input (MIDI and the host's time position)
// and two audio outputs, rendered through the audio unit's render block, with the audio unit's
// full state saved and restored through the state interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "audiounit/orvek_audio_unit.h"
#include "lv2/host_clock.h"
#include "platform/au/render.h"

namespace orvek::lv2 {

class Plugin {
public:
    enum Port : std::uint32_t { events = 0, outLeft = 1, outRight = 2 };

    // Events kept from one run() call; later ones in the same call are dropped.
    static constexpr std::uint32_t eventCapacity = 2048;

    // Null when the host offers no urid:map (said through its log when it has one).
    static std::unique_ptr<Plugin> create(double sampleRate, const LV2_Feature* const* features);
    ~Plugin();

    void connectPort(std::uint32_t port, void* data);
    // Allocates the audio unit's render resources for the host's maximum block length.
    void activate();
    void deactivate();
    // Real-time: no allocation, no lock.
    void run(std::uint32_t frames);

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    // The audio unit, which the editor reaches through instance access.
    const std::shared_ptr<OrvekAudioUnit>& unit() const { return unit_; }
    std::uint32_t maximumFrames() const { return maximumFrames_; }

private:
    struct Urids;
    // maximumFrames 0: the audio unit's default.
    Plugin(double sampleRate, LV2_URID_Map* map, LV2_Log_Log* log, std::uint32_t maximumFrames);

    void readPosition(const LV2_Atom_Object* object);
    void queueMidi(const LV2_Atom_Event* event, std::uint32_t frame);
    // Renders frames [from, to) of this run() call in render calls of at most maximumFrames.
    void renderSpan(std::uint32_t from, std::uint32_t to);
    void logError(const std::string& message) const;

    const double sampleRate_;
    LV2_Log_Log* const log_;
    std::unique_ptr<Urids> urids_;
    std::shared_ptr<OrvekAudioUnit> unit_;
    const std::uint32_t maximumFrames_; // the host's, or else the audio unit's default
    platform::au::RenderBlock renderBlock_;
    const platform::au::PullInputBlock noInput_; // an instrument pulls no input
    HostClock clock_;

    const LV2_Atom_Sequence* eventPort_ = nullptr;
    float* left_ = nullptr;
    float* right_ = nullptr;

    std::vector<platform::au::RenderEvent> pending_; // eventCapacity entries, allocated once
    std::uint32_t pendingCount_ = 0;
    std::uint32_t pendingFirst_ = 0;
    std::int64_t sampleTime_ = 0; // of the current run() call's first frame
};

} // namespace orvek::lv2
