#pragma once

#include "platform/ui/callback.h"

namespace orvek::ui {

// A two-way reference to a value owned elsewhere (view state, a controller field). Copies share
// its two functions.
template <class T>
struct Binding {
  Callback<T()> get;
  Callback<void(T)> set;

  static Binding constant(T value) {
    return {[value] { return value; }, [](T) {}};
  }
  explicit operator bool() const { return bool(get); }
};

}  // namespace orvek::ui
