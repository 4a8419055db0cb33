// orvek_render must never touch the heap: every allocation and release a thread makes while it is
// inside orvek_render is counted.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "../../../bench/scenes.h"
#include "orvek.h"
#include "support/heap_counter.h"

namespace {

using orvek_scenes::Kind;
using orvek_scenes::Scene;

// Counts what one call to orvek_render does to the heap.
using Counted = orvek_test::HeapCounter::Scope;

// Every benchmark scene, long enough to pass through its own events: the dense take fills up and the
// next one starts; the long take plays to its end and starts again.
TEST(RenderAllocation, NoHeapUseInAnyBenchmarkScene) {
    struct Case {
        const char* name;
        Kind kind;
        uint32_t voices;
        uint32_t buffers;
    };
    const Case cases[] = {
        {"stopped", Kind::Stopped, 0, 400},
        {"First Strike", Kind::FirstStrike, 0, 2000},
        {"dense scene", Kind::Dense, 0, 2000},
        {"dense scene while recording", Kind::Recording, 0, 6000},
        {"take playback", Kind::TakePlayback, 0, 6000},
        {"48 drum voices", Kind::Voices, 48, 400},
        {"acid line", Kind::AcidLine, 0, 2000},
    };
    for (const Case& c : cases) {
        Scene scene(c.kind, c.voices);
        orvek_test::HeapCounter::reset();
        for (uint32_t b = 0; b < c.buffers; ++b) {
            {
                Counted counted;
                scene.render();
            }
            scene.maintain();
        }
        EXPECT_EQ(orvek_test::HeapCounter::calls(), 0) << c.name;
    }
}

// The host clock, long buffers, a MIDI note every few frames and host values out of every range.
TEST(RenderAllocation, NoHeapUseUnderTheHostClockAndHostileHostValues) {
    struct Case {
        const char* name;
        double beat, tempo;
        int32_t transport;
    };
    const Case cases[] = {
        {"host clock", 3.25, 133, 2},
        {"hostile host values", 1e300, 1e308, 2},
        {"host stopped", 0, 120, 1},
    };
    std::vector<OrvekMIDIEvent> events;
    for (uint32_t f = 0; f < 4096; f += 3) {
        const uint8_t status = static_cast<uint8_t>((f % 2 != 0 ? 0x90 : 0x80) | (f % 4));
        events.push_back({f, status, static_cast<uint8_t>(30 + f % 60), static_cast<uint8_t>(f % 128)});
    }
    std::vector<float> left(4096), right(4096);
    for (const Case& c : cases) {
        Scene scene(Kind::Dense);
        OrvekEngine* e = scene.engine();
        orvek_set_host_sync(e, 1);
        double beat = c.beat;
        orvek_test::HeapCounter::reset();
        for (uint32_t b = 0; b < 120; ++b) {
            const uint32_t frames = b % 7 == 0 ? 4096 : 256;
            uint32_t count = 0;
            while (count < events.size() && events[count].frame < frames) ++count;
            {
                Counted counted;
                orvek_render(e, left.data(), right.data(), frames, events.data(), count, beat, c.tempo, c.transport);
            }
            beat += frames / 48000.0 * c.tempo / 60;
        }
        EXPECT_EQ(orvek_test::HeapCounter::calls(), 0) << c.name;
    }
}

// While the render thread renders, the calling thread swaps banks, records and plays takes and calls the
// setters; only the render thread's heap use counts.
TEST(RenderAllocation, NoHeapUseWhileAnotherThreadCallsEverything) {
    Scene scene(Kind::Dense);
    OrvekEngine* e = scene.engine();
    std::atomic<bool> done{false};
    std::atomic<uint32_t> rendered{0};
    orvek_test::HeapCounter::reset();
    std::thread renderer([&] {
        while (!done.load(std::memory_order_acquire)) {
            {
                Counted counted;
                scene.render();
            }
            rendered.fetch_add(1, std::memory_order_relaxed);
        }
    });
    std::vector<OrvekSamplePad> pads = scene.pads();
    std::vector<OrvekTakeNote> notes;
    std::vector<OrvekTakeSettings> settings;
    OrvekMix mix = orvek_workspace(e).mix;
    // At least 2000 calls, and on until 2000 buffers have been rendered meanwhile.
    for (uint32_t n = 0; n < 2000 || rendered.load(std::memory_order_relaxed) < 2000; ++n) {
        mix.macros[1] = static_cast<float>(n % 10) / 10;
        orvek_set_mix(e, &mix);
        orvek_preview(e, n % 17);
        orvek_sample_pad(e, n % 8, 1 + n % 7);
        if (n % 50 == 0) orvek_sample_bank(e, n % 100 == 0 ? nullptr : pads.data());
        if (n % 200 == 0) orvek_take_begin(e);
        if (n % 200 == 100) orvek_take_end(e);
        if (n % 200 == 150 && orvek_take_state(e) == ORVEK_RECORD_FINISHED) {
            const OrvekTakeInfo info = orvek_take_info(e);
            notes.assign(orvek_take_notes(e), orvek_take_notes(e) + info.noteCount);
            settings.assign(orvek_take_settings(e), orvek_take_settings(e) + info.settingsCount);
            if (info.noteCount > 0 && info.settingsCount > 0)
                orvek_take_play_samples(e, notes.data(), settings.data(), pads.data(),
                                        static_cast<uint32_t>(pads.size()), info);
        }
        if (n % 200 == 180) orvek_take_stop_playback(e);
    }
    done.store(true, std::memory_order_release);
    renderer.join();
    EXPECT_EQ(orvek_test::HeapCounter::calls(), 0);
}

} // namespace

namespace {

TEST(RenderAllocation, TheCounterSeesHeapUseInsideAScope) {
    orvek_test::HeapCounter::reset();
    ::operator delete(::operator new(8)); // not counted
    {
        orvek_test::HeapCounter::Scope counted;
        ::operator delete(::operator new(8));
    }
    EXPECT_EQ(orvek_test::HeapCounter::calls(), 2) << "one allocation and one release";
}

} // namespace
