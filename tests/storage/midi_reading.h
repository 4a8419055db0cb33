// A small reader of the MIDI files the take tests write: tracks with their events at absolute ticks.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/foundation/bytes.h"

struct MidiEvent {
    std::int64_t tick;
    platform::Bytes bytes; // status and data; a meta event is FF, type and its data
    bool operator==(const MidiEvent&) const = default;
};

// body keeps the chunk's raw bytes, including the name and end-of-track events that the event list
// leaves out.
struct MidiTrack {
    std::string name;
    std::vector<MidiEvent> events; // without the name and end-of-track events
    std::int64_t endTick = 0;
    platform::Bytes body;
};

// Reads count bytes, highest first: 00 00 01 02 gives 258. Above four bytes the top ones would be
// shifted out; reading past the end throws.
inline std::uint32_t bigEndian(const platform::Bytes& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | bytes.at(at + i);
    }
    return value;
}

// Each byte gives seven bits, and a set top bit means another byte follows: 81 48 is 1 * 128 + 72
// = 200. at is left on the first byte after the number.
inline std::uint32_t readVLQ(const platform::Bytes& bytes, std::size_t& at) {
    std::uint32_t value = 0;
    for (;;) {
        const std::uint8_t byte = bytes.at(at++);
        value = (value << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
}

inline std::vector<MidiTrack> readTracks(const platform::Bytes& file) {
    std::vector<MidiTrack> tracks;
    // Skips the 14-byte header chunk without checking it.
    for (std::size_t at = 14; at < file.size();) {
        if (std::string(file.begin() + at, file.begin() + at + 4) != "MTrk") {
            throw std::runtime_error("not a track chunk");
        }
        const std::size_t end = at + 8 + bigEndian(file, at + 4, 4);
        MidiTrack track;
        track.body.assign(file.begin() + at + 8, file.begin() + end);
        // The file stores the distance from the preceding event; the sum gives absolute ticks,
        // from zero in each track.
        std::int64_t tick = 0;
        for (at += 8; at < end;) {
            tick += readVLQ(file, at);
            const std::uint8_t status = file.at(at);
            if (status == 0xFF) {
                const std::uint8_t type = file.at(at + 1);
                at += 2;
                const std::uint32_t length = readVLQ(file, at);
                platform::Bytes data(file.begin() + at, file.begin() + at + length);
                at += length;
                if (type == 0x03) {
                    track.name.assign(data.begin(), data.end());
                } else if (type == 0x2F) {
                    track.endTick = tick;
                } else {
                    // The length is dropped, but FF stays in front because notesOf recognises meta
                    // events by it.
                    data.insert(data.begin(), {0xFF, type});
                    track.events.push_back({tick, data});
                }
            } else {
                // Takes each other event as a status byte and two data bytes, as notes have.
                // Shorter messages or an omitted repeated status would put the reader out of step.
                track.events.push_back({tick, platform::Bytes(file.begin() + at, file.begin() + at + 3)});
                at += 3;
            }
        }
        tracks.push_back(std::move(track));
    }
    return tracks;
}

// The note events of a track, meta events left out.
inline std::vector<MidiEvent> notesOf(const MidiTrack& track) {
    std::vector<MidiEvent> notes;
    for (const MidiEvent& event : track.events) {
        if (event.bytes.front() != 0xFF) {
            notes.push_back(event);
        }
    }
    return notes;
}
