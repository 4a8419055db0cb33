/*
 * Checks the take MIDI writer and reader against bytes and ticks worked out by hand. Writer tests
 * encode a small take, split the file into tracks and compare the note events; reader tests wrap
 * hand-made track bodies in a minimal file and sort the result into four outcomes. The file
 * carries the take twice: as notes for other programs and as JSON in a sequencer event, and
 * decoding relies on the JSON. Ticks are 960 to the beat, so at 48000 Hz and 120 BPM one tick is
 * 25 frames and one second is 1920 ticks.
 */
#include "storage/take_midi.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "midi_reading.h"
#include "platform/foundation/file_error.h"
#include "take_fixtures.h"

namespace {

namespace json = platform::json;
using platform::Bytes;
using platform::FileError;
using Kind = OrvekTakeNoteKind;

// Gives the characters without a terminating zero, as chunk names and meta texts need.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Ticks here count from the start of the track, unlike the deltas in the file. The low half of the
// status is the channel, counted from 0: 0x99 is a note-on for channel 10.
MidiEvent on(std::int64_t tick, std::uint8_t status, std::uint8_t note, std::uint8_t velocity) {
    return {tick, Bytes{status, note, velocity}};
}
// The writer uses a real note-off status (0x8n) with velocity 0, not a note-on with velocity 0,
// and the expected events must match that.
MidiEvent off(std::int64_t tick, std::uint8_t status, std::uint8_t note) { return {tick, Bytes{status, note, 0}}; }

// The order is fixed: 0 tempo, 1 drums, 2 acid bass, and 3 samples when the take has pad starts.
std::vector<MidiTrack> tracksOf(const OrvekLiveTake& take) { return readTracks(OrvekTakeMIDI::encode(take)); }

// One drum hit at frame 0 at 120 BPM for one second: the end tick is 1920.
TEST(OrvekTakeMIDIWriter, OneDrumHitByteByByte) {
    const OrvekLiveTake take = simpleTake();
    const Bytes file = OrvekTakeMIDI::encode(take);
    // Length 6, format 1, three tracks, and 0x03C0 = 960 ticks to the beat.
    const Bytes header = concat({text("MThd"), Bytes{0, 0, 0, 6, 0, 1, 0, 3, 0x03, 0xC0}});
    ASSERT_GE(file.size(), header.size());
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 14), header);

    const std::string json = json::serialize(take.toJSON());
    // The marker text, a version byte of 1 and the JSON form one payload; the reader tests below
    // build the same layout by hand.
    const Bytes payload = concat({text("ORVEK-TAKE"), Bytes{1}, text(json)});
    // Name, 4/4 time signature, take payload, then the tempo: 0x07A120 is 500000 microseconds per
    // beat, or 120 BPM. The last delta, 0x8F 0x00, is 15 x 128 = 1920, the end tick.
    const Bytes tempo = concat({Bytes{0x00, 0xFF, 0x03, 11}, text("Orvek Tempo"),
                                Bytes{0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x00, 0xFF, 0x7F},
                                OrvekTakeMIDI::variableLength(static_cast<std::uint32_t>(payload.size())), payload,
                                Bytes{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x8F, 0x00, 0xFF, 0x2F, 0x00}});
    // The note-off comes 90 ticks after the note-on. The end then needs a delta of 1920 - 90 =
    // 1830, which is 14 x 128 + 38 and so the bytes 0x8E 0x26.
    const Bytes drums = concat({Bytes{0x00, 0xFF, 0x03, 11}, text("Orvek Drums"),
                                Bytes{0x00, 0x99, 36, 102, 90, 0x89, 36, 0x00, 0x8E, 0x26, 0xFF, 0x2F, 0x00}});
    // The acid track is written even without notes, which keeps the track positions fixed.
    const Bytes acid = concat({Bytes{0x00, 0xFF, 0x03, 15}, text("Orvek Acid Bass"), Bytes{0x8F, 0x00, 0xFF, 0x2F, 0x00}});
    const Bytes expected = concat({header, OrvekTakeMIDI::chunk("MTrk", tempo), OrvekTakeMIDI::chunk("MTrk", drums),
                                   OrvekTakeMIDI::chunk("MTrk", acid)});
    EXPECT_EQ(file, expected);
    // The expected file was built with chunk() itself, so the big-endian length is checked once
    // more by hand. The two upper bytes are zero because this track is shorter than 65536 bytes.
    EXPECT_EQ(Bytes(file.begin() + 14, file.begin() + 22),
              concat({text("MTrk"), Bytes{0, 0, static_cast<std::uint8_t>(tempo.size() >> 8),
                                          static_cast<std::uint8_t>(tempo.size())}}));
}

// Seven bits go in each byte, high group first, and the top bit says that more follow. 0x2000 is
// 64 x 128, so it becomes 0xC0 0x00. 0x0FFFFFFF is the most that four bytes can hold.
TEST(OrvekTakeMIDIWriter, VariableLengthQuantities) {
    const struct {
        std::uint32_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}}, {0x7F, {0x7F}}, {0x80, {0x81, 0x00}}, {0x2000, {0xC0, 0x00}},
        {0x1FFFFF, {0xFF, 0xFF, 0x7F}}, {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OrvekTakeMIDI::variableLength(c.value), c.bytes) << c.value;
        // Reading must move the position just past the last byte, because the caller goes on from
        // there.
        std::size_t position = 0;
        EXPECT_EQ(OrvekTakeMIDI::readVariableLength(c.bytes, position, c.bytes.size()), c.value);
        EXPECT_EQ(position, c.bytes.size());
    }
}

TEST(OrvekTakeMIDIWriter, TempoMapAddsAnEventOnlyWhereTheTempoChanges) {
    OrvekLiveTake take = simpleTake();
    // The second segment changes only the kit and keeps 120 BPM, so it must add no tempo event.
    take.settings = {segment(0), segment(24000, 120, 1), segment(36000, 60)};
    const std::vector<MidiTrack> tracks = tracksOf(take);
    std::vector<MidiEvent> tempos;
    for (const MidiEvent& event : tracks[0].events) {
        // 0x51 is the meta type for a tempo. The events kept by the track reader leave out the
        // length byte, so the microseconds follow the type directly.
        if (event.bytes[1] == 0x51) {
            tempos.push_back(event);
        }
    }
    // 0.75 s at 120 BPM is 1440 ticks; the last quarter second at 60 BPM adds 240.
    EXPECT_EQ(tempos, (std::vector<MidiEvent>{{0, {0xFF, 0x51, 0x07, 0xA1, 0x20}},
                                              {1440, {0xFF, 0x51, 0x0F, 0x42, 0x40}}}));
    EXPECT_EQ(tracks[0].endTick, 1680);
    EXPECT_EQ(tracks[1].endTick, 1680);

    // A tempo whose microseconds round: 133 BPM is 451128 us; frame 1000 at 44100 Hz is at
    // 1000 x 960 x 1e6 / (451128 x 44100) = 48.25... ticks, so tick 48.
    take.rate = 44100;
    // One second again at the new rate, so the frame count has to move together with the rate.
    take.frames = 44100;
    take.settings = {segment(0, 133)};
    const std::vector<OrvekTakeMIDI::TempoEntry> map = OrvekTakeMIDI::tempoMap(take);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map[0].microseconds, 451128);
    EXPECT_EQ(OrvekTakeMIDI::tick(map, take.rate, 1000), 48);
    // The end falls at 2127.999 ticks, because the rounded microseconds are slightly too long.
    // Rounding to the nearest gives 2128, where cutting off would give 2127.
    EXPECT_EQ(OrvekTakeMIDI::tick(map, take.rate, 44100), std::llround(44100 * 960e6 / (451128 * 44100.0)));
}

TEST(OrvekTakeMIDIWriter, DrumNotesEndAfterNinetyTicksOnRetriggerOrAfterTheEnd) {
    OrvekLiveTake take = simpleTake();
    // Velocity 0.0 is written as 1, since a note-on with velocity 0 means note-off in MIDI. The
    // first hit would last until tick 90 but is cut at 48 by the next hit on its lane, with the
    // note-off placed before the new note-on.
    take.notes = {takeEvent(0, Kind::drum, 0, 0.0f), takeEvent(1200, Kind::drum, 0, 1.0f),
                  takeEvent(1200, Kind::drum, 3), takeEvent(47000, Kind::drum, 1)};
    const std::vector<MidiTrack> tracks = tracksOf(take);
    // Frame 1200 is tick 48; frame 47000 is tick 1880, whose note would end at 1970, after the end
    // tick 1920 plus one.
    EXPECT_EQ(notesOf(tracks[1]), (std::vector<MidiEvent>{on(0, 0x99, 36, 1), off(48, 0x89, 36), on(48, 0x99, 36, 127),
                                                           on(48, 0x99, 42, 102), off(138, 0x89, 36),
                                                           off(138, 0x89, 42), on(1880, 0x99, 38, 102),
                                                           off(1921, 0x89, 38)}));
    EXPECT_EQ(tracks[1].endTick, 1921); // end of track right after the last note-off
    // The track closes with 00 FF 2F 00, so the fourth byte from the end is the delta; zero means
    // no gap after the last note-off.
    EXPECT_EQ(tracks[1].body.end()[-4], 0x00);
}

TEST(OrvekTakeMIDIWriter, MutedAndUnsoloedDrumsStayOnlyInTheTake) {
    OrvekLiveTake take = simpleTake();
    take.settings.push_back(segment(24000));
    // One bit per lane: bit 1 mutes lane 1 in the first segment, and bit 2 solos lane 2 in the
    // second, which silences lane 0 there. Which mask applies depends on the segment the hit falls
    // in.
    take.settings[0].sound.muted = 1u << 1;
    take.settings[1].sound.solo = 1u << 2;
    take.notes = {takeEvent(0, Kind::drum, 0), takeEvent(10, Kind::drum, 1), takeEvent(24000, Kind::drum, 0),
                  takeEvent(24000, Kind::drum, 2)};
    const Bytes file = OrvekTakeMIDI::encode(take);
    const std::vector<MidiEvent> drums = notesOf(readTracks(file)[1]);
    // Two audible hits give four events, a note-on and a note-off each.
    ASSERT_EQ(drums.size(), 4u);
    EXPECT_EQ(drums[0], on(0, 0x99, 36, 102));
    EXPECT_EQ(drums[2], on(960, 0x99, 39, 102));
    // The silenced hits come back because decoding takes the notes from the JSON, not from the
    // drum track.
    EXPECT_EQ(OrvekTakeMIDI::decode(file).notes.size(), 4u);
}

TEST(OrvekTakeMIDIWriter, AcidNotesEndAtGateReleaseNextNoteOrTheEnd) {
    // A gate of 0 holds the note until something else ends it. A slide to another pitch puts the
    // new note-on before the old note-off, so the two overlap; on the same pitch the off must come
    // first, or it would end the new note. In the last case frame 1 is still tick 0, so the first
    // note's end moves to tick 1 to give it some length.
    const struct {
        const char* what;
        std::vector<OrvekLiveTake::Note> notes;
        std::vector<MidiEvent> expected;
    } cases[] = {
        {"held to the end", {takeEvent(0, Kind::acidNote, 48)}, {on(0, 0x91, 48, 102), off(1920, 0x81, 48)}},
        {"gate ends before the next note",
         {takeEvent(0, Kind::acidNote, 48, 0.8f, 4800), takeEvent(24000, Kind::acidNote, 50)},
         {on(0, 0x91, 48, 102), off(192, 0x81, 48), on(960, 0x91, 50, 102), off(1920, 0x81, 50)}},
        {"released", {takeEvent(0, Kind::acidNote, 48), takeEvent(12000, Kind::acidRelease, 0, 0)},
         {on(0, 0x91, 48, 102), off(480, 0x81, 48)}},
        {"release with nothing held", {takeEvent(0, Kind::drum, 0), takeEvent(12000, Kind::acidRelease, 0, 0)}, {}},
        {"next note without slide", {takeEvent(0, Kind::acidNote, 48), takeEvent(12000, Kind::acidNote, 50)},
         {on(0, 0x91, 48, 102), off(480, 0x81, 48), on(480, 0x91, 50, 102), off(1920, 0x81, 50)}},
        {"slide to another pitch",
         {takeEvent(0, Kind::acidNote, 48), takeEvent(12000, Kind::acidNote, 50, 0.8f, 0, 1)},
         {on(0, 0x91, 48, 102), on(480, 0x91, 50, 102), off(480, 0x81, 48), off(1920, 0x81, 50)}},
        {"slide to the same pitch",
         {takeEvent(0, Kind::acidNote, 48), takeEvent(12000, Kind::acidNote, 48, 0.8f, 0, 1)},
         {on(0, 0x91, 48, 102), off(480, 0x81, 48), on(480, 0x91, 48, 102), off(1920, 0x81, 48)}},
        {"slide after the gate ended",
         {takeEvent(0, Kind::acidNote, 48, 0.8f, 100), takeEvent(12000, Kind::acidNote, 50, 0.8f, 0, 1)},
         {on(0, 0x91, 48, 102), off(4, 0x81, 48), on(480, 0x91, 50, 102), off(1920, 0x81, 50)}},
        {"two notes in one tick", {takeEvent(0, Kind::acidNote, 48), takeEvent(1, Kind::acidNote, 50)},
         {on(0, 0x91, 48, 102), off(1, 0x81, 48), on(0, 0x91, 50, 102), off(1920, 0x81, 50)}},
    };
    for (const auto& c : cases) {
        OrvekLiveTake take = simpleTake();
        take.notes = c.notes;
        std::vector<MidiEvent> expected = c.expected;
        // The cases list events note by note, but a track is in tick order. The sort must be
        // stable, because the order within one tick is what tells a slide from a plain note.
        std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.tick < b.tick; });
        EXPECT_EQ(notesOf(tracksOf(take)[2]), expected) << c.what;
    }
}

TEST(OrvekTakeMIDIWriter, MutedAcidNoteActsAsARelease) {
    OrvekLiveTake take = simpleTake();
    take.settings.push_back(segment(6000));
    // Bit 16 stands for the acid voice. The second note starts in this segment, so it is not
    // written, yet it still ends the first one at tick 480.
    take.settings[1].sound.muted = 1u << 16;
    take.notes = {takeEvent(0, Kind::acidNote, 48), takeEvent(12000, Kind::acidNote, 50)};
    EXPECT_EQ(notesOf(tracksOf(take)[2]), (std::vector<MidiEvent>{on(0, 0x91, 48, 102), off(480, 0x81, 48)}));
    take.settings[1].sound.muted = 0;
    // Soloing drum lane 0 silences the acid voice as well, so again only the first note's two
    // events remain.
    take.settings[1].sound.solo = 1;
    EXPECT_EQ(notesOf(tracksOf(take)[2]).size(), 2u);
}

TEST(OrvekTakeMIDIWriter, PadNotesOnTheirOwnTrack) {
    OrvekLiveTake take = padTake();
    take.frozenSamples->push_back(frozenSample(9, 'b', true));
    // For pad starts the gate field carries the token of the frozen sample: 7 is one-shot, 9 is
    // gated. Pitches are 36 plus the pad number. The final stop is for pad 6, which never started,
    // and must write nothing.
    take.notes = {takeEvent(0, Kind::padStart, 2, 0.5f, 7), takeEvent(0, Kind::padStop, 2, 0, 0, 1),
                  takeEvent(2400, Kind::padStart, 0, 1.0f, 9, 1), takeEvent(4800, Kind::padStart, 5, 1.0f, 7),
                  takeEvent(7200, Kind::padStart, 5, 1.0f, 7), takeEvent(24000, Kind::padStop, 6, 0, 0, 1)};
    take.settings[0].sound.muted = 0xFFFFFFFFu; // pads ignore mute and solo
    const Bytes file = OrvekTakeMIDI::encode(take);
    // Byte 11 is the low byte of the header's track count, which has to agree with the tracks
    // really written.
    EXPECT_EQ(file[11], 4);
    const std::vector<MidiTrack> tracks = readTracks(file);
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_EQ(tracks[3].name, "Orvek Samples");
    // Stopped in its own tick: one tick later. Gated: to the end tick. One-shot: 90 ticks, or up
    // to its retrigger.
    EXPECT_EQ(notesOf(tracks[3]), (std::vector<MidiEvent>{on(0, 0x92, 38, 64), off(1, 0x82, 38), on(96, 0x92, 36, 127),
                                                           on(192, 0x92, 41, 127), off(282, 0x82, 41),
                                                           on(288, 0x92, 41, 127), off(378, 0x82, 41),
                                                           off(1920, 0x82, 36)}));
}

TEST(OrvekTakeMIDIWriter, NoSampleTrackWithoutPadStarts) {
    OrvekLiveTake take = padTake();
    // The frozen sample stays in the take, so this shows that the fourth track depends on pad
    // starts and not on stored samples.
    take.notes[1] = takeEvent(100, Kind::padStop, 2, 0, 0, 1);
    const Bytes file = OrvekTakeMIDI::encode(take);
    EXPECT_EQ(file[11], 3);
    EXPECT_EQ(readTracks(file).size(), 3u);
}

TEST(OrvekTakeMIDIWriter, RefusesAnInvalidTake) {
    OrvekLiveTake take = simpleTake();
    // Zero frames make the take invalid. That has its own error code, distinct from the one for a
    // file that grows too large.
    take.frames = 0;
    EXPECT_EQ(fileErrorOf([&] { OrvekTakeMIDI::encode(take); }), FileError::Code::fileWriteUnknown);
}

TEST(OrvekTakeMIDIWriter, RefusesAFileAboveTwelveMebibytes) {
    // The largest take: 32,768 notes, 8,192 segments of long floats and 1,024 frozen samples with
    // 400-byte names; its JSON alone passes 12 MiB.
    OrvekLiveTake take = padTake();
    // Segments start 100 frames apart, so 8192 of them need 819200 frames. The last note, at 32767
    // x 20 = 655340, also fits.
    take.frames = 8192 * 100;
    take.frozenSamples->clear();
    for (std::uint32_t token = 1; token <= 1024; ++token) {
        OrvekFrozenSample frozen = frozenSample(token);
        frozen.setting.name = std::string(400, 'n');
        take.frozenSamples->push_back(frozen);
    }
    // One pad start refers to token 1, which the loop above has just added.
    take.notes = {takeEvent(0, Kind::padStart, 0, 1.0f, 1)};
    for (std::uint32_t i = 1; i < 32768; ++i) {
        take.notes.push_back(takeEvent(i * 20, Kind::drum, 1, 0.1f));
    }
    take.settings.clear();
    for (std::uint32_t i = 0; i < 8192; ++i) {
        // The tempo differs in every segment, up to 108.191 BPM, so each one also adds a tempo
        // event.
        take.settings.push_back(segment(i * 100, 100 + i * 0.001));
        for (float& voice : take.settings.back().sound.voices) {
            // Tiny values with many digits make the JSON long.
            voice = -1.2345678e-27f * static_cast<float>(i + 1);
        }
    }
    // Without this check, an invalid take would be refused with the other error code and the
    // failure below would be misleading.
    ASSERT_TRUE(take.isValid());
    EXPECT_EQ(fileErrorOf([&] { OrvekTakeMIDI::encode(take); }), FileError::Code::fileWriteOutOfSpace);
    // Cutting both lists from the end keeps their frames in order and the first segment at frame
    // 0. The 1024 frozen samples stay, and the file now fits.
    take.notes.resize(1000);
    take.settings.resize(1000);
    EXPECT_LT(OrvekTakeMIDI::encode(take).size(), OrvekTakeMIDI::maximumFileBytes);
}

TEST(OrvekTakeMIDIReader, ReadsBackTheTakeItWrote) {
    OrvekLiveTake take = padTake();
    // The check mark is outside ASCII, so the name also tests that UTF-8 survives the JSON.
    take.name = "Late night ✓";
    // 0.3f has no exact decimal of a few digits, so the text must carry enough digits to give the
    // same float again.
    take.notes.push_back(takeEvent(300, Kind::acidNote, 60, 0.3f, 17, 1));
    take.settings.push_back(segment(500, 97.5, 2));
    const OrvekLiveTake back = OrvekTakeMIDI::decode(OrvekTakeMIDI::encode(take));
    EXPECT_EQ(back.id, take.id);
    EXPECT_EQ(back.toJSON(), take.toJSON());
}

// A minimal MIDI file around the given first-track body.
Bytes fileWithTrack(const Bytes& body) {
    // The header promises one track, and chunk() adds the matching length, so only the body can be
    // at fault.
    return concat({text("MThd"), Bytes{0, 0, 0, 6, 0, 1, 0, 1, 0x03, 0xC0}, OrvekTakeMIDI::chunk("MTrk", body)});
}

// Builds the event without judging the payload, so broken JSON can be wrapped too. The length
// covers marker, version and payload: for "{}" it is 10 + 1 + 2 = 13.
Bytes takeEventBytes(std::string_view payload) {
    const Bytes data = concat({text("ORVEK-TAKE"), Bytes{1}, text(payload)});
    return concat({Bytes{0x00, 0xFF, 0x7F}, OrvekTakeMIDI::variableLength(static_cast<std::uint32_t>(data.size())), data});
}

enum class Outcome { take, corrupt, notATake, badJSON };

// Turns each kind of refusal into a value the table can hold, checking the error code, and for a
// foreign file the message, on the way. Any other exception leaves this function and fails the
// test.
Outcome read(const Bytes& bytes) {
    try {
        OrvekTakeMIDI::decode(bytes);
        return Outcome::take;
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), FileError::Code::fileReadCorruptFile);
        return Outcome::corrupt;
    } catch (const OrvekTakeError& error) {
        EXPECT_EQ(error.code(), 1);
        EXPECT_EQ(error.description(), "This MIDI file is not a Orvek Live Take. Open a .mid file exported from Orvek.");
        return Outcome::notATake;
    } catch (const platform::DecodingError&) {
        return Outcome::badJSON;
    }
}

TEST(OrvekTakeMIDIReader, LimitsAndRefusals) {
    const std::string json = json::serialize(simpleTake().toJSON());
    OrvekLiveTake invalid = simpleTake();
    // A first segment that starts after frame 0 makes the take invalid, though its JSON is well
    // formed. The case uses toJSON directly because encode would refuse it.
    invalid.settings[0].frame = 5;
    const Bytes valid = OrvekTakeMIDI::encode(simpleTake());
    Bytes oversized = valid;
    // Resizing pads with zeros after the last track. The same padding one byte shorter is
    // accepted, so only the size can cause the refusal.
    oversized.resize(OrvekTakeMIDI::maximumFileBytes + 1);
    Bytes atLimit = valid;
    atLimit.resize(OrvekTakeMIDI::maximumFileBytes);
    Bytes lengthBeyond = valid;
    // Byte 18 is the top byte of the first track's length, which now claims over two thousand
    // million bytes.
    lengthBeyond[18] = 0x7F;
    const Bytes header = Bytes(valid.begin(), valid.begin() + 14);

    // Damaged structure counts as corrupt, while a readable first track without a take event
    // counts as not a take. The search stops at the first event that is not a meta event, so a
    // take behind a note is not found. 21 bytes is one short of the 14-byte header plus an 8-byte
    // chunk header. Deltas may use at most four bytes, so five are corrupt even if the value is
    // small.
    const struct {
        const char* what;
        Bytes bytes;
        Outcome outcome;
    } cases[] = {
        {"written by the writer", valid, Outcome::take},
        {"12 MiB with trailing bytes", atLimit, Outcome::take},
        {"one byte more", oversized, Outcome::corrupt},
        {"13 bytes", Bytes(valid.begin(), valid.begin() + 13), Outcome::corrupt},
        {"header alone", header, Outcome::corrupt},
        {"21 bytes", Bytes(valid.begin(), valid.begin() + 21), Outcome::corrupt},
        {"not MThd", concat({text("MThx"), Bytes(valid.begin() + 4, valid.end())}), Outcome::corrupt},
        {"header length 7", concat({text("MThd"), Bytes{0, 0, 0, 7}, Bytes(valid.begin() + 8, valid.end())}),
         Outcome::corrupt},
        {"first chunk not MTrk", concat({header, text("MTrx"), Bytes(valid.begin() + 18, valid.end())}),
         Outcome::corrupt},
        {"track longer than the data", lengthBeyond, Outcome::corrupt},
        {"empty track", fileWithTrack({}), Outcome::notATake},
        {"first event a note", fileWithTrack(concat({Bytes{0x00, 0x90, 60, 100}, takeEventBytes(json)})),
         Outcome::notATake},
        {"other meta events only", fileWithTrack(Bytes{0x00, 0xFF, 0x03, 0x01, 'x', 0x00, 0xFF, 0x2F, 0x00}),
         Outcome::notATake},
        {"sequencer event of another maker",
         fileWithTrack(Bytes{0x00, 0xFF, 0x7F, 0x03, 0x00, 0x00, 0x41, 0x00, 0xFF, 0x2F, 0x00}), Outcome::notATake},
        {"marker of another version",
         fileWithTrack(concat({Bytes{0x00, 0xFF, 0x7F, 0x0B}, text("ORVEK-TAKE"), Bytes{2}})), Outcome::notATake},
        {"one byte after a delta", fileWithTrack(Bytes{0x00, 0xFF}), Outcome::notATake},
        {"take after other meta events",
         fileWithTrack(concat({Bytes{0x00, 0xFF, 0x03, 0x01, 'x', 0x83, 0x00, 0xFF, 0x58, 0x04, 4, 2, 24, 8},
                               takeEventBytes(json)})),
         Outcome::take},
        {"delta of five bytes", fileWithTrack(Bytes{0x81, 0x81, 0x81, 0x81, 0x00, 0xFF, 0x2F, 0x00}), Outcome::corrupt},
        {"delta running into the end", fileWithTrack(Bytes{0x81, 0x81}), Outcome::corrupt},
        {"meta length past the end", fileWithTrack(Bytes{0x00, 0xFF, 0x01, 0x05, 'a', 'b'}), Outcome::corrupt},
        {"meta length running into the end", fileWithTrack(Bytes{0x00, 0xFF, 0x01, 0x85}), Outcome::corrupt},
        {"take JSON broken", fileWithTrack(takeEventBytes("{\"id\":")), Outcome::badJSON},
        {"take JSON missing a key", fileWithTrack(takeEventBytes("{}")), Outcome::badJSON},
        {"take invalid", fileWithTrack(takeEventBytes(json::serialize(invalid.toJSON()))), Outcome::corrupt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.bytes), c.outcome) << c.what;
    }
}

} // namespace
