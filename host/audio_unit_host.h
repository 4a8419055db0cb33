// Loads the audio unit the way a plugin host does: sets the output format and the maximum frame
// count, offers a transport and a musical context, allocates render resources and pulls the render
// block buffer by buffer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "audiounit/orvek_audio_unit.h"
#include "platform/au/render.h"

namespace orvek::host {

// The host's transport: stopped at `startBeat`, or moving from it at `tempo`.
struct HostTransport {
    double tempo = 120;
    double startBeat = 0;
    bool moving = false;
};

struct HostSetup {
    double sampleRate = 48000;
    std::uint32_t maximumFrames = 512;
    bool interleaved = false;
    HostTransport transport;
};

class AudioUnitHost {
public:
    // Throws HostError when the unit refuses the setup. Without a unit it creates one.
    explicit AudioUnitHost(const HostSetup& setup, std::shared_ptr<OrvekAudioUnit> unit = nullptr);
    ~AudioUnitHost();

    AudioUnitHost(const AudioUnitHost&) = delete;
    AudioUnitHost& operator=(const AudioUnitHost&) = delete;

    OrvekAudioUnit& unit() { return *unit_; }
    OrvekEngine* engine() { return unit_->instrument->pointer; }

    // MIDI events to deliver, at sample times from the first rendered frame; sorted here.
    void schedule(std::vector<platform::au::RenderEvent> events);

    // Renders the next `frames` (at most the maximum) into `left` and `right`, handing the unit
    // the events due in this buffer. Throws HostError on a render error.
    void render(std::uint32_t frames, float* left, float* right);

    // Frames rendered so far: the sample time of the next buffer.
    std::uint64_t position() const { return position_; }

    // The host's beat position at a sample time.
    double beatAt(double sampleTime) const;

private:
    bool musicalContext(double* tempo, double* numerator, std::int64_t* denominator, double* beat,
                        std::int64_t* offsetToNextBeat, double* downbeat) const;
    bool transportState(platform::au::TransportStateFlags* flags, double* samplePosition, double* cycleStart,
                        double* cycleEnd) const;

    HostSetup setup_;
    std::shared_ptr<OrvekAudioUnit> unit_;
    platform::au::RenderBlock renderBlock_;
    std::vector<platform::au::RenderEvent> events_;
    std::size_t nextEvent_ = 0;
    std::vector<float> interleaved_;
    std::uint64_t position_ = 0;
};

// The notes and controllers of a Standard MIDI File as render events at their sample times,
// with the file's tempo changes or else `tempo` (BPM).
std::vector<platform::au::RenderEvent> midiRenderEvents(const std::filesystem::path& file, double tempo,
                                                        std::uint32_t rate);

} // namespace orvek::host
