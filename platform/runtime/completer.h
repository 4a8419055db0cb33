// A result completed by hand: the awaited side of a callback, an async action or a test double.
//
//   Completer<void> started;
//   device.openAsync([started](std::exception_ptr error) {           // any thread
//       if (error) started.fail(error); else started.succeed();
//   });
//   co_await started.task();                                           // main-thread task
//
// Copies share one result. The first completion counts. When the last copy goes away without
// completing, the waiting task fails with Abandoned, so that no task waits forever for a result
// nobody can deliver any more.
#pragma once

#include <concepts>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/foundation/error.h"
#include "platform/runtime/result_channel.h"
#include "platform/runtime/task.h"

namespace platform::runtime {

// The error of a Completer dropped without a result: "The operation ended without a result.".
class Abandoned : public platform::Error {
public:
    Abandoned() : Error("The operation ended without a result.") {}
};

template <class T = void>
class Completer {
    using Channel = detail::ResultChannel<T>;

public:
    Completer() : resolver_(std::make_shared<Resolver>()) {}

    // Safe on any thread; false when the result was already given.
    template <class U = T>
        requires std::is_void_v<U>
    bool succeed() const {
        return resolver_->channel->succeed({});
    }
    template <class U = T>
        requires(!std::is_void_v<U>)
    bool succeed(U value) const {
        return resolver_->channel->succeed(std::move(value));
    }
    bool fail(std::exception_ptr error) const { return resolver_->channel->fail(std::move(error)); }
    template <class E>
        requires std::derived_from<E, std::exception>
    bool fail(E error) const {
        return fail(std::make_exception_ptr(std::move(error)));
    }

    // A task that yields the result, or throws the error; await it on the main thread, once per
    // Completer. It keeps the result alive but not the Completer.
    Task<T> task() const { return wait(resolver_->channel); }

private:
    struct Resolver {
        std::shared_ptr<Channel> channel = std::make_shared<Channel>();
        ~Resolver() { channel->fail(std::make_exception_ptr(Abandoned())); }
    };

    static Task<T> wait(std::shared_ptr<Channel> channel) {
        if constexpr (std::is_void_v<T>) {
            co_await typename Channel::Awaiter(channel);
        } else {
            co_return co_await typename Channel::Awaiter(channel);
        }
    }

    std::shared_ptr<Resolver> resolver_;
};

} // namespace platform::runtime
