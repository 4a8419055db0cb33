// Per-allocation render storage of the audio unit: fallback buffers, converted MIDI events and the
// host blocks captured at allocation.
#pragma once

#include <cstdint>
#include <memory>

#include "audiounit/orvek_audio_unit.h"
#include "orvek.h"
#include "platform/au/render.h"

struct OrvekAudioUnit::RenderStorage {
    static constexpr std::uint32_t eventCapacity = 1024;   // events kept per render call
    static constexpr std::uint32_t eventExamineLimit = 2048; // list entries looked at per render call

    // What the host said about its transport for one buffer. transport: 0 unknown, 1 stopped,
    // 2 moving.
    struct HostTiming {
        double tempo = 0;
        double beatPosition = 0;
        std::int32_t transport = 0;
    };

    // Buffers are left uninitialised.
    RenderStorage(std::uint32_t capacity, platform::au::MusicalContextBlock musicalContext,
                  platform::au::TransportStateBlock transport);

    // Asks the transport block for its flags, then the musical context for tempo and beat. Only
    // when both blocks exist and both answer true is the transport 1 or 2.
    HostTiming hostTiming() const;

    // Converts the MIDI events of more than two bytes into `events`, in list order, with frames
    // relative to the buffer and clamped into it; returns the number kept.
    std::uint32_t collectEvents(const platform::au::RenderEvent* head, double bufferSampleTime,
                                std::uint32_t frameCount) const;

    const std::unique_ptr<float[]> left;
    const std::unique_ptr<float[]> right;
    const std::unique_ptr<float[]> interleaved;
    const std::unique_ptr<OrvekMIDIEvent[]> events;
    const std::uint32_t capacity;
    const platform::au::MusicalContextBlock musicalContext;
    const platform::au::TransportStateBlock transport;
};
