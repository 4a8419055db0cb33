/*
 * Replaces the global new and delete operators with malloc and free wrappers that feed two
 * process-wide counters. An open scope sets a per-thread flag, and the wrappers read it on each
 * call, so only that thread's work is counted. Totals from different threads add up until reset.
 */
#include "support/heap_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVEK_COUNT_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVEK_COUNT_HEAP 0
#endif
#endif
#ifndef ORVEK_COUNT_HEAP
#define ORVEK_COUNT_HEAP 1
#endif

namespace {
// A flag, not a depth: the first scope to close on a thread ends counting there.
thread_local bool counting = false;
std::atomic<long> heapCalls{0};
std::atomic<long> heapAllocations{0};
} // namespace

namespace orvek_test {

const bool HeapCounter::active = ORVEK_COUNT_HEAP != 0;
long HeapCounter::calls() { return heapCalls.load(); }
long HeapCounter::allocations() { return heapAllocations.load(); }
void HeapCounter::reset() {
    heapCalls = 0;
    heapAllocations = 0;
}
HeapCounter::Scope::Scope() { counting = true; }
HeapCounter::Scope::~Scope() { counting = false; }

} // namespace orvek_test

#if ORVEK_COUNT_HEAP
namespace {
void* countedAllocate(std::size_t size) {
    // Counted before malloc runs, so a failed request still counts. One new and its delete in a
    // scope give calls 2, allocations 1.
    if (counting) {
        heapCalls.fetch_add(1, std::memory_order_relaxed);
        heapAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    // malloc(0) may return null, which would be mistaken for exhaustion below.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

void countedFree(void* memory) {
    // Deleting null is not counted; releasing a block allocated before the scope is.
    if (memory != nullptr && counting) heapCalls.fetch_add(1, std::memory_order_relaxed);
    std::free(memory);
}
} // namespace

void* operator new(std::size_t size) { return countedAllocate(size); }
void* operator new[](std::size_t size) { return countedAllocate(size); }
// Turns the bad_alloc into null, since an exception escaping noexcept would terminate.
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
void operator delete(void* memory) noexcept { countedFree(memory); }
void operator delete[](void* memory) noexcept { countedFree(memory); }
void operator delete(void* memory, std::size_t) noexcept { countedFree(memory); }
void operator delete[](void* memory, std::size_t) noexcept { countedFree(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { countedFree(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { countedFree(memory); }
#endif
