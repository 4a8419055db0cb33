// The take MIDI file: a Standard MIDI File (format 1, 960 ticks per quarter note) with the tempo
// map, the drums on channel 10, the acid bass on channel 2 and, when pads sounded, the sample pads
// on channel 3. Its first track carries the whole take as JSON in a sequencer-specific meta
// event, which is all the reader uses: a take is never rebuilt from the notes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/error.h"
#include "storage/live_take.h"

// A well-formed MIDI file that carries no take.
class OrvekTakeError : public platform::Error {
public:
    static constexpr std::string_view domain = "OrvekTake";
    static constexpr int notALiveTakeCode = 1;

    static OrvekTakeError notALiveTake();

    int code() const noexcept { return code_; }

private:
    OrvekTakeError(int code, std::string description);
    int code_;
};

struct OrvekTakeMIDI {
    static constexpr std::uint32_t ticksPerQuarter = 960;
    static constexpr std::size_t maximumFileBytes = 12'582'912; // 12 MiB

    // One point of the tempo map: from `frame` on, `microseconds` per quarter note.
    struct TempoEntry {
        std::uint32_t frame = 0;
        double tick = 0; // unrounded
        std::int64_t microseconds = 0;
    };

    // One event of a track at its absolute tick.
    struct Event {
        std::int64_t tick = 0;
        platform::Bytes bytes;
    };

    // The file of a valid take. Throws FileError fileWriteUnknown for an invalid take,
    // fileWriteOutOfSpace for a file above 12 MiB, and the JSON encoder's errors.
    static platform::Bytes encode(const OrvekLiveTake& take);

    // The take embedded in the file. Throws FileError fileReadCorruptFile for a broken or
    // oversized file or an invalid take, OrvekTakeError for a MIDI file without a take, and the
    // JSON decoder's errors for a take that does not decode.
    static OrvekLiveTake decode(std::span<const std::uint8_t> bytes);

    // "ORVEK-TAKE" and the format byte 1.
    static std::span<const std::uint8_t> marker();

    static std::vector<TempoEntry> tempoMap(const OrvekLiveTake& take);
    static std::int64_t tick(std::span<const TempoEntry> map, double rate, std::uint32_t frame);

    // The MTrk chunk: the name event, the events stably sorted by tick, end of track at `endTick`
    // or at the last event when that lies later.
    static platform::Bytes trackChunk(std::string_view name, std::vector<Event> events, std::int64_t endTick);
    static platform::Bytes chunk(std::string_view id, std::span<const std::uint8_t> body);

    // The standard MIDI variable-length quantity; values up to 2^28 - 1 fit in 4 bytes.
    static platform::Bytes variableLength(std::uint32_t value);
    // Reads one at `position` (advanced past it) before `limit`; more than 4 bytes, or one that
    // runs into the limit, is a corrupt file.
    static std::uint32_t readVariableLength(std::span<const std::uint8_t> bytes, std::size_t& position,
                                            std::size_t limit);
};
