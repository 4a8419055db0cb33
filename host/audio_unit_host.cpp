/*
 * Drives an audio unit without a real host, turning calls to render() into render-block calls with
 * a running sample position. The constructor configures the unit and installs callbacks that
 * report tempo, beat and transport from the same position. schedule() sorts events and render()
 * hands over those that fall in each buffer, as a linked list inside the events' own vector.
 * midiRenderEvents produces such events from a MIDI file. The position advances only after a
 * successful render, so during a buffer the callbacks see its start.
 */
#include "host/audio_unit_host.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "host/host_error.h"
#include "host/midi_file.h"

namespace au = platform::au;

namespace orvek::host {

AudioUnitHost::AudioUnitHost(const HostSetup& setup, std::shared_ptr<OrvekAudioUnit> unit) : setup_(setup) {
    try {
        unit_ = unit ? std::move(unit) : OrvekAudioUnit::create();
        au::AudioFormat format = au::AudioFormat::standard(setup.sampleRate, 2);
        // The format, frame limit and callbacks are all set before allocateRenderResources, so the
        // unit allocates with its final setup.
        format.interleaved = setup.interleaved;
        unit_->outputBusses()[0].setFormat(format);
        unit_->setMaximumFramesToRender(setup.maximumFrames);
        // Both callbacks capture `this`, so the host must stay at one address; copying is deleted
        // in the header.
        unit_->setMusicalContextBlock([this](double* tempo, double* numerator, std::int64_t* denominator,
                                             double* beat, std::int64_t* offsetToNextBeat, double* downbeat) {
            return musicalContext(tempo, numerator, denominator, beat, offsetToNextBeat, downbeat);
        });
        unit_->setTransportStateBlock(
            [this](au::TransportStateFlags* flags, double* samplePosition, double* cycleStart, double* cycleEnd) {
                return transportState(flags, samplePosition, cycleStart, cycleEnd);
            });
        unit_->allocateRenderResources();
    } catch (const au::Error& error) {
        throw HostError("The audio unit refused the host's setup: " + error.description() + " (" +
                        std::to_string(error.code()) + ")");
    }
    renderBlock_ = unit_->internalRenderBlock();
    // Holds two channels for the largest buffer. render() does not check its frame count against
    // this size.
    if (setup.interleaved) interleaved_.resize(2 * static_cast<std::size_t>(setup.maximumFrames));
}

AudioUnitHost::~AudioUnitHost() {
    // The unit may be shared with the caller, so its resources are released only if they are still
    // allocated.
    if (unit_ != nullptr && unit_->renderResourcesAllocated()) unit_->deallocateRenderResources();
}

void AudioUnitHost::schedule(std::vector<au::RenderEvent> events) {
    // A stable sort keeps events with equal times in the order given, so a note-off listed before
    // a note-on at the same sample stays before it.
    std::stable_sort(events.begin(), events.end(), [](const au::RenderEvent& a, const au::RenderEvent& b) {
        return a.sampleTime < b.sampleTime;
    });
    events_ = std::move(events);
    nextEvent_ = 0;
    // Events before the current position are skipped: at position 512 one at 511 is never
    // delivered, one at 512 goes into the next buffer.
    while (nextEvent_ < events_.size() && events_[nextEvent_].sampleTime < static_cast<std::int64_t>(position_)) {
        ++nextEvent_;
    }
}

void AudioUnitHost::render(std::uint32_t frames, float* left, float* right) {
    // Link the events of this buffer into a list.
    const std::int64_t end = static_cast<std::int64_t>(position_ + frames);
    const std::size_t first = nextEvent_;
    while (nextEvent_ < events_.size() && events_[nextEvent_].sampleTime < end) {
        events_[nextEvent_].next = nextEvent_ + 1 < events_.size() ? &events_[nextEvent_ + 1] : nullptr;
        ++nextEvent_;
    }
    // The loop links each event to its successor in the vector, which may belong to a later
    // buffer, so the last link is cut here.
    if (nextEvent_ > first) events_[nextEvent_ - 1].next = nullptr;
    const au::RenderEvent* head = nextEvent_ > first ? &events_[first] : nullptr;

    au::AudioBuffer buffers[2];
    au::BufferList list;
    if (setup_.interleaved) {
        // One buffer with two channels of 4-byte floats is 8 bytes per frame; separate channels
        // below need 4 each.
        buffers[0] = {2, frames * 8, interleaved_.data()};
        list = au::BufferList(buffers, 1);
    } else {
        buffers[0] = {1, frames * 4, left};
        buffers[1] = {1, frames * 4, right};
        list = au::BufferList(buffers, 2);
    }
    au::RenderActionFlags flags = 0;
    const au::TimeStamp timestamp{static_cast<double>(position_)};
    const au::Status status = renderBlock_(flags, timestamp, frames, 0, list, head, au::PullInputBlock());
    if (status != au::status::ok) {
        throw HostError("The audio unit failed to render (" + std::to_string(status) + ").");
    }
    if (setup_.interleaved) {
        // Read through the buffer's pointer rather than interleaved_, as the unit may have
        // replaced it.
        const float* samples = static_cast<const float*>(buffers[0].data);
        for (std::uint32_t frame = 0; frame < frames; ++frame) {
            left[frame] = samples[2 * frame];
            right[frame] = samples[2 * frame + 1];
        }
    } else {
        // The unit may have pointed the buffers at its own storage.
        if (buffers[0].data != left) std::copy_n(static_cast<const float*>(buffers[0].data), frames, left);
        if (buffers[1].data != right) std::copy_n(static_cast<const float*>(buffers[1].data), frames, right);
    }
    position_ += frames;
}

double AudioUnitHost::beatAt(double sampleTime) const {
    const HostTransport& transport = setup_.transport;
    if (!transport.moving) return transport.startBeat;
    // At 48000 and 120 BPM, sample 48000 is 1 * 120 / 60 = 2 beats after the start beat.
    return transport.startBeat + sampleTime / setup_.sampleRate * transport.tempo / 60;
}

bool AudioUnitHost::musicalContext(double* tempo, double* numerator, std::int64_t* denominator, double* beat,
                                   std::int64_t* offsetToNextBeat, double* downbeat) const {
    const double now = beatAt(static_cast<double>(position_));
    // Each output is optional, so null pointers are skipped.
    if (tempo != nullptr) *tempo = setup_.transport.tempo;
    if (numerator != nullptr) *numerator = 4;
    if (denominator != nullptr) *denominator = 4;
    if (beat != nullptr) *beat = now;
    if (offsetToNextBeat != nullptr) {
        // At beat 2.25, 0.75 beats remain; at 120 BPM and 48000 that is 18000 samples. Exactly on
        // a beat the offset is 0.
        const double beats = std::ceil(now) - now;
        *offsetToNextBeat = std::llround(beats * 60 / setup_.transport.tempo * setup_.sampleRate);
    }
    // The start of the current four-beat bar: beat 6.5 gives 4.
    if (downbeat != nullptr) *downbeat = std::floor(now / 4) * 4;
    return true;
}

bool AudioUnitHost::transportState(au::TransportStateFlags* flags, double* samplePosition, double* cycleStart,
                                   double* cycleEnd) const {
    if (flags != nullptr) *flags = setup_.transport.moving ? au::transportState::moving : 0;
    if (samplePosition != nullptr) *samplePosition = static_cast<double>(position_);
    if (cycleStart != nullptr) *cycleStart = 0;
    if (cycleEnd != nullptr) *cycleEnd = 0;
    return true;
}

std::vector<au::RenderEvent> midiRenderEvents(const std::filesystem::path& file, double tempo, std::uint32_t rate) {
    std::vector<au::RenderEvent> events;
    for (const TimedMidiEvent& event : MidiFile::read(file).timedEvents(tempo)) {
        au::RenderEvent renderEvent;
        // Rounded to the nearest sample: 0.5 seconds at 48000 is sample 24000. The times count
        // from 0, like the host's position.
        renderEvent.sampleTime = std::llround(event.seconds * rate);
        renderEvent.type = au::RenderEventType::midi;
        renderEvent.length = 3;
        renderEvent.data[0] = event.status;
        renderEvent.data[1] = event.data1;
        renderEvent.data[2] = event.data2;
        events.push_back(renderEvent);
    }
    return events;
}

} // namespace orvek::host
