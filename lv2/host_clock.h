// The host's transport as time:Position events describe it, run forward between them, and
// answered to the audio unit as its musical context and transport state.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/au/render.h"

namespace orvek::lv2 {

// What one time:Position carried; each field the host left out stays empty.
struct HostPosition {
    std::optional<double> beatsPerMinute{};
    std::optional<double> speed{};
    std::optional<double> beat{}; // time:beat, beats since the start
    std::optional<double> bar{}; // time:bar with time:barBeat and time:beatsPerBar
    std::optional<double> barBeat{};
    std::optional<double> beatsPerBar{};
};

class HostClock {
public:
    // Takes what the position says; a beat position comes from time:beat, else from bar,
    // barBeat and beatsPerBar when all three are given.
    void apply(const HostPosition& position);
    // Moves the beat on by `frames` while the transport rolls.
    void advance(std::uint32_t frames, double sampleRate);

    bool known() const { return known_; }
    bool moving() const { return speed_ > 0; }
    double tempo() const { return tempo_; }
    double beat() const { return beat_; }

    // The audio unit's questions. Before the host sent its first position both answer false,
    // so the project runs from its own transport.
    bool musicalContext(double* tempo, double* beat) const;
    bool transportState(platform::au::TransportStateFlags* flags) const;

private:
    bool known_ = false;
    double tempo_ = 120;
    double speed_ = 0;
    double beat_ = 0;
};

} // namespace orvek::lv2
