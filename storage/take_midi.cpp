/*
 * Writes a live take as a standard MIDI file that other programs can play, and reads the take back
 * from it. The notes in the tracks are a rendering only: the complete take travels as JSON in a
 * marked event of the first track, and decode looks at nothing else. encode builds the tempo map
 * first, because every tick is derived from it, then lets NoteWriter turn the notes into events
 * for three tracks. Events are collected in the order they arise, and trackChunk sorts them by
 * tick and turns the ticks into delta times.
 */
#include "storage/take_midi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/file_error.h"

namespace json = platform::json;
using platform::Bytes;
using platform::FileError;

namespace {

// In a status byte the high half is 9 for note-on and 8 for note-off, and the low half is the
// channel counted from 0. Drums therefore go to channel 10, acid to 2 and pads to 3.
constexpr std::uint8_t drumOn = 0x99, drumOff = 0x89;
constexpr std::uint8_t acidOn = 0x91, acidOff = 0x81;
constexpr std::uint8_t padOn = 0x92, padOff = 0x82;
// 90 ticks at 960 per quarter note, a little under a 32nd note (120).
constexpr std::int64_t shortNoteTicks = 90;
constexpr std::uint32_t acidLane = 16;
constexpr std::uint8_t firstPadNote = 36;

void append(Bytes& bytes, std::span<const std::uint8_t> more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

void append(Bytes& bytes, std::string_view text) { bytes.insert(bytes.end(), text.begin(), text.end()); }

// Emits the highest of the `count` bytes first and drops anything above them: 500000 in 3 bytes is
// 07 A1 20.
void appendBigEndian(Bytes& bytes, std::uint64_t value, int count) {
    for (int shift = 8 * (count - 1); shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

OrvekTakeMIDI::Event note(std::int64_t tick, std::uint8_t status, std::uint8_t number, std::uint8_t velocity) {
    return {tick, Bytes{status, number, velocity}};
}

// round(velocity x 127) in single precision, half away from zero, within 1 to 127.
std::uint8_t velocityByte(float velocity) {
    // 0.5 gives 63.5 and thus 64. The lower bound is 1 because MIDI reads a note-on with velocity
    // 0 as a note-off.
    const float scaled = std::round(velocity * 127.0f);
    return static_cast<std::uint8_t>(std::clamp(scaled, 1.0f, 127.0f));
}

// (frames x 960 x 1,000,000) / (microseconds x rate), in this order of operations.
double ticksOver(std::uint32_t frames, std::int64_t microseconds, double rate) {
    // At 500000 microseconds per quarter note and a rate of 48000, 48000 frames are one second, or
    // 1920 ticks.
    return static_cast<double>(frames) * 960.0 * 1'000'000.0 / (static_cast<double>(microseconds) * rate);
}

// Mute wins over solo. With no lane soloed, every unmuted lane sounds.
bool audible(const OrvekSound& sound, std::uint32_t lane) {
    return !sound.isMuted(static_cast<int>(lane)) && (sound.solo == 0 || sound.isSoloed(static_cast<int>(lane)));
}

// Walks the notes once and produces the events of the drum, acid and sample tracks.
class NoteWriter {
public:
    NoteWriter(const OrvekLiveTake& take, std::span<const OrvekTakeMIDI::TempoEntry> map)
        : take_(take), map_(map), endTick_(tickOf(take.frames)) {}

    std::int64_t endTick() const { return endTick_; }

    void write() {
        std::size_t segment = 0;
        for (const OrvekLiveTake::Note& event : take_.notes) {
            // The segment only moves forward, so the notes must be ordered by frame. A settings
            // change on the same frame as a note already applies to that note.
            while (segment + 1 < take_.settings.size() && take_.settings[segment + 1].frame <= event.frame) {
                ++segment;
            }
            const OrvekSound& sound = take_.settings[segment].sound;
            switch (static_cast<OrvekTakeNoteKind>(event.kind)) {
            case OrvekTakeNoteKind::drum:
                if (audible(sound, event.note)) {
                    drumHit(event);
                }
                break;
            case OrvekTakeNoteKind::acidNote:
                if (audible(sound, acidLane)) {
                    acidNote(event);
                } else {
                    // A muted acid note starts nothing but still ends the one being held.
                    endAcid(event.frame);
                }
                break;
            case OrvekTakeNoteKind::acidRelease:
                endAcid(event.frame);
                break;
            case OrvekTakeNoteKind::padStart:
                padStart(event);
                break;
            case OrvekTakeNoteKind::padStop:
                closeSampleNote(static_cast<std::uint8_t>(event.note + firstPadNote), tickOf(event.frame));
                break;
            }
        }
        finish();
    }

    std::vector<OrvekTakeMIDI::Event> drums, acid, pads;

private:
    // `endFrame` is where the gate would end the note, and `onTick` lets endAcid keep the note at
    // least one tick long.
    struct HeldAcid {
        std::uint8_t note;
        std::uint64_t endFrame;
        std::int64_t onTick;
    };
    // A pad note keeps the tick of its start as well as the due tick of its end, so that closing
    // it can enforce a length of one tick.
    struct PendingPad {
        std::int64_t onTick;
        std::int64_t dueTick;
    };

    std::int64_t tickOf(std::uint32_t frame) const { return OrvekTakeMIDI::tick(map_, take_.rate, frame); }

    void drumHit(const OrvekLiveTake::Note& event) {
        const std::int64_t now = tickOf(event.frame);
        const auto number = static_cast<std::uint8_t>(orvek_pad_note(event.note));
        // A second hit cuts the first one short: for hits at ticks 100 and 150 the first note ends
        // at 150, not at 190. With the second hit at 300 it ends at 190 as planned.
        if (const auto pending = pendingDrums_.find(number); pending != pendingDrums_.end()) {
            drums.push_back(note(std::min(pending->second, now), drumOff, number, 0));
        }
        drums.push_back(note(now, drumOn, number, velocityByte(event.velocity)));
        pendingDrums_[number] = now + shortNoteTicks;
    }

    void acidNote(const OrvekLiveTake::Note& event) {
        const std::int64_t now = tickOf(event.frame);
        // The sum is 64-bit, so a long gate cannot wrap around. A gate of 0 holds the note until a
        // release, the next note or the end of the take.
        const std::uint64_t end =
            event.gate != 0 ? std::min<std::uint64_t>(std::uint64_t{event.frame} + event.gate, take_.frames)
                            : take_.frames;
        // A slide is written as an overlap: the new note starts before the old one ends. It needs
        // a different pitch, as one note number cannot be held twice, and an old note whose gate
        // is still open.
        const bool overlaps = held_ && event.slide != 0 && event.note != held_->note && event.frame < held_->endFrame;
        if (!overlaps) {
            endAcid(event.frame);
        }
        // The order of these pushes matters. Both events usually share a tick, and the stable sort
        // in trackChunk keeps the note-on ahead of the old note's note-off for a slide, and behind
        // it otherwise.
        acid.push_back(note(now, acidOn, event.note, velocityByte(event.velocity)));
        if (overlaps) {
            endAcid(event.frame);
        }
        held_ = HeldAcid{event.note, end, now};
    }

    void endAcid(std::uint64_t frame) {
        if (!held_) {
            return;
        }
        // The note ends at its gate if that comes before `frame`. The smaller value fits 32 bits,
        // because endFrame never exceeds the take's length.
        const auto until = static_cast<std::uint32_t>(std::min(frame, held_->endFrame));
        acid.push_back(note(std::max(held_->onTick + 1, tickOf(until)), acidOff, held_->note, 0));
        held_.reset();
    }

    void padStart(const OrvekLiveTake::Note& event) {
        const std::int64_t now = tickOf(event.frame);
        const auto number = static_cast<std::uint8_t>(event.note + firstPadNote);
        closeSampleNote(number, now);
        pads.push_back(note(now, padOn, number, velocityByte(event.velocity)));
        // With `slide` set the note lasts until it is stopped, started again or the take ends;
        // otherwise it is due after 90 ticks.
        pendingPads_[number] = PendingPad{now, event.slide != 0 ? endTick_ : now + shortNoteTicks};
    }

    void closeSampleNote(std::uint8_t number, std::int64_t now) {
        const auto pending = pendingPads_.find(number);
        if (pending == pendingPads_.end()) {
            return;
        }
        // A stop after the due tick does not lengthen the note. Start 100, due 190 and stop 400
        // give 190; a stop at 100 gives 101.
        pads.push_back(note(std::max(pending->second.onTick + 1, std::min(pending->second.dueTick, now)), padOff,
                            number, 0));
        pendingPads_.erase(pending);
    }

    // Closes whatever still sounds, so that no note-on is left without its note-off. A drum hit on
    // the last tick ends one tick after the take, and trackChunk allows for that.
    void finish() {
        for (const auto& [number, due] : pendingDrums_) {
            drums.push_back(note(std::min(endTick_ + 1, due), drumOff, number, 0));
        }
        endAcid(take_.frames);
        for (const auto& [number, pending] : pendingPads_) {
            pads.push_back(note(std::max(pending.onTick + 1, std::min(pending.dueTick, endTick_)), padOff, number, 0));
        }
        pendingPads_.clear();
    }

    // endTick_ is computed through take_ and map_, and members are initialised in the order of
    // declaration, so it must stay below them. The take and the map are only referred to and must
    // outlive the writer.
    const OrvekLiveTake& take_;
    std::span<const OrvekTakeMIDI::TempoEntry> map_;
    std::int64_t endTick_;
    std::map<std::uint8_t, std::int64_t> pendingDrums_; // note -> due tick of its note-off
    std::optional<HeldAcid> held_;
    std::map<std::uint8_t, PendingPad> pendingPads_;
};

std::vector<OrvekTakeMIDI::Event> tempoEvents(const OrvekLiveTake& take, std::span<const OrvekTakeMIDI::TempoEntry> map) {
    std::vector<OrvekTakeMIDI::Event> events;
    // A time signature of 4/4 at tick 0.
    events.push_back({0, Bytes{0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}});
    const std::string text = json::serialize(take.toJSON());
    const std::span<const std::uint8_t> marker = OrvekTakeMIDI::marker();
    // Measured in full width and tested before the cast to 32 bits below.
    const std::size_t payload = marker.size() + text.size();
    if (payload > OrvekTakeMIDI::maximumFileBytes) {
        throw FileError::fileWriteOutOfSpace(); // the file could never fit
    }
    OrvekTakeMIDI::Event takeEvent{0, Bytes{0xFF, 0x7F}};
    takeEvent.bytes.reserve(8 + payload);
    append(takeEvent.bytes, OrvekTakeMIDI::variableLength(static_cast<std::uint32_t>(payload)));
    append(takeEvent.bytes, marker);
    append(takeEvent.bytes, text);
    events.push_back(std::move(takeEvent));
    for (const OrvekTakeMIDI::TempoEntry& entry : map) {
        // Rounds the same unrounded tick that tick() starts from, so a tempo change and a note on
        // its frame land on the same tick.
        OrvekTakeMIDI::Event tempo{std::llround(entry.tick), Bytes{0xFF, 0x51, 0x03}};
        appendBigEndian(tempo.bytes, static_cast<std::uint64_t>(entry.microseconds), 3);
        events.push_back(std::move(tempo));
    }
    return events;
}

[[noreturn]] void corrupt() { throw FileError::fileReadCorruptFile(); }

} // namespace

OrvekTakeError::OrvekTakeError(int code, std::string description) : platform::Error(std::move(description)), code_(code) {}

OrvekTakeError OrvekTakeError::notALiveTake() {
    return OrvekTakeError(notALiveTakeCode,
                          "This MIDI file is not a Orvek Live Take. Open a .mid file exported from Orvek.");
}

// Ten characters and a final byte of 1 begin the take's event. The array is static, so the
// returned span stays valid.
std::span<const std::uint8_t> OrvekTakeMIDI::marker() {
    static const std::array<std::uint8_t, 11> bytes = [] {
        std::array<std::uint8_t, 11> result{};
        constexpr std::string_view text = "ORVEK-TAKE";
        std::copy(text.begin(), text.end(), result.begin());
        result[10] = 1;
        return result;
    }();
    return bytes;
}

std::vector<OrvekTakeMIDI::TempoEntry> OrvekTakeMIDI::tempoMap(const OrvekLiveTake& take) {
    std::vector<TempoEntry> map;
    for (const OrvekLiveTake::Settings& segment : take.settings) {
        // 120 beats per minute become 500000 microseconds per quarter note. The rounded value is
        // also used for the ticks, so they agree with the tempo the file states.
        const std::int64_t microseconds = std::llround(60'000'000.0 / segment.tempo);
        // A segment that changes other settings but not the rounded tempo needs no entry.
        if (!map.empty() && map.back().microseconds == microseconds) {
            continue;
        }
        double tick = 0;
        if (!map.empty()) {
            const TempoEntry& previous = map.back();
            // The tick stays a double, so rounding errors do not add up over many tempo changes.
            // With 500000 microseconds from frame 0 and a rate of 48000, a change at frame 48000
            // falls on tick 1920.
            tick = previous.tick + ticksOver(segment.frame - previous.frame, previous.microseconds, take.rate);
        }
        map.push_back({segment.frame, tick, microseconds});
    }
    return map;
}

// A binary search finds the last entry that starts at or before `frame`, and the ticks are counted
// on from there. If that entry is frame 48000, tick 1920, 1000000 microseconds, then frame 72000
// at a rate of 48000 gives 1920 + 480 = 2400. The map must not be empty, and its first entry must
// not lie after `frame`.
std::int64_t OrvekTakeMIDI::tick(std::span<const TempoEntry> map, double rate, std::uint32_t frame) {
    std::size_t lo = 0;
    std::size_t hi = map.size();
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (frame >= map[mid].frame) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    const TempoEntry& entry = map[lo];
    return std::llround(entry.tick + ticksOver(frame - entry.frame, entry.microseconds, rate));
}

// Seven bits per byte, highest group first, with the top bit set on all but the last: 200 becomes
// 81 48.
Bytes OrvekTakeMIDI::variableLength(std::uint32_t value) {
    Bytes bytes{static_cast<std::uint8_t>(value & 0x7F)};
    for (value >>= 7; value != 0; value >>= 7) {
        bytes.insert(bytes.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
    }
    return bytes;
}

std::uint32_t OrvekTakeMIDI::readVariableLength(std::span<const std::uint8_t> bytes, std::size_t& position,
                                                std::size_t limit) {
    std::uint32_t value = 0;
    // At most four bytes are read; a fourth one that still announces another is corrupt.
    // `position` ends up just behind the number.
    for (int count = 0; count < 4; ++count) {
        if (position >= limit || position >= bytes.size()) {
            corrupt();
        }
        const std::uint8_t byte = bytes[position++];
        value = (value << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
    corrupt();
}

Bytes OrvekTakeMIDI::chunk(std::string_view id, std::span<const std::uint8_t> body) {
    Bytes bytes;
    bytes.reserve(8 + body.size());
    append(bytes, id);
    appendBigEndian(bytes, body.size(), 4);
    append(bytes, body);
    return bytes;
}

Bytes OrvekTakeMIDI::trackChunk(std::string_view name, std::vector<Event> events, std::int64_t endTick) {
    Bytes body{0x00, 0xFF, 0x03};
    append(body, variableLength(static_cast<std::uint32_t>(name.size())));
    append(body, name);
    // The sort must be stable, because events on one tick rely on the order in which they were
    // pushed. The delta times below need ascending ticks.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
    std::int64_t previous = 0;
    for (const Event& event : events) {
        append(body, variableLength(static_cast<std::uint32_t>(event.tick - previous)));
        append(body, event.bytes);
        previous = event.tick;
    }
    // A note-off may lie one tick behind endTick, in which case the track ends right there with a
    // delta of 0.
    append(body, variableLength(static_cast<std::uint32_t>(std::max<std::int64_t>(0, endTick - previous))));
    append(body, Bytes{0xFF, 0x2F, 0x00});
    return chunk("MTrk", body);
}

Bytes OrvekTakeMIDI::encode(const OrvekLiveTake& take) {
    if (!take.isValid()) {
        throw FileError::fileWriteUnknown();
    }
    const std::vector<TempoEntry> map = tempoMap(take);
    std::vector<Event> tempo = tempoEvents(take, map);
    NoteWriter writer(take, map);
    writer.write();
    const bool withPads = !writer.pads.empty();

    Bytes file;
    append(file, std::string_view("MThd"));
    // Header length 6, format 1, three or four tracks, and 0x03C0 = 960 ticks per quarter note,
    // the figure that ticksOver uses.
    append(file, Bytes{0, 0, 0, 6, 0, 1, 0, static_cast<std::uint8_t>(withPads ? 4 : 3), 0x03, 0xC0});
    // The tempo track has to be the first, as decode searches only the first track for the take.
    append(file, trackChunk("Orvek Tempo", std::move(tempo), writer.endTick()));
    append(file, trackChunk("Orvek Drums", std::move(writer.drums), writer.endTick()));
    append(file, trackChunk("Orvek Acid Bass", std::move(writer.acid), writer.endTick()));
    if (withPads) {
        append(file, trackChunk("Orvek Samples", std::move(writer.pads), writer.endTick()));
    }
    if (file.size() > maximumFileBytes) {
        throw FileError::fileWriteOutOfSpace();
    }
    return file;
}

OrvekLiveTake OrvekTakeMIDI::decode(std::span<const std::uint8_t> bytes) {
    constexpr std::array<std::uint8_t, 8> header{'M', 'T', 'h', 'd', 0, 0, 0, 6};
    constexpr std::array<std::uint8_t, 4> track{'M', 'T', 'r', 'k'};
    if (bytes.size() < 14 || bytes.size() > maximumFileBytes || !std::equal(header.begin(), header.end(), bytes.begin())) {
        corrupt();
    }
    // The first track's header takes bytes 14 to 21, right after the 14 bytes of the file header:
    // four letters, then the length of its contents.
    if (bytes.size() < 22 || !std::equal(track.begin(), track.end(), bytes.begin() + 14)) {
        corrupt();
    }
    const std::uint64_t length = (std::uint64_t{bytes[18]} << 24) | (std::uint64_t{bytes[19]} << 16) |
                                 (std::uint64_t{bytes[20]} << 8) | bytes[21];
    if (22 + length > bytes.size()) {
        corrupt();
    }
    const std::size_t end = 22 + static_cast<std::size_t>(length);
    std::size_t position = 22;
    const std::span<const std::uint8_t> takeMarker = marker();
    while (position < end) {
        readVariableLength(bytes, position, end); // delta time
        // Only meta events can precede the take. Anything else ends the search, which leads to
        // notALiveTake rather than to a corrupt file.
        if (end - position < 2 || bytes[position] != 0xFF) {
            break;
        }
        const std::uint8_t type = bytes[position + 1];
        position += 2;
        const std::uint32_t size = readVariableLength(bytes, position, end);
        // The size is compared with the rest of the track, not of the file, so an event cannot
        // reach into the next track.
        if (size > end - position) {
            corrupt();
        }
        const std::span<const std::uint8_t> data = bytes.subspan(position, size);
        position += size;
        // Other programs also use this event type for their own data, so the marker decides. An
        // event without it is skipped like any other meta event.
        if (type == 0x7F && data.size() >= takeMarker.size() &&
            std::equal(takeMarker.begin(), takeMarker.end(), data.begin())) {
            const std::span<const std::uint8_t> text = data.subspan(takeMarker.size());
            OrvekLiveTake take = OrvekLiveTake::fromJSON(
                json::parse(std::string_view(reinterpret_cast<const char*>(text.data()), text.size())));
            if (!take.isValid()) {
                corrupt();
            }
            return take;
        }
    }
    throw OrvekTakeError::notALiveTake();
}
