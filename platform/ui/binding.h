#pragma once

#include <functional>

namespace orvek::ui {

// A two-way reference to a value owned elsewhere (view state, a controller field).
template <class T>
struct Binding {
  std::function<T()> get;
  std::function<void(T)> set;

  static Binding constant(T value) {
    return {[value] { return value; }, [](T) {}};
  }
  explicit operator bool() const { return bool(get); }
};

}  // namespace orvek::ui
