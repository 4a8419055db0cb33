// The render block must never touch the heap. Sanitizers replace the allocation functions
// themselves, so there the test is skipped.
#include <gtest/gtest.h>

#include <vector>

#include "audiounit/orvek_audio_unit.h"
#include "support/heap_counter.h"

namespace au = platform::au;
using orvek_test::HeapCounter;

namespace {

TEST(RenderBlockAllocation, NoHeapUseWhileRendering) {
    if (!HeapCounter::active) GTEST_SKIP() << "sanitizers own the allocation functions";
    for (const bool interleaved : {false, true}) {
        // Format, frame limit and both host blocks are set before allocateRenderResources, and the
        // render block is fetched last. Whatever this setup allocates is therefore over before the
        // counter is reset.
        const std::shared_ptr<OrvekAudioUnit> unit = OrvekAudioUnit::create();
        au::AudioFormat format = au::AudioFormat::standard(48000, 2);
        format.interleaved = interleaved;
        unit->output->setFormat(format);
        unit->setMaximumFramesToRender(1024);
        double beat = 0;
        unit->setMusicalContextBlock([&beat](double* tempo, double*, std::int64_t*, double* position, std::int64_t*,
                                             double*) {
            *tempo = 128;
            *position = beat;
            return true;
        });
        unit->setTransportStateBlock([](au::TransportStateFlags* flags, double*, double*, double*) {
            *flags = au::transportState::moving;
            return true;
        });
        unit->allocateRenderResources();
        orvek_set_host_sync(unit->instrument->pointer, 1);
        const au::RenderBlock block = unit->internalRenderBlock();

        // With 1500 events the list is longer than the 1024 that the event conversion keeps, so
        // the case of too many events runs too. Times repeat after 1023, so the list is not in
        // time order.
        std::vector<au::RenderEvent> events(1500);
        for (std::size_t i = 0; i < events.size(); ++i) {
            events[i].next = i + 1 < events.size() ? &events[i + 1] : nullptr;
            events[i].sampleTime = static_cast<au::EventSampleTime>(i % 1024);
            events[i].length = 3;
            events[i].data[0] = i % 2 ? 0x90 : 0x80;
            events[i].data[1] = static_cast<std::uint8_t>(36 + i % 40);
            events[i].data[2] = 100;
        }
        // Two channels of 1024 frames: interleaved output uses the whole block, separate buffers
        // use one half each.
        std::vector<float> memory(2048);
        const au::PullInputBlock noInput;

        int failures = 0;
        HeapCounter::reset();
        for (int buffer = 0; buffer < 200; ++buffer) {
            au::AudioBuffer buffers[2];
            // Even buffers bring host memory and odd ones null data, while every third brings
            // events. Over six buffers all four combinations occur: buffer 0 has memory and
            // events, 1 neither, 2 memory only, 3 events only.
            const bool hostMemory = buffer % 2 == 0;
            au::BufferList list;
            if (interleaved) {
                buffers[0] = {2, 0, hostMemory ? memory.data() : nullptr};
                list = au::BufferList(buffers, 1);
            } else {
                buffers[0] = {1, 0, hostMemory ? memory.data() : nullptr};
                buffers[1] = {1, 0, hostMemory ? memory.data() + 1024 : nullptr};
                list = au::BufferList(buffers, 2);
            }
            au::RenderActionFlags flags = 0;
            // Counting lasts until the end of the loop body. Failures are therefore only summed
            // here and checked after the loop, since a failing gtest assertion would build its
            // message inside the counted scope.
            HeapCounter::Scope counted;
            const au::Status status = block(flags, au::TimeStamp{buffer * 1024.0}, 1024, 0, list,
                                            buffer % 3 == 0 ? events.data() : nullptr, noInput);
            failures += status != au::status::ok;
            beat += 1024 / 48000.0 * 128 / 60;
        }
        EXPECT_EQ(HeapCounter::calls(), 0) << (interleaved ? "interleaved" : "two buffers");
        EXPECT_EQ(failures, 0);
    }
}

} // namespace
