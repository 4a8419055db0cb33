#pragma once

#include <vector>

namespace orvek::ui {

// A vector that starts with the storage of one of its kind that ended before and hands its
// own on when it ends, so that the contexts and lists each frame makes again allocate only
// while they grow beyond what earlier frames needed. For the main thread's drawing.
template <class T>
class Recycled : public std::vector<T> {
 public:
  Recycled() {
    auto& spare = pool();
    if (spare.empty()) return;
    std::vector<T>::swap(spare.back());
    spare.pop_back();
  }
  ~Recycled() {
    this->clear();
    pool().push_back(std::move(static_cast<std::vector<T>&>(*this)));
  }
  Recycled(const Recycled&) = delete;
  Recycled& operator=(const Recycled&) = delete;

 private:
  static std::vector<std::vector<T>>& pool() {
    thread_local std::vector<std::vector<T>> spare;
    return spare;
  }
};

}  // namespace orvek::ui
