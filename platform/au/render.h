// What a render call carries: action flags, time stamp, buffer list, realtime events, and the
// host's musical-context and transport-state blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <span>

#include "platform/au/status.h"

namespace platform::au {

// Flags the host and the audio unit exchange on each render call.
using RenderActionFlags = std::uint32_t;
namespace renderAction {
inline constexpr RenderActionFlags outputIsSilence = 0x10; // the buffers hold only silence
} // namespace renderAction

struct TimeStamp {
    double sampleTime = 0; // frame position of the buffer's first frame; a host may leave it non-finite
};

// One buffer of a buffer list. A null `data` asks the audio unit to supply the memory.
struct AudioBuffer {
    std::uint32_t channelCount = 0;
    std::uint32_t byteSize = 0;
    void* data = nullptr;
};

// The buffers of one render call; the audio unit may repoint `data` and sets `byteSize`.
using BufferList = std::span<AudioBuffer>;

enum class RenderEventType : std::uint8_t { parameter, parameterRamp, midi, midiSysEx };

using EventSampleTime = std::int64_t;

// An event time meaning "as soon as possible", not a frame position.
inline constexpr EventSampleTime immediateSampleTime = std::numeric_limits<EventSampleTime>::min();

// One entry of the realtime event list, linked in time order through `next`. Only MIDI events
// use `cable`, `length` and `data`.
struct RenderEvent {
    const RenderEvent* next = nullptr;
    EventSampleTime sampleTime = 0;
    RenderEventType type = RenderEventType::midi;
    std::uint8_t cable = 0;
    std::uint16_t length = 0;
    std::uint8_t data[3]{};
};

// Host transport state bits.
using TransportStateFlags = std::uint32_t;
namespace transportState {
inline constexpr TransportStateFlags changed = 1;
inline constexpr TransportStateFlags moving = 2;
inline constexpr TransportStateFlags recording = 4;
inline constexpr TransportStateFlags cycling = 8;
} // namespace transportState

// The host's musical context. Each pointer that is not null asks for that value; the block writes
// only those and answers whether it could.
using MusicalContextBlock =
    std::function<bool(double* currentTempo, double* timeSignatureNumerator, std::int64_t* timeSignatureDenominator,
                       double* currentBeatPosition, std::int64_t* sampleOffsetToNextBeat,
                       double* currentMeasureDownbeatPosition)>;

// The host's transport state, asked the same way.
using TransportStateBlock = std::function<bool(TransportStateFlags* flags, double* currentSamplePosition,
                                               double* cycleStartBeatPosition, double* cycleEndBeatPosition)>;

// Pulls input audio for an effect; instruments ignore it.
using PullInputBlock = std::function<Status(RenderActionFlags& flags, const TimeStamp& timestamp,
                                            std::uint32_t frameCount, std::int64_t inputBusNumber,
                                            BufferList input)>;

// The audio unit's render entry point, called on the host's render thread. `events` is the head of
// the realtime event list or null; `pullInput` may be empty.
using RenderBlock = std::function<Status(RenderActionFlags& flags, const TimeStamp& timestamp,
                                         std::uint32_t frameCount, std::int64_t outputBusNumber, BufferList output,
                                         const RenderEvent* events, const PullInputBlock& pullInput)>;

} // namespace platform::au
