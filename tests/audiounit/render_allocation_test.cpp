// The render block must never touch the heap: the global allocation functions are replaced and
// count every call made while rendering. Sanitizers replace them themselves, so there the test
// is skipped.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "audiounit/orvek_audio_unit.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVEK_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVEK_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef ORVEK_COUNT_ALLOCATIONS
#define ORVEK_COUNT_ALLOCATIONS 1
#endif

namespace au = platform::au;

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
} // namespace

#if ORVEK_COUNT_ALLOCATIONS
namespace {
void* countedAllocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}
} // namespace

void* operator new(std::size_t size) { return countedAllocate(size); }
void* operator new[](std::size_t size) { return countedAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* memory) noexcept {
    if (memory != nullptr && counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    std::free(memory);
}
void operator delete[](void* memory) noexcept { operator delete(memory); }
void operator delete(void* memory, std::size_t) noexcept { operator delete(memory); }
void operator delete[](void* memory, std::size_t) noexcept { operator delete(memory); }
#endif

namespace {

TEST(RenderBlockAllocation, NoHeapUseWhileRendering) {
    if (!ORVEK_COUNT_ALLOCATIONS) GTEST_SKIP() << "sanitizers own the allocation functions";
    for (const bool interleaved : {false, true}) {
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

        std::vector<au::RenderEvent> events(1500);
        for (std::size_t i = 0; i < events.size(); ++i) {
            events[i].next = i + 1 < events.size() ? &events[i + 1] : nullptr;
            events[i].sampleTime = static_cast<au::EventSampleTime>(i % 1024);
            events[i].length = 3;
            events[i].data[0] = i % 2 ? 0x90 : 0x80;
            events[i].data[1] = static_cast<std::uint8_t>(36 + i % 40);
            events[i].data[2] = 100;
        }
        std::vector<float> memory(2048);
        const au::PullInputBlock noInput;

        int failures = 0;
        allocations = 0;
        counting = true;
        for (int buffer = 0; buffer < 200; ++buffer) {
            au::AudioBuffer buffers[2];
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
            const au::Status status = block(flags, au::TimeStamp{buffer * 1024.0}, 1024, 0, list,
                                            buffer % 3 == 0 ? events.data() : nullptr, noInput);
            failures += status != au::status::ok;
            beat += 1024 / 48000.0 * 128 / 60;
        }
        counting = false;
        EXPECT_EQ(allocations.load(), 0) << (interleaved ? "interleaved" : "two buffers");
        EXPECT_EQ(failures, 0);
    }
}

} // namespace
