// A reader for the notes and controllers of a Standard MIDI File (formats 0 and 1).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace orvek::host {

// A note-off, note-on or control change at a tick.
struct MidiFileEvent {
    std::uint64_t tick = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

struct MidiTempoChange {
    std::uint64_t tick = 0;
    std::uint32_t microsecondsPerQuarter = 500000;
};

// A channel event at its time in seconds from the start of the file.
struct TimedMidiEvent {
    double seconds = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

class MidiFile {
public:
    static constexpr std::size_t maximumSize = 16 * 1024 * 1024;

    // Throws HostError when the bytes are not a Standard MIDI File of format 0 or 1, or are cut
    // short or malformed. `name` names the file in messages.
    static MidiFile parse(std::span<const std::uint8_t> bytes, const std::string& name);
    static MidiFile read(const std::filesystem::path& path);

    std::uint16_t format = 0;
    std::uint16_t division = 0; // ticks per quarter note, or SMPTE timing when the top bit is set
    std::vector<MidiFileEvent> events;  // every track merged, by tick, in file order within a tick
    std::vector<MidiTempoChange> tempos; // by tick

    // The events in seconds. Wherever the file sets no tempo of its own (before its first tempo
    // change, or throughout), `defaultTempo` (BPM) applies. SMPTE timing ignores tempo.
    std::vector<TimedMidiEvent> timedEvents(double defaultTempo) const;
};

} // namespace orvek::host
