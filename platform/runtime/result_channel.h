// One result (a value or an exception) handed from any thread to one main-thread task awaiting it.
// The building block of Completer (completer.h) and BackgroundTask (background.h).
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/runtime/run_loop.h"

namespace platform::runtime::detail {

template <class T>
class ResultChannel {
public:
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    // The first completion counts; later ones are ignored (false). Safe on any thread. A task that
    // waits resumes through the main loop it awaited on.
    bool succeed(Stored value) { return complete(std::move(value), nullptr); }
    bool fail(std::exception_ptr error) { return complete(std::nullopt, std::move(error)); }

    // co_await in a main-thread task; once per channel.
    // Awaiters here have constructors: GCC 12 destroys a brace-initialised aggregate co_await
    // operand twice.
    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<ResultChannel> channel) : channel_(std::move(channel)) {}

        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> waiter) { return channel_->park(waiter); }
        T await_resume() { return channel_->take(); }

    private:
        std::shared_ptr<ResultChannel> channel_;
    };

private:
    bool complete(std::optional<Stored> value, std::exception_ptr error) {
        std::coroutine_handle<> waiter;
        std::shared_ptr<LoopCore> loop;
        {
            std::lock_guard lock(mutex_);
            if (done_) {
                return false;
            }
            done_ = true;
            value_ = std::move(value);
            error_ = std::move(error);
            waiter = std::exchange(waiter_, {});
            loop = std::move(loop_);
        }
        if (waiter) {
            // A closed loop has already ended the waiting task.
            loop->post([waiter] { waiter.resume(); });
        }
        return true;
    }

    // False when the result is already there: the task goes on without suspending.
    bool park(std::coroutine_handle<> waiter) {
        auto loop = mainCore();
        std::lock_guard lock(mutex_);
        if (awaited_) {
            throw std::logic_error("a result is awaited once");
        }
        awaited_ = true;
        if (done_) {
            return false;
        }
        waiter_ = waiter;
        loop_ = std::move(loop);
        return true;
    }

    T take() {
        std::lock_guard lock(mutex_);
        if (error_) {
            std::rethrow_exception(error_);
        }
        if constexpr (!std::is_void_v<T>) {
            return std::move(*value_);
        }
    }

    std::mutex mutex_;
    bool done_ = false;
    bool awaited_ = false;
    std::optional<Stored> value_;
    std::exception_ptr error_;
    std::coroutine_handle<> waiter_;
    std::shared_ptr<LoopCore> loop_;
};

} // namespace platform::runtime::detail
