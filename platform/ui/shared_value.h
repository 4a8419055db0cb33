#pragma once

#include <memory>

#include "platform/ui/block_lists.h"

namespace orvek::ui {

// A value kept apart from the object that holds it and shared between copies until one of
// them edits it; an absent value reads as T's default. Keeps large, rarely set parts of tree
// nodes out of every node. Main thread only.
template <class T>
class SharedValue {
 public:
  SharedValue() = default;
  SharedValue(T value) : value_(recycledShared<T>(std::move(value))) {}  // NOLINT: a value is one

  const T& operator*() const { return value_ ? *value_ : empty(); }
  const T* operator->() const { return &**this; }
  // The value to change, apart from every copy.
  T& edit() {
    if (!value_) value_ = recycledShared<T>();
    else if (value_.use_count() > 1) value_ = recycledShared<T>(*value_);
    return *value_;
  }

 private:
  static const T& empty() {
    static const T value{};
    return value;
  }
  std::shared_ptr<T> value_;
};

}  // namespace orvek::ui
