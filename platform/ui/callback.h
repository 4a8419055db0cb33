#pragma once

// A function a node holds (an action, a gesture's handler): copies share the one callable, so
// copying a node's attributes copies no captures, and the callable's storage comes from the
// block lists, so that views built again each frame take their handlers' storage from the
// ones the frame before let go.
//
//   Callback<void()> tapped = [view, lane] { view.tapped(lane); };
//   if (tapped) tapped();

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/ui/block_lists.h"

namespace orvek::ui {

template <class Signature>
class Callback;

template <class R, class... Args>
class Callback<R(Args...)> {
 public:
  Callback() = default;
  Callback(std::nullptr_t) {}  // NOLINT: as an empty std::function

  template <class F>
    requires(!std::same_as<std::decay_t<F>, Callback> && std::is_invocable_r_v<R, const std::decay_t<F>&, Args...>)
  Callback(F&& f) {  // NOLINT: any callable converts, as to std::function
    using Fn = std::decay_t<F>;
    // An empty function or null pointer makes an empty callback.
    if constexpr (std::is_pointer_v<Fn> || std::is_member_pointer_v<Fn> ||
                  std::is_constructible_v<bool, const Fn&>) {
      if (!static_cast<bool>(f)) return;
    }
    callable_ = recycledShared<Held<Fn>>(std::forward<F>(f));
  }

  explicit operator bool() const noexcept { return bool(callable_); }

  // Holds the callable while it runs: what it calls may let go of this callback.
  R operator()(Args... args) const {
    if (!callable_) throw std::bad_function_call();
    const auto held = callable_;
    return held->call(std::forward<Args>(args)...);
  }

 private:
  struct Callable {
    virtual ~Callable() = default;
    virtual R call(Args... args) const = 0;
  };
  template <class F>
  struct Held final : Callable {
    template <class G>
    explicit Held(G&& g) : f(std::forward<G>(g)) {}
    R call(Args... args) const override { return std::invoke(f, std::forward<Args>(args)...); }
    F f;
  };
  std::shared_ptr<const Callable> callable_;
};

}  // namespace orvek::ui
