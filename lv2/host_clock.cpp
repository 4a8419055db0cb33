/*
 * Holds the last tempo, speed and beat the host sent and extrapolates the beat between positions.
 * A value that is missing or not finite leaves the old one in place.
 */
#include "lv2/host_clock.h"

#include <cmath>

namespace orvek::lv2 {

namespace {
bool finite(const std::optional<double>& value) { return value && std::isfinite(*value); }
} // namespace

void HostClock::apply(const HostPosition& position) {
    known_ = true;
    if (finite(position.beatsPerMinute) && *position.beatsPerMinute > 0) tempo_ = *position.beatsPerMinute;
    if (finite(position.speed)) speed_ = *position.speed;
    if (finite(position.beat)) {
        beat_ = *position.beat;
    } else if (finite(position.bar) && finite(position.barBeat) && finite(position.beatsPerBar)) {
        // Bar 2 of 4 beats with barBeat 1.5 gives beat 9.5.
        beat_ = *position.bar * *position.beatsPerBar + *position.barBeat;
    }
}

void HostClock::advance(std::uint32_t frames, double sampleRate) {
    // At 48000 Hz, tempo 120 and speed 1, 24000 frames are half a second, so one beat.
    if (moving()) beat_ += frames / sampleRate * tempo_ / 60 * speed_;
}

bool HostClock::musicalContext(double* tempo, double* beat) const {
    if (!known_) return false;
    if (tempo != nullptr) *tempo = tempo_;
    if (beat != nullptr) *beat = beat_;
    return true;
}

bool HostClock::transportState(platform::au::TransportStateFlags* flags) const {
    if (!known_) return false;
    if (flags != nullptr) *flags = moving() ? platform::au::transportState::moving : 0;
    return true;
}

} // namespace orvek::lv2
