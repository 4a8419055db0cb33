// Cooperative cancellation, read from inside the work of a background task (background.h).
//
//   auto worker = runInBackground(Priority::userInitiated, [=] {
//       for (auto& chunk : chunks) {
//           checkCancellation();                    // throws Cancelled once cancelled
//           render(chunk);
//       }
//       return bytes;
//   });
//   worker.cancel();                                // from the main thread
//
// The functions refer to the background task running on the calling thread; deeper code needs no
// parameter to reach it. On any other thread nothing is ever cancelled.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/foundation/error.h"

namespace platform::runtime {

// Thrown by checkCancellation(); its description is "The operation was cancelled.".
class Cancelled : public platform::Error {
public:
    Cancelled();
};

// True once the current background task has been cancelled.
bool isCancelled() noexcept;

// Throws Cancelled when the current background task has been cancelled.
void checkCancellation();

// Sleeps for `duration` (at most a year), or until the current background task is cancelled,
// whichever comes first: true when it slept the whole time, false when cancellation woke it (or
// had come before). Outside a background task it simply sleeps. Never call it on the main thread.
bool sleepUnlessCancelled(std::chrono::nanoseconds duration);

namespace detail {

// One task's cancellation flag; cancel() is safe on any thread and wakes its sleeps.
class CancelState {
public:
    void cancel();
    bool isCancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }
    bool sleepFor(std::chrono::nanoseconds duration);

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> cancelled_{false};
};

// Makes `state` the current task's cancellation on this thread for its lifetime.
class CurrentCancellation {
public:
    explicit CurrentCancellation(CancelState* state);
    ~CurrentCancellation();
    CurrentCancellation(const CurrentCancellation&) = delete;
    CurrentCancellation& operator=(const CurrentCancellation&) = delete;

private:
    CancelState* previous_;
};

} // namespace detail

} // namespace platform::runtime
