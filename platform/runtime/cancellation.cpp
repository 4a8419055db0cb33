/*
 * Lets background work find out that it was cancelled without a parameter passed down to it. A
 * thread-local pointer names the state of the work on this thread, and the free functions read it;
 * where it is null nothing counts as cancelled.
 */
#include "platform/runtime/cancellation.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace platform::runtime {

namespace {

thread_local detail::CancelState* current = nullptr;

// Waiting adds the duration to a clock's current time, which a huge value would overflow.
std::chrono::nanoseconds capped(std::chrono::nanoseconds duration) {
    constexpr std::chrono::nanoseconds year = std::chrono::hours(24 * 365);
    return std::clamp(duration, std::chrono::nanoseconds::zero(), year);
}

} // namespace

Cancelled::Cancelled() : Error("The operation was cancelled.") {}

bool isCancelled() noexcept {
    return current && current->isCancelled();
}

void checkCancellation() {
    if (isCancelled()) {
        throw Cancelled();
    }
}

bool sleepUnlessCancelled(std::chrono::nanoseconds duration) {
    if (current) {
        return current->sleepFor(duration);
    }
    std::this_thread::sleep_for(capped(duration));
    return true;
}

namespace detail {

void CancelState::cancel() {
    {
        // Without the lock, a sleeper that had just tested the flag but not yet blocked would miss
        // the notification.
        std::lock_guard lock(mutex_);
        cancelled_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
}

bool CancelState::sleepFor(std::chrono::nanoseconds duration) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, capped(duration), [&] { return isCancelled(); });
}

CurrentCancellation::CurrentCancellation(CancelState* state) : previous_(std::exchange(current, state)) {}

CurrentCancellation::~CurrentCancellation() {
    current = previous_;
}

} // namespace detail

} // namespace platform::runtime
