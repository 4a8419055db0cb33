/*
 * Turns the bytes of a MIDI file into one list of channel events and one of tempo changes, then
 * converts ticks to seconds on request. Loading a file ends in the same parser that accepts bytes
 * directly; it walks the chunks and gives each track a bounded cursor of its own. Tracks are
 * appended one after another to shared lists, which are sorted by tick before the result is
 * returned. The conversion to seconds depends on that order, since it walks both lists together in
 * a single pass. Malformed or truncated input ends in a HostError naming the file.
 */
#include "host/midi_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <fcntl.h>

#include "host/host_error.h"
#include "platform/foundation/file_error.h"
#include "platform/foundation/files.h"

namespace orvek::host {

namespace {

// A cursor over borrowed bytes: neither the bytes nor the name is copied, so both must outlive it.
// Reading past the end throws, except in tag(), which answers false.
class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, const std::string& name) : bytes_(bytes), name_(name) {}

    bool atEnd() const { return position_ >= bytes_.size(); }
    std::size_t remaining() const { return bytes_.size() - position_; }

    std::uint8_t byte() {
        if (atEnd()) throw HostError(name_ + " is cut short.");
        return bytes_[position_++];
    }
    std::uint8_t peek() const {
        if (atEnd()) throw HostError(name_ + " is cut short.");
        return bytes_[position_];
    }
    // The first byte is the most significant: 07 A1 20 gives 500000. A count above 4 would shift
    // the leading bytes out of the result.
    std::uint32_t bigEndian(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) value = value << 8 | byte();
        return value;
    }
    // A variable-length quantity of at most four bytes.
    std::uint32_t variable() {
        // Each byte adds seven bits and its top bit says that another follows: 81 48 gives 1 * 128
        // + 72 = 200.
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t b = byte();
            value = value << 7 | (b & 0x7F);
            if ((b & 0x80) == 0) return value;
        }
        throw HostError(name_ + " is not a valid MIDI file: a length or time is too long.");
    }
    // Moves on only when the tag matches, so after a false the caller still has the four bytes to
    // skip.
    bool tag(const char* expected) {
        if (remaining() < 4 || std::memcmp(bytes_.data() + position_, expected, 4) != 0) return false;
        position_ += 4;
        return true;
    }
    void skip(std::size_t count) {
        // Compared with what is left rather than added to the position first, so a huge count
        // cannot wrap around.
        if (count > remaining()) throw HostError(name_ + " is cut short.");
        position_ += count;
    }
    Reader sub(std::size_t count) {
        if (count > remaining()) throw HostError(name_ + " is cut short.");
        Reader chunk(bytes_.subspan(position_, count), name_);
        // The parent passes the whole chunk at once, so bytes the sub-reader leaves unread are
        // ignored.
        position_ += count;
        return chunk;
    }

private:
    std::span<const std::uint8_t> bytes_;
    const std::string& name_;
    std::size_t position_ = 0;
};

struct Ordered {
    MidiFileEvent event;
    std::size_t order;
};

// Appends one track to lists shared by all tracks. Ticks count from the start of the track, and a
// track may end without an end-of-track event.
void readTrack(Reader track, std::vector<Ordered>& events, std::vector<MidiTempoChange>& tempos,
               const std::string& name) {
    // 64 bits, because a single delta can reach 2^28 - 1 and some seventeen of those would
    // overflow 32 bits.
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    while (!track.atEnd()) {
        tick += track.variable();
        // Only peeked at: under running status this byte is already the first data byte and must
        // stay for the loop below. After 90 3C 64, a delta and 3E 64 make a second note-on.
        std::uint8_t status = track.peek();
        if (status < 0x80) {
            if (running == 0) throw HostError(name + " is not a valid MIDI file: data without a status byte.");
            status = running;
        } else {
            track.byte();
        }
        if (status >= 0xF0) {
            running = 0; // meta and system-exclusive events cancel running status
        }
        if (status == 0xFF) {
            const std::uint8_t type = track.byte();
            const std::uint32_t length = track.variable();
            if (type == 0x2F) return; // end of track
            if (type == 0x51 && length == 3) {
                Reader data = track.sub(3);
                const std::uint32_t micros = data.bigEndian(3);
                // A zero would give every later tick no duration and pile the following events
                // onto one moment.
                if (micros == 0) throw HostError(name + " is not a valid MIDI file: a tempo of zero.");
                tempos.push_back({tick, micros});
            } else {
                track.skip(length);
            }
        } else if (status == 0xF0 || status == 0xF7) {
            track.skip(track.variable());
        } else if (status >= 0xF0) {
            throw HostError(name + " is not a valid MIDI file: a system message inside a track.");
        } else {
            running = status;
            const std::uint8_t type = status & 0xF0;
            // Program change and channel pressure carry one data byte, the other channel messages
            // two. A wrong count would put the reader out of step for the rest of the track.
            const int dataBytes = type == 0xC0 || type == 0xD0 ? 1 : 2;
            std::uint8_t data[2]{};
            for (int i = 0; i < dataBytes; ++i) {
                data[i] = track.byte();
                if (data[i] >= 0x80) throw HostError(name + " is not a valid MIDI file: a data byte above 127.");
            }
            // Other channel messages are read to keep the position right, then dropped. A note-on
            // with velocity 0 is kept as it stands.
            if (type == 0x80 || type == 0x90 || type == 0xB0) {
                events.push_back({{tick, status, data[0], data[1]}, events.size()});
            }
        }
    }
}

} // namespace

MidiFile MidiFile::parse(std::span<const std::uint8_t> bytes, const std::string& name) {
    Reader reader(bytes, name);
    if (!reader.tag("MThd")) throw HostError(name + " is not a Standard MIDI File.");
    const std::uint32_t headerLength = reader.bigEndian(4);
    if (headerLength < 6) throw HostError(name + " is not a valid MIDI file: its header is too short.");
    // A header longer than six bytes is accepted; the extra bytes stay unread in this sub-reader.
    Reader header = reader.sub(headerLength);
    MidiFile file;
    file.format = static_cast<std::uint16_t>(header.bigEndian(2));
    const std::uint32_t trackCount = header.bigEndian(2);
    file.division = static_cast<std::uint16_t>(header.bigEndian(2));
    if (file.format > 1) {
        throw HostError(name + " is a MIDI file of format " + std::to_string(file.format) +
                        "; only formats 0 and 1 can be played.");
    }
    // With the top bit set, the low byte is ticks per frame; otherwise the whole value is ticks
    // per quarter note. timedEvents() divides by either, so zero is refused here.
    const bool smpte = (file.division & 0x8000) != 0;
    if ((!smpte && file.division == 0) || (smpte && (file.division & 0xFF) == 0)) {
        throw HostError(name + " is not a valid MIDI file: its time division is zero.");
    }

    std::vector<Ordered> events;
    std::uint32_t tracks = 0;
    // Unknown chunks do not count as tracks, and whatever follows the last declared track is not
    // read.
    while (tracks < trackCount && !reader.atEnd()) {
        const bool isTrack = reader.tag("MTrk");
        if (!isTrack) reader.skip(4);
        const std::uint32_t length = reader.bigEndian(4);
        Reader chunk = reader.sub(length);
        if (!isTrack) continue; // unknown chunks are skipped
        readTrack(chunk, events, file.tempos, name);
        ++tracks;
    }
    if (tracks < trackCount) throw HostError(name + " is cut short: it has fewer tracks than it says.");

    // Stability matters: events on the same tick keep track order and then their order within the
    // track, so a note-off written before a note-on of the same key stays before it.
    std::stable_sort(events.begin(), events.end(),
                     [](const Ordered& a, const Ordered& b) { return a.event.tick < b.event.tick; });
    file.events.reserve(events.size());
    for (const Ordered& ordered : events) file.events.push_back(ordered.event);
    std::stable_sort(file.tempos.begin(), file.tempos.end(),
                     [](const MidiTempoChange& a, const MidiTempoChange& b) { return a.tick < b.tick; });
    return file;
}

MidiFile MidiFile::read(const std::filesystem::path& path) {
    const std::string name = path.string();
    // Opened without waiting, so that a FIFO is refused below instead of blocking the open.
    const platform::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.isOpen()) throw HostError("Could not open " + name + ".");
    std::vector<std::uint8_t> bytes;
    try {
        if (!platform::fileStatus(file).isRegularFile) throw HostError(name + " is not a regular file.");
        std::uint8_t buffer[65536];
        while (const std::size_t got = platform::readSome(file, buffer)) {
            bytes.insert(bytes.end(), buffer, buffer + got);
            // Checked after each block, so a file that grows while being read is stopped too, at
            // most one buffer past the limit.
            if (bytes.size() > maximumSize) throw HostError(name + " is too large for a MIDI file.");
        }
    } catch (const platform::PosixError&) {
        throw HostError("Could not read " + name + ".");
    }
    return parse(bytes, name);
}

std::vector<TimedMidiEvent> MidiFile::timedEvents(double defaultTempo) const {
    std::vector<TimedMidiEvent> timed;
    timed.reserve(events.size());
    if ((division & 0x8000) != 0) {
        // The high byte holds the negated frame rate: E728 gives 25 frames of 40 ticks, or 1000
        // ticks per second. A rate of 29 stands for 29.97.
        const int framesPerSecond = -static_cast<std::int8_t>(division >> 8);
        const double rate = (framesPerSecond == 29 ? 29.97 : framesPerSecond) * (division & 0xFF);
        for (const MidiFileEvent& event : events) {
            timed.push_back({static_cast<double>(event.tick) / rate, event.status, event.data1, event.data2});
        }
        return timed;
    }
    // Walk the tempo map alongside the events, both in tick order.
    double secondsPerTick = 60.0 / defaultTempo / division;
    // Seconds and tick at which the current tempo began. With 480 ticks per quarter at 120 BPM and
    // a change to 1000000 microseconds at tick 960, the segment starts at 1.0 s and an event at
    // tick 1440 falls at 2.0 s.
    double segmentSeconds = 0;
    std::uint64_t segmentTick = 0;
    std::size_t next = 0;
    for (const MidiFileEvent& event : events) {
        // A change on the event's own tick is applied first. Of several on one tick the last in
        // file order wins, as the earlier ones span no ticks.
        while (next < tempos.size() && tempos[next].tick <= event.tick) {
            segmentSeconds += static_cast<double>(tempos[next].tick - segmentTick) * secondsPerTick;
            segmentTick = tempos[next].tick;
            secondsPerTick = tempos[next].microsecondsPerQuarter / 1e6 / division;
            ++next;
        }
        timed.push_back({segmentSeconds + static_cast<double>(event.tick - segmentTick) * secondsPerTick,
                         event.status, event.data1, event.data2});
    }
    return timed;
}

} // namespace orvek::host
