// Counts what a thread does to the heap while a HeapCounter::Scope is open on it. The global
// allocation functions are replaced in heap_counter.cpp, which a test binary links once; under
// sanitizers, which replace them themselves, nothing is counted and `active` is false.
#pragma once

namespace orvek_test {

class HeapCounter {
public:
    static const bool active;

    // Allocations and releases made inside scopes since the last reset.
    static long calls();
    // The allocations alone.
    static long allocations();
    static void reset();

    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
};

} // namespace orvek_test
