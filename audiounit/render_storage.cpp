/*
 * Holds the memory a render call needs and translates host data into the engine's terms. The
 * constructor makes all the allocations, so timing queries and event conversion only fill what
 * already exists. `collectEvents` overwrites the event array from its start on each call, so its
 * result is valid until the next one.
 */
#include "audiounit/render_storage.h"

#include <cmath>
#include <utility>

namespace au = platform::au;

// The capacity is widened before doubling, so the interleaved size cannot wrap in 32 bits.
OrvekAudioUnit::RenderStorage::RenderStorage(std::uint32_t capacity, au::MusicalContextBlock musicalContext,
                                             au::TransportStateBlock transport)
    : left(std::make_unique_for_overwrite<float[]>(capacity)),
      right(std::make_unique_for_overwrite<float[]>(capacity)),
      interleaved(std::make_unique_for_overwrite<float[]>(2 * static_cast<std::size_t>(capacity))),
      events(std::make_unique_for_overwrite<OrvekMIDIEvent[]>(eventCapacity)),
      capacity(capacity),
      musicalContext(std::move(musicalContext)),
      transport(std::move(transport)) {}

OrvekAudioUnit::RenderStorage::HostTiming OrvekAudioUnit::RenderStorage::hostTiming() const {
    HostTiming timing;
    if (!musicalContext || !transport) return timing;
    au::TransportStateFlags flags = 0;
    if (!transport(&flags, nullptr, nullptr, nullptr)) return timing;
    if (!musicalContext(&timing.tempo, nullptr, nullptr, &timing.beatPosition, nullptr, nullptr)) return timing;
    timing.transport = (flags & au::transportState::moving) != 0 ? 2 : 1;
    return timing;
}

std::uint32_t OrvekAudioUnit::RenderStorage::collectEvents(const au::RenderEvent* head, double bufferSampleTime,
                                                           std::uint32_t frameCount) const {
    // Without this return, `frameCount - 1` below could wrap to a huge frame number.
    if (frameCount == 0) return 0;
    const bool timed = std::isfinite(bufferSampleTime);
    const double lastFrame = frameCount - 1.0;
    std::uint32_t kept = 0;
    std::uint32_t examined = 0;
    // Skipped entries count as examined too, which bounds the walk through a long list holding few
    // MIDI events.
    for (const au::RenderEvent* event = head; event != nullptr && kept < eventCapacity && examined < eventExamineLimit;
         event = event->next, ++examined) {
        if (event->type != au::RenderEventType::midi || event->length <= 2) continue;
        std::uint32_t frame = 0;
        if (timed && event->sampleTime != au::immediateSampleTime) {
            const double offset = static_cast<double>(event->sampleTime) - bufferSampleTime;
            // Clamping happens in double, before the cast, so only offsets inside the buffer are
            // converted. With 256 frames starting at sample 1000, an event at 1100 gets frame 100,
            // one at 990 gets 0 and one at 5000 gets 255.
            frame = offset <= 0 ? 0 : offset >= lastFrame ? frameCount - 1 : static_cast<std::uint32_t>(offset);
        }
        events[kept++] = OrvekMIDIEvent{frame, event->data[0], event->data[1], event->data[2]};
    }
    return kept;
}
