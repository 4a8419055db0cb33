// Detached background tasks: work on a thread of its own, its result awaited by a main-thread task.
//
//   const auto token = sampleLoad;
//   auto worker = runInBackground(Priority::userInitiated, [url] { return decode(url); });
//   auto decoded = co_await worker;
//   if (sampleLoad != token) co_return;          // stale: drop the result
//
// Start the worker in a statement of its own, as above: GCC 12 destroys a lambda (or any
// brace-initialised aggregate) written inside a co_await expression twice (see task.h).
//
// The work is any callable without arguments; its return value (or void) is the result and an
// exception it throws is rethrown where the result is awaited. Awaiting resumes the main-thread
// task through the main loop. Nobody has to await: a result nobody awaits is dropped.
//
// Cancellation is cooperative: cancel() sets a flag that the work reads with isCancelled(),
// checkCancellation() or sleepUnlessCancelled() (cancellation.h); the work decides when to stop.
//
// Priority on Linux: each task runs on a new thread; utility work runs at the nice value of the
// process's main thread plus 10 (at most 19), user-initiated work at the main thread's own nice
// value (or the creating thread's, if that is higher and cannot be undone without privileges).
// The scheduler treats this as a hint, nothing more.
//
// Tests: waitForBackgroundTasks() returns once every task has finished and posted its result, and
// its work (the callable and what it captured) has been destroyed; draining the main loop then
// delivers the results (TestRunLoop::settle() does both).
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/runtime/cancellation.h"
#include "platform/runtime/result_channel.h"

namespace platform::runtime {

enum class Priority { utility, userInitiated };

// The handle of a running background task; copies refer to the same task. Dropping every copy
// neither cancels nor stops the work.
template <class T>
class BackgroundTask {
public:
    // Made by runInBackground.
    BackgroundTask(std::shared_ptr<detail::ResultChannel<T>> result, std::shared_ptr<detail::CancelState> cancel)
        : result_(std::move(result)), cancel_(std::move(cancel)) {}

    // Asks the work to stop. Safe on any thread.
    void cancel() const { cancel_->cancel(); }
    bool isCancelled() const noexcept { return cancel_->isCancelled(); }

    // co_await in a main-thread task, once per task: the result, or the work's exception.
    typename detail::ResultChannel<T>::Awaiter operator co_await() const {
        return typename detail::ResultChannel<T>::Awaiter(result_);
    }

private:
    std::shared_ptr<detail::ResultChannel<T>> result_;
    std::shared_ptr<detail::CancelState> cancel_;
};

namespace detail {

class BackgroundJob {
public:
    virtual ~BackgroundJob() = default;
    virtual void run() = 0;
};

template <class F, class T>
class WorkJob final : public BackgroundJob {
public:
    template <class G>
    WorkJob(G&& work, std::shared_ptr<ResultChannel<T>> result)
        : work_(std::in_place, std::forward<G>(work)), result_(std::move(result)) {}

    // The work is destroyed before its result is handed over.
    void run() override {
        try {
            if constexpr (std::is_void_v<T>) {
                (*work_)();
                work_.reset();
                result_->succeed({});
            } else {
                T value = (*work_)();
                work_.reset();
                result_->succeed(std::move(value));
            }
        } catch (...) {
            work_.reset();
            result_->fail(std::current_exception());
        }
    }

private:
    std::optional<F> work_;
    std::shared_ptr<ResultChannel<T>> result_;
};

void startBackgroundThread(Priority priority, std::shared_ptr<CancelState> cancel, std::unique_ptr<BackgroundJob> job);

} // namespace detail

// Starts `work` on a new thread at `priority`. Safe on any thread.
template <class F>
auto runInBackground(Priority priority, F&& work) -> BackgroundTask<std::invoke_result_t<std::decay_t<F>&>> {
    using Work = std::decay_t<F>;
    using T = std::invoke_result_t<Work&>;
    static_assert(!std::is_reference_v<T>, "a background task yields a value");
    auto result = std::make_shared<detail::ResultChannel<T>>();
    auto cancel = std::make_shared<detail::CancelState>();
    detail::startBackgroundThread(priority, cancel,
                                  std::make_unique<detail::WorkJob<Work, T>>(std::forward<F>(work), result));
    return BackgroundTask<T>(std::move(result), std::move(cancel));
}

// Blocks until no background task runs (see above). Not from a background task.
void waitForBackgroundTasks();

} // namespace platform::runtime
