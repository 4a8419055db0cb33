#pragma once

// Storage of the tree's small values (nodes, views, attributes), kept when they are let go for
// the next ones of the same size: a frame builds about as many as the one before let go, so a
// steady frame takes its nodes from these lists rather than from the heap.
//
//   auto data = recycledShared<NodeData>();   // as std::make_shared<NodeData>()

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace orvek::ui {

namespace detail {

// Blocks of one size, each holding the next while it is free. One list a thread; a block let
// go on another thread joins that thread's list.
template <std::size_t Size, std::size_t Align>
class BlockList {
 public:
  ~BlockList() {
    alive() = false;
    while (head_) {
      Free* next = head_->next;
      ::operator delete(head_, std::align_val_t(Align));
      head_ = next;
    }
  }
  static void* take() {
    BlockList& l = mine();
    if (!l.head_) return ::operator new(Size, std::align_val_t(Align));
    Free* block = l.head_;
    l.head_ = block->next;
    --l.count_;
    return block;
  }
  static void give(void* block) {
    constexpr std::size_t kMostKept = 1 << 12;  // about a frame of changes' worth
    // Past the thread's end its list is gone (values let go by static destructors).
    if (!alive() || mine().count_ >= kMostKept) {
      ::operator delete(block, std::align_val_t(Align));
      return;
    }
    BlockList& l = mine();
    l.head_ = new (block) Free{l.head_};
    ++l.count_;
  }

 private:
  struct Free {
    Free* next;
  };
  static bool& alive() {
    thread_local bool value = true;
    return value;
  }
  static BlockList& mine() {
    thread_local BlockList list;
    return list;
  }
  Free* head_ = nullptr;
  std::size_t count_ = 0;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycle = false;  // the heap checks every value's lifetime
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kRecycle = false;
#else
constexpr bool kRecycle = true;
#endif
#else
constexpr bool kRecycle = true;
#endif

}  // namespace detail

// An allocator of single values from the block lists (arrays from the heap).
template <class T>
struct Recycling {
  using value_type = T;
  Recycling() = default;
  template <class U>
  Recycling(const Recycling<U>&) noexcept {}  // NOLINT: rebinding

  static constexpr std::size_t kSize = (sizeof(T) + alignof(T) - 1) / alignof(T) * alignof(T);
  using Blocks = detail::BlockList<(kSize < sizeof(void*) ? sizeof(void*) : kSize),
                                   (alignof(T) < alignof(void*) ? alignof(void*) : alignof(T))>;

  T* allocate(std::size_t n) {
    if (detail::kRecycle && n == 1) return static_cast<T*>(Blocks::take());
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (detail::kRecycle && n == 1) Blocks::give(p);
    else std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const Recycling<U>&) const noexcept {
    return true;
  }
};

template <class T, class... Args>
std::shared_ptr<T> recycledShared(Args&&... args) {
  return std::allocate_shared<T>(Recycling<T>(), std::forward<Args>(args)...);
}

}  // namespace orvek::ui
