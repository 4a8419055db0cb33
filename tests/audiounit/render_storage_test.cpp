// The conversions the render block makes before it calls the engine: host timing and MIDI events.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "audiounit/render_storage.h"

namespace au = platform::au;
using Storage = OrvekAudioUnit::RenderStorage;

namespace {

// A host whose blocks answer as configured and record what they were asked.
struct FakeHost {
    // The timing test fills this struct by position, so the first five fields must keep this
    // order: the two offers, the two answers, then the flags. The counters and the asked-only
    // checks keep their defaults.
    bool offersMusicalContext = true;
    bool offersTransport = true;
    bool musicalAnswer = true;
    bool transportAnswer = true;
    au::TransportStateFlags flags = 0;
    int musicalCalls = 0;
    int transportCalls = 0;
    // Both checks stay true until a block is called with some other set of pointers, so a host
    // that is not asked passes as well.
    bool askedOnlyFlags = true;
    bool askedOnlyTempoAndBeat = true;

    au::MusicalContextBlock musicalContext() {
        if (!offersMusicalContext) return {};
        // The block captures this, so the host must outlive the storage that uses it. It writes
        // its values even when the answer is false; only the return value tells the caller that
        // the host declined.
        return [this](double* tempo, double* numerator, std::int64_t* denominator, double* beat,
                      std::int64_t* offset, double* downbeat) {
            ++musicalCalls;
            askedOnlyTempoAndBeat = askedOnlyTempoAndBeat && tempo && beat && !numerator && !denominator &&
                                    !offset && !downbeat;
            if (tempo) *tempo = 133;
            if (beat) *beat = 6.5;
            return musicalAnswer;
        };
    }
    au::TransportStateBlock transport() {
        if (!offersTransport) return {};
        return [this](au::TransportStateFlags* state, double* position, double* start, double* end) {
            ++transportCalls;
            askedOnlyFlags = askedOnlyFlags && state && !position && !start && !end;
            if (state) *state = flags;
            return transportAnswer;
        };
    }
};

TEST(RenderStorage, HostTimingNeedsBothBlocksAndTwoTrueAnswers) {
    struct Case {
        const char* name;
        bool musical, transport, musicalAnswer, transportAnswer;
        au::TransportStateFlags flags;
        std::int32_t expected;
    };
    // Only the moving bit separates 2 from 1: moving with changed gives 2, recording without
    // moving gives 1. A missing block or a false answer gives 0, whatever the flags say.
    const Case cases[] = {
        {"moving", true, true, true, true, au::transportState::moving | au::transportState::changed, 2},
        {"stopped", true, true, true, true, au::transportState::recording, 1},
        {"no transport block", true, false, true, true, au::transportState::moving, 0},
        {"no musical context block", false, true, true, true, au::transportState::moving, 0},
        {"neither block", false, false, true, true, au::transportState::moving, 0},
        {"transport answers false", true, true, true, false, au::transportState::moving, 0},
        {"musical context answers false", true, true, false, true, au::transportState::moving, 0},
    };
    for (const Case& c : cases) {
        FakeHost host{c.musical, c.transport, c.musicalAnswer, c.transportAnswer, c.flags};
        const Storage storage(16, host.musicalContext(), host.transport());
        const Storage::HostTiming timing = storage.hostTiming();
        EXPECT_EQ(timing.transport, c.expected) << c.name;
        // When both blocks exist but one answers false, only the transport value of the result is
        // checked; tempo and beat are left open.
        if (c.expected != 0) {
            EXPECT_EQ(timing.tempo, 133) << c.name;
            EXPECT_EQ(timing.beatPosition, 6.5) << c.name;
        }
        if (!c.musical || !c.transport) {
            EXPECT_EQ(timing.tempo, 0) << c.name;
            EXPECT_EQ(timing.beatPosition, 0) << c.name;
            EXPECT_EQ(host.musicalCalls + host.transportCalls, 0) << c.name << ": a lone block is not asked";
        }
        if (c.musical && c.transport && !c.transportAnswer) {
            EXPECT_EQ(host.musicalCalls, 0) << c.name << ": the transport is asked first";
        }
        EXPECT_TRUE(host.askedOnlyFlags) << c.name;
        EXPECT_TRUE(host.askedOnlyTempoAndBeat) << c.name;
    }
}

// A linked event list built from a vector.
struct EventList {
    std::vector<au::RenderEvent> events;

    void add(au::EventSampleTime time, std::uint16_t length, std::uint8_t status, std::uint8_t data1 = 60,
             std::uint8_t data2 = 100, au::RenderEventType type = au::RenderEventType::midi, std::uint8_t cable = 0) {
        au::RenderEvent event;
        event.sampleTime = time;
        event.type = type;
        event.cable = cable;
        event.length = length;
        event.data[0] = status;
        event.data[1] = data1;
        event.data[2] = data2;
        events.push_back(event);
    }
    const au::RenderEvent* head() {
        // Links are made here and not in add, because push_back can move the events and leave
        // earlier pointers dangling. Call head again after a further add. An empty list gives
        // null.
        for (std::size_t i = 0; i + 1 < events.size(); ++i) events[i].next = &events[i + 1];
        if (!events.empty()) events.back().next = nullptr;
        return events.empty() ? nullptr : &events.front();
    }
};

TEST(RenderStorage, KeepsTheFirst1024ThreeByteEvents) {
    const Storage storage(64, {}, {});
    EventList list;
    // Each note carries its place in the list, modulo 128. Keeping the last 1024 events instead
    // would start at event 1976 with note 56, so the comparison below also proves that the first
    // ones are kept.
    for (int i = 0; i < 3000; ++i) list.add(1000, 3, 0x90, static_cast<std::uint8_t>(i % 128));
    ASSERT_EQ(storage.collectEvents(list.head(), 1000, 64), 1024u);
    for (std::uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(storage.events[i].note, i % 128) << i;
}

TEST(RenderStorage, ExaminesAtMost2048Entries) {
    const Storage storage(64, {}, {});
    EventList list;
    // Entries that are skipped count towards the limit too: 2100 two-byte messages use it up
    // before the note at place 2101 is reached.
    for (int i = 0; i < 2100; ++i) list.add(0, 2, 0xC0); // program changes
    list.add(0, 3, 0x90);
    EXPECT_EQ(storage.collectEvents(list.head(), 0, 64), 0u);

    EventList justInside;
    for (int i = 0; i < 2047; ++i) justInside.add(0, 3, 0xB0, 1, 2, au::RenderEventType::parameter);
    justInside.add(0, 3, 0x90);
    justInside.add(0, 3, 0x80);
    EXPECT_EQ(storage.collectEvents(justInside.head(), 0, 64), 1u) << "the 2048th entry is the last one looked at";
}

TEST(RenderStorage, KeepsOnlyMidiEventsOfMoreThanTwoBytes) {
    const Storage storage(64, {}, {});
    EventList list;
    list.add(0, 3, 0x90, 36, 127, au::RenderEventType::midi, 5); // another cable: kept
    list.add(0, 2, 0xC0, 4);
    list.add(0, 1, 0xF8);
    list.add(0, 3, 0x90, 1, 1, au::RenderEventType::parameter);
    list.add(0, 3, 0x90, 1, 1, au::RenderEventType::midiSysEx);
    list.add(3, 3, 0x80, 36, 0);
    // Only the first and last entries pass both the type and the length test. They are stored
    // without gaps, so the last of six entries lands at index 1.
    ASSERT_EQ(storage.collectEvents(list.head(), 0, 64), 2u);
    EXPECT_EQ(storage.events[0].status, 0x90);
    EXPECT_EQ(storage.events[0].note, 36);
    EXPECT_EQ(storage.events[0].velocity, 127);
    EXPECT_EQ(storage.events[1].status, 0x80);
    EXPECT_EQ(storage.events[1].frame, 3u);
    EXPECT_EQ(storage.collectEvents(nullptr, 0, 64), 0u);
}

TEST(RenderStorage, EventFramesAreRelativeToTheBufferAndClamped) {
    // The frame is the event time minus the buffer time, held within 0 to 63 for 64 frames. So
    // 10017 - 10000 gives 17, 9000 gives 0 and 10064 gives 63, while 110 - 99.5 = 10.5 becomes 10.
    struct Case {
        const char* name;
        double bufferTime;
        au::EventSampleTime eventTime;
        std::uint32_t frame;
    };
    // Converting a NaN or an out-of-range double to an integer is undefined in C++, so these time
    // stamps need an answer of their own: frame 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"inside", 10000, 10017, 17},
        {"first frame", 10000, 10000, 0},
        {"last frame", 10000, 10063, 63},
        {"before the buffer", 10000, 9000, 0},
        {"after the buffer", 10000, 10064, 63},
        {"far after", 0, std::numeric_limits<au::EventSampleTime>::max(), 63},
        {"immediate", 10000, au::immediateSampleTime, 0},
        {"fractional buffer time", 99.5, 110, 10},
        {"non-finite time stamp", nan, 10030, 0},
        {"infinite time stamp", inf, 10030, 0},
    };
    // One storage serves all cases; each collection writes again from index 0, which is why
    // events[0] is read every time.
    const Storage storage(64, {}, {});
    for (const Case& c : cases) {
        EventList list;
        list.add(c.eventTime, 3, 0x90);
        ASSERT_EQ(storage.collectEvents(list.head(), c.bufferTime, 64), 1u) << c.name;
        EXPECT_EQ(storage.events[0].frame, c.frame) << c.name;
    }
}

} // namespace
