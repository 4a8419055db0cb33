// Main-thread tasks: coroutines that run on the main loop and wait without blocking it.
//
//   Task<bool> Controls::enableAudio() {
//       try {
//           co_await startAudio();                 // Task<void>, may complete on another thread
//           co_return true;
//       } catch (const platform::Error& error) {
//           audioError = error.description();
//           co_return false;
//       }
//   }
//
//   void Controls::play() {
//       const auto ticket = ++playRequest;
//       startTask([this, ticket]() -> Task<> {
//           const bool started = co_await enableAudio();
//           if (playRequest != ticket) co_return;  // a stop or a newer play came in between
//           ...
//       });
//   }
//
// A Task does nothing until it is awaited (co_await) or started (startTask). Awaiting a Task runs
// it at once and continues when it returns. Whatever a task awaits that completes elsewhere (a
// Completer, a BackgroundTask, sleepFor) resumes it through the main loop, so every step of a
// task runs on the main thread and sees main-thread state without locks.
//
// Lifetimes: a coroutine's parameters are copied into its frame, but a lambda's captures are
// not. Hand lambdas to startTask(F), which keeps the lambda alive until its task ends; pass a
// shared_ptr parameter to keep an owner alive while its task waits.
//
// Compiler fault (GCC 12): a temporary lambda or brace-initialised aggregate inside a co_await
// expression is destroyed twice, so `co_await run([name] {...})` or `co_await f(Point{1, 2})`
// double-frees what it holds. Name such a value in a statement before the co_await. Temporaries
// made by constructors or functions (`co_await f(std::string("x"))`, `co_await g()`) are fine.
#pragma once

#include <chrono>
#include <concepts>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/runtime/run_loop.h"

namespace platform::runtime {

template <class T = void>
class Task;

namespace detail {

// Reports an exception that escaped a started task, then ends the process.
[[noreturn]] void uncaughtInStartedTask(std::exception_ptr error) noexcept;

class TaskPromiseBase {
public:
    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }

        template <class Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) noexcept {
            auto& promise = self.promise();
            if (promise.continuation_) {
                return promise.continuation_;
            }
            if (promise.error_) {
                uncaughtInStartedTask(promise.error_);
            }
            const auto loop = std::move(promise.startedOn_);
            if (loop) {
                loop->forgetTask(self);
            }
            self.destroy();
            return std::noop_coroutine();
        }

        void await_resume() const noexcept {}
    };

    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error_ = std::current_exception(); }

    std::coroutine_handle<> continuation_;          // the awaiting task, if awaited
    std::exception_ptr error_;
    std::shared_ptr<LoopCore> startedOn_;           // the loop, if started on its own
};

template <class T>
class TaskPromise : public TaskPromiseBase {
public:
    Task<T> get_return_object() noexcept;

    template <class U>
        requires std::convertible_to<U&&, T>
    void return_value(U&& value) {
        value_.emplace(std::forward<U>(value));
    }

    T result() {
        if (error_) {
            std::rethrow_exception(error_);
        }
        return std::move(*value_);
    }

private:
    std::optional<T> value_;
};

template <>
class TaskPromise<void> : public TaskPromiseBase {
public:
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}

    void result() {
        if (error_) {
            std::rethrow_exception(error_);
        }
    }
};

} // namespace detail

// A main-thread operation that may wait; yields a T or throws. Move-only; await it once.
// Destroying a Task that has not finished destroys its frame (and the frames it awaits).
template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Task() { reset(); }

    class Awaiter {
    public:
        explicit Awaiter(std::coroutine_handle<promise_type> handle) noexcept : handle_(handle) {}

        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
            handle_.promise().continuation_ = awaiting;
            return handle_;
        }
        T await_resume() { return handle_.promise().result(); }

    private:
        std::coroutine_handle<promise_type> handle_;
    };

    Awaiter operator co_await() & noexcept { return Awaiter(handle_); }
    Awaiter operator co_await() && noexcept { return Awaiter(handle_); }

private:
    friend promise_type;
    friend void startTask(Task<void> task);

    explicit Task(std::coroutine_handle<promise_type> handle) noexcept : handle_(handle) {}
    void reset() noexcept {
        if (handle_) {
            std::exchange(handle_, {}).destroy();
        }
    }

    std::coroutine_handle<promise_type> handle_;
};

template <class T>
Task<T> detail::TaskPromise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<TaskPromise>::from_promise(*this));
}

inline Task<void> detail::TaskPromise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<TaskPromise>::from_promise(*this));
}

// Runs `task` on the main loop on its own: its first step runs when the loop next runs its ready
// closures, never inside this call. Safe on any thread. The task's frame ends when the task
// does, or when the loop is destroyed. An exception that escapes a started task ends the process.
void startTask(Task<void> task);

// Starts the task that `body()` returns, keeping `body` (and so a lambda's captures) alive until
// that task ends.
template <class F>
    requires(!std::same_as<std::decay_t<F>, Task<void>>) && std::same_as<std::invoke_result_t<std::decay_t<F>&>, Task<void>>
void startTask(F&& body) {
    startTask([](std::decay_t<F> kept) -> Task<void> { co_await kept(); }(std::forward<F>(body)));
}

// co_await sleepFor(d): resumes the task through the main loop once `d` has passed on the loop's
// clock (with a TestRunLoop: once advance() has moved that far). A delay of zero resumes it at the
// loop's next turn, as a due timer.
class [[nodiscard]] SleepFor {
public:
    explicit SleepFor(RunLoop::Duration delay) : delay_(delay) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> task) {
        timer_ = RunLoop::main().after(delay_, [task] { task.resume(); });
    }
    void await_resume() const noexcept {}

private:
    RunLoop::Duration delay_;
    Timer timer_; // stops with the frame, if the task is ended while it sleeps
};

inline SleepFor sleepFor(RunLoop::Duration delay) {
    return SleepFor(delay);
}

} // namespace platform::runtime
