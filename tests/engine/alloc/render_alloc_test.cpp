// orvek_render must never touch the heap: the global allocation functions are replaced and count
// every call made while rendering.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "orvek.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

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
    try { return countedAllocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try { return countedAllocate(size); } catch (...) { return nullptr; }
}
void operator delete(void* memory) noexcept {
    if (memory != nullptr && counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    std::free(memory);
}
void operator delete[](void* memory) noexcept { operator delete(memory); }
void operator delete(void* memory, std::size_t) noexcept { operator delete(memory); }
void operator delete[](void* memory, std::size_t) noexcept { operator delete(memory); }

namespace {

struct Scenario {
    const char* name;
    void (*setUp)(OrvekEngine*);
    double beat;
    double tempo;
    int32_t transport;
    bool withMidi;
};

void playing(OrvekEngine* engine) { orvek_set_playing(engine, 1); }

void dense(OrvekEngine* engine) {
    OrvekPattern pattern{};
    for (uint32_t& row : pattern.rows) row = 0xAAAAAAAA; // accent on every step
    pattern.length = 64;
    orvek_apply_pattern(engine, 0, &pattern, 180, 2, 66);
    OrvekMix mix = orvek_workspace(engine).mix;
    mix.humanize = 100;
    for (float& macro : mix.macros) macro = 1;
    for (float& effect : mix.effects) effect = 1;
    orvek_set_mix(engine, &mix);
    orvek_set_playing(engine, 1);
    for (uint32_t t = 0; t < 17; ++t) orvek_preview(engine, t);
}

void hostFollowing(OrvekEngine* engine) { orvek_set_host_sync(engine, 1); }

const Scenario scenarios[] = {
    {"stopped", [](OrvekEngine*) {}, 0, 120, 0, false},
    {"internal clock", playing, 0, 120, 0, false},
    {"dense scene with MIDI", dense, 0, 120, 0, true},
    {"host clock", hostFollowing, 3.25, 133, 2, true},
    {"hostile host values", hostFollowing, 1e300, 1e308, 2, true},
};

TEST(RenderAllocation, NoHeapUseWhileRendering) {
    for (const Scenario& scenario : scenarios) {
        OrvekEngine* engine = orvek_create();
        ASSERT_NE(engine, nullptr);
        orvek_prepare(engine, 48000);
        scenario.setUp(engine);
        std::vector<float> left(4096), right(4096);
        std::vector<OrvekMIDIEvent> events;
        for (uint32_t f = 0; f < 256; f += 3) {
            const uint8_t status = static_cast<uint8_t>((f % 2 ? 0x90 : 0x80) | (f % 4));
            events.push_back({f, status, static_cast<uint8_t>(30 + f % 60), static_cast<uint8_t>(f % 128)});
        }
        double beat = scenario.beat;
        allocations = 0;
        counting = true;
        for (int buffer = 0; buffer < 400; ++buffer) {
            const uint32_t frames = buffer % 7 == 0 ? 4096 : 256;
            orvek_render(engine, left.data(), right.data(), frames, scenario.withMidi ? events.data() : nullptr,
                         scenario.withMidi ? static_cast<uint32_t>(events.size()) : 0, beat, scenario.tempo,
                         scenario.transport);
            beat += frames / 48000.0 * scenario.tempo / 60;
        }
        counting = false;
        EXPECT_EQ(allocations.load(), 0) << scenario.name;
        orvek_destroy(engine);
    }
}

} // namespace
