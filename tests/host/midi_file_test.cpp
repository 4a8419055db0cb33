/*
 * Builds small Standard MIDI Files byte by byte and checks what the reader makes of them. The byte
 * builders nest: chunks from header() and track() are joined by file(), and the result goes
 * straight to MidiFile::parse or is written to disk for MidiFile::read. Accepted files are checked
 * for event order and for times from timedEvents(), refused ones for a HostError whose description
 * holds a given text.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include <sys/stat.h>

#include "host/host_error.h"
#include "host/midi_file.h"
#include "host_test_support.h"

namespace orvek::host {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the fixed 14-byte MThd chunk with big-endian fields. Nothing is validated, so tests can
// pass a bad format, a zero division or a track count that disagrees with the tracks that follow.
Bytes header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, static_cast<std::uint8_t>(format >> 8), static_cast<std::uint8_t>(format),
            static_cast<std::uint8_t>(tracks >> 8), static_cast<std::uint8_t>(tracks),
            static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)};
}

// The length field is taken from the bytes given, so it always matches the body; a test that needs
// a wrong length must spell out the chunk by hand. No end-of-track event is added either.
Bytes track(std::initializer_list<std::uint8_t> events) {
    const auto size = static_cast<std::uint32_t>(events.size());
    Bytes chunk{'M', 'T', 'r', 'k', static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
    for (const std::uint8_t byte : events) chunk.push_back(byte);
    return chunk;
}

Bytes file(std::initializer_list<Bytes> parts) {
    Bytes bytes;
    for (const Bytes& part : parts) {
        for (const std::uint8_t byte : part) bytes.push_back(byte);
    }
    return bytes;
}

// Format 1 at 480 ticks per quarter: a tempo track (120 BPM, 240 BPM from tick 960) and a track
// with notes under running status, controllers, and messages the reader skips.
Bytes twoTrackFile() {
    // Delta times are variable-length, seven bits per byte with the high bit set on all but the
    // last: 0x87 0x40 is 7 * 128 + 64 = 960, and 0x83 0x60 is 3 * 128 + 96 = 480.
    return file({header(1, 2, 480),
                 track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,       // 500000 us per quarter
                        0x87, 0x40, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, // tick 960: 250000
                        0x00, 0xFF, 0x2F, 0x00}),
                 track({0x00, 0xFF, 0x03, 0x04, 'K', 'i', 'c', 'k',  // track name
                        0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7,          // sysex
                        0x00, 0x99, 36, 100,                         // note-on, channel 10
                        0x83, 0x60, 36, 0,                           // tick 480, running status
                        0x00, 0xC0, 0x05,                            // program change: skipped
                        0x00, 0xE0, 0x00, 0x40,                      // pitch bend: skipped
                        0x87, 0x40, 0xB0, 0x7B, 0x00,                // tick 1440: all notes off
                        0x00, 0xFF, 0x2F, 0x00})});
}

TEST(MidiFile, ReadsNotesAndControllersInSeconds) {
    const MidiFile midi = MidiFile::parse(twoTrackFile(), "take.mid");
    EXPECT_EQ(midi.format, 1);
    ASSERT_EQ(midi.tempos.size(), 2u);
    // 90 BPM differs from both tempos in the file, so a reader that let the default win would put
    // the second event at 0.667 s and fail below.
    const std::vector<TimedMidiEvent> events = midi.timedEvents(90);
    // Only the two note messages and the controller survive. The assertion stops the test here on
    // a wrong count, before the indexing below could run past the end.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].seconds, 0);
    EXPECT_EQ(events[0].status, 0x99);
    EXPECT_EQ(events[0].data1, 36);
    EXPECT_EQ(events[0].data2, 100);
    EXPECT_DOUBLE_EQ(events[1].seconds, 0.5);
    EXPECT_EQ(events[1].status, 0x99) << "running status";
    EXPECT_EQ(events[1].data2, 0);
    // The first 960 ticks are two quarters of 0.5 s and the last 480 one quarter of 0.25 s, so the
    // tempo track has to govern events held in the other track.
    EXPECT_DOUBLE_EQ(events[2].seconds, 1.25) << "960 ticks at 120 BPM, then 480 at 240";
    EXPECT_EQ(events[2].status, 0xB0);
    EXPECT_EQ(events[2].data1, 0x7B);
}

TEST(MidiFile, UsesTheGivenTempoWhereTheFileSetsNone) {
    const MidiFile midi =
        MidiFile::parse(file({header(0, 1, 96), track({0x60, 0x90, 60, 1, 0x60, 0x80, 60, 0})}), "x.mid");
    const std::vector<TimedMidiEvent> events = midi.timedEvents(90);
    ASSERT_EQ(events.size(), 2u);
    // 0x60 is 96 ticks, exactly one quarter at this division, so the events fall one and two beats
    // in.
    EXPECT_DOUBLE_EQ(events[0].seconds, 60.0 / 90);
    EXPECT_DOUBLE_EQ(events[1].seconds, 120.0 / 90);
}

TEST(MidiFile, MergesTracksByTickKeepingFileOrderWithinATick) {
    const MidiFile midi = MidiFile::parse(file({header(1, 2, 480), track({0x10, 0x90, 40, 1, 0x00, 0x90, 41, 1}),
                                                track({0x00, 0x91, 50, 1, 0x10, 0x91, 51, 1})}),
                                          "x.mid");
    std::vector<int> notes;
    for (const MidiFileEvent& event : midi.events) notes.push_back(event.data1);
    // Note 50 is at tick 0; 40, 41 and 51 all share tick 16. The tie must keep the first track's
    // pair ahead of the second track's note, which an unstable sort would not guarantee.
    EXPECT_EQ(notes, (std::vector<int>{50, 40, 41, 51}));
}

TEST(MidiFile, SmpteTimingIgnoresTempo) {
    const MidiFile midi =
        MidiFile::parse(file({header(0, 1, 0xE728), track({0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, // 25 fps x 40
                                                           0x83, 0x74, 0x90, 60, 1})}),               // tick 500
                        "x.mid");
    const std::vector<TimedMidiEvent> events = midi.timedEvents(120);
    ASSERT_EQ(events.size(), 1u);
    // The division's high byte 0xE7 is -25 as a signed byte and its low byte 0x28 is 40, giving
    // 1000 ticks per second. Tick 500 is therefore 0.5 s, whatever the tempo event or the default
    // says.
    EXPECT_DOUBLE_EQ(events[0].seconds, 0.5);
}

TEST(MidiFile, RefusesWhatItCannotRead) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Each entry aims at one defect, and its name appears in the failure message. The overlong
    // track declares 256 bytes but holds two, which is why it bypasses track().
    const Case cases[] = {
        {"empty", {}},
        {"another format", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0}},
        {"short header", {'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 0, 0, 1}},
        {"format 2", file({header(2, 1, 480), track({})})},
        {"zero division", file({header(0, 1, 0), track({})})},
        {"missing track", file({header(1, 2, 480), track({})})},
        {"track longer than the file", file({header(0, 1, 480), {'M', 'T', 'r', 'k', 0, 0, 1, 0, 0x00, 0x90}})},
        {"event cut short", file({header(0, 1, 480), track({0x00, 0x90, 60})})},
        {"data before any status", file({header(0, 1, 480), track({0x00, 60, 100})})},
        {"running status across a meta event",
         file({header(0, 1, 480), track({0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x00, 0x00, 61, 100})})},
        {"running status across a system-exclusive event",
         file({header(0, 1, 480), track({0x00, 0x90, 60, 100, 0x00, 0xF0, 0x01, 0xF7, 0x00, 61, 100})})},
        {"running status across an escape",
         file({header(0, 1, 480), track({0x00, 0x90, 60, 100, 0x00, 0xF7, 0x01, 0xF8, 0x00, 61, 100})})},
        {"data byte above 127", file({header(0, 1, 480), track({0x00, 0x90, 60, 0x80})})},
        {"delta time of five bytes", file({header(0, 1, 480), track({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1})})},
        {"system message in a track", file({header(0, 1, 480), track({0x00, 0xF8})})},
        {"zero tempo", file({header(0, 1, 480), track({0x00, 0xFF, 0x51, 0x03, 0, 0, 0})})},
    };
    for (const Case& c : cases) {
        // Only HostError is caught, so any other exception type escapes and fails the test.
        try {
            MidiFile::parse(c.bytes, "bad.mid");
            ADD_FAILURE() << c.name << " was read";
        } catch (const HostError& error) {
            // The name passed to parse must reach the message, so that a user can tell which file
            // was refused. The reason itself is not compared.
            EXPECT_NE(error.description().find("bad.mid"), std::string::npos) << c.name << ": " << error.description();
        }
    }
}

TEST(MidiFile, ReadsFromDiskAndReportsAMissingFile) {
    test::ScratchFolder folder;
    test::writeBytes(folder / "take.mid", twoTrackFile());
    EXPECT_EQ(MidiFile::read(folder / "take.mid").events.size(), 3u);
    EXPECT_THROW(MidiFile::read(folder / "nothing.mid"), HostError);
    // What is not a regular file is refused at once: a FIFO would block the read.
    ASSERT_EQ(::mkfifo((folder / "fifo.mid").c_str(), 0600), 0);
    // The folder itself stands in for a directory path, the second kind of non-regular file.
    for (const std::filesystem::path& path : {folder / "fifo.mid", folder.path()}) {
        try {
            MidiFile::read(path);
            ADD_FAILURE() << path << " was read";
        } catch (const HostError& error) {
            EXPECT_NE(error.description().find("is not a regular file"), std::string::npos) << error.description();
        }
    }
}

} // namespace
} // namespace orvek::host
