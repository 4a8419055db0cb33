#pragma once

#include <algorithm>
#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ui/binding.h"
#include "platform/ui/environment.h"

namespace orvek::ui {

// Whether `path` is `ancestor` or lies inside it.
inline bool pathWithin(const std::string& path, const std::string& ancestor) {
  return path == ancestor || (path.size() > ancestor.size() && path.compare(0, ancestor.size(), ancestor) == 0 &&
                              path[ancestor.size()] == '/');
}

// A list of view places that keeps its strings' storage when it is cleared, so that naming the
// places of a frame of changes allocates only for places longer than earlier frames named.
class PlaceList {
 public:
  void push_back(const std::string& place) {
    if (size_ < places_.size()) places_[size_].assign(place);
    else places_.push_back(place);
    ++size_;
  }
  void clear() { size_ = 0; }
  // Keeps the places before `end` (one of this list's own positions).
  void truncate(std::string* end) { size_ = size_t(end - places_.data()); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string* begin() { return places_.data(); }
  std::string* end() { return places_.data() + size_; }
  const std::string* begin() const { return places_.data(); }
  const std::string* end() const { return places_.data() + size_; }
  void swap(PlaceList& other) noexcept {
    places_.swap(other.places_);
    std::swap(size_, other.size_);
  }

 private:
  std::vector<std::string> places_;
  size_t size_ = 0;
};

// Marks a host as needing a new build; shared by every state cell of that host. A change that
// names the view it concerns builds only that view again; any other builds everything.
struct Invalidator {
  std::function<void()> onInvalidate;
  bool dirty = true;
  bool whole = true;
  PlaceList views;  // while not whole: the places of the views to build again
  void invalidate() {
    whole = true;
    views.clear();
    mark();
  }
  void invalidate(const std::string& viewPath) {
    // Changes piling up unbuilt (nothing draws the host) end in one whole build.
    constexpr size_t kMostViews = 1024;
    if (!whole && views.size() >= kMostViews) {
      invalidate();
      return;
    }
    if (!whole) views.push_back(viewPath);
    mark();
  }
  // Nothing to build: the tree is laid out again (a scroll position moved).
  void invalidateLayout() { mark(); }

 private:
  void mark() {
    dirty = true;
    if (onInvalidate) onInvalidate();
  }
};

struct StateCellBase {
  virtual ~StateCellBase() = default;
  std::shared_ptr<Invalidator> invalidator;
  std::string owner;  // the place of the view that keeps it
  std::string typeName;
  unsigned generation = 0;
  void changed() const {
    if (invalidator) invalidator->invalidate(owner);
  }
};

// Something a view keeps until it builds again (a subscription). One kept with its source (what
// it observes) may be taken up again by the view's next build, which then need not make it anew.
struct Kept {
  std::shared_ptr<void> token;
  const void* source = nullptr;
  const std::type_info* type = nullptr;
};

// What a host's views keep, by the view that keeps it.
using KeptTokens = std::multimap<std::string, Kept, std::less<>>;

// The entries of a sorted map (with a transparent order) whose keys begin with `prefix`.
template <class Map>
auto prefixRange(Map& map, std::string_view prefix) {
  auto first = map.lower_bound(prefix);
  auto last = first;
  while (last != map.end() && std::string_view(last->first).starts_with(prefix)) ++last;
  return std::make_pair(first, last);
}

template <class T>
struct StateCell final : StateCellBase {
  T value;
};

// View state: lives in the host, keyed by the view's place in the tree, across builds, for as
// long as a build reaches that place. Setting it builds its view again.
template <class T>
class State {
 public:
  State() = default;
  explicit State(std::shared_ptr<StateCell<T>> cell) : cell_(std::move(cell)) {}

  const T& get() const { return cell_->value; }
  const T& operator*() const { return cell_->value; }
  const T* operator->() const { return &cell_->value; }
  void set(T value) const {
    if constexpr (std::equality_comparable<T>) {
      if (cell_->value == value) return;
    }
    cell_->value = std::move(value);
    cell_->changed();
  }
  Binding<T> binding() const {
    auto self = *this;
    return {[self] { return self.get(); }, [self](T v) { self.set(std::move(v)); }};
  }

 private:
  std::shared_ptr<StateCell<T>> cell_;
};

// Keeps the view state of one host.
class StateStore {
 public:
  explicit StateStore(std::shared_ptr<Invalidator> invalidator) : invalidator_(std::move(invalidator)) {}

  template <class T>
  State<T> cell(const std::string& owner, const std::string& name, T initial) {
    key_.assign(owner);
    key_ += '#';
    key_ += name;
    auto found = cells_.find(key_);
    if (found == cells_.end()) found = cells_.emplace(key_, nullptr).first;
    auto& slot = found->second;
    auto* typed = dynamic_cast<StateCell<T>*>(slot.get());
    if (!typed) {
      auto fresh = std::make_shared<StateCell<T>>();
      fresh->value = std::move(initial);
      fresh->invalidator = invalidator_;
      fresh->owner = owner;
      fresh->typeName = typeid(T).name();
      slot = fresh;
      typed = fresh.get();
    }
    typed->generation = generation_;
    return State<T>(std::static_pointer_cast<StateCell<T>>(slot));
  }

  void beginBuild() { ++generation_; }
  // Drops the state of every place the last build did not reach.
  void sweep() {
    for (auto it = cells_.begin(); it != cells_.end();) {
      if (it->second->generation != generation_) it = cells_.erase(it);
      else ++it;
    }
  }
  // The same, for the views at or inside the places that were built again.
  void sweep(std::span<const std::string> rebuilt) {
    for (const std::string& place : rebuilt)
      for (char mark : {'#', '/'}) {
        key_.assign(place);
        key_ += mark;
        for (auto [it, last] = prefixRange(cells_, key_); it != last;)
          it = it->second->generation != generation_ ? cells_.erase(it) : std::next(it);
      }
  }
  size_t size() const { return cells_.size(); }
  const std::shared_ptr<Invalidator>& invalidator() const { return invalidator_; }

 private:
  std::shared_ptr<Invalidator> invalidator_;
  // Keyed by owner, '#' and name: the cells of the views inside a place lie together.
  std::map<std::string, std::shared_ptr<StateCellBase>, std::less<>> cells_;
  std::string key_;  // the key being looked up, its storage kept
  unsigned generation_ = 0;
};

// Handed to a view's body: its place in the tree, its state and the host's invalidation. Refers
// to the place and environment of the view being built; lives while its body runs.
class BuildContext {
 public:
  // `released`: what the views being built again kept before, which they may take up again.
  BuildContext(StateStore& store, const std::string& path, KeptTokens& kept, const Environment& environment,
               KeptTokens* released = nullptr)
      : store_(store), path_(path), kept_(kept), environment_(environment), released_(released) {}

  template <class T>
  State<T> state(const std::string& name, T initial) {
    return store_.cell<T>(path_, name, std::move(initial));
  }
  const std::string& path() const { return path_; }
  // The values handed down to this view: font, foreground, tint, whether it takes input.
  const Environment& environment() const { return environment_; }
  const Color& tint() const { return environment_.tint; }
  bool isEnabled() const { return environment_.enabled; }
  // A function that makes the host build this view again; for observers of outside state.
  std::function<void()> invalidator() const {
    std::weak_ptr<Invalidator> weak = store_.invalidator();
    return [weak, path = path_] {
      if (auto i = weak.lock()) i->invalidate(path);
    };
  }
  const std::shared_ptr<Invalidator>& hostInvalidator() const { return store_.invalidator(); }
  // Keeps `token` (a subscription) alive until this view builds again.
  void keep(std::shared_ptr<void> token) { kept_.emplace(path_, Kept{std::move(token)}); }
  // The same, for a token of `source` that the view's next build may take up again (`reclaim`).
  template <class K>
  void keep(std::shared_ptr<K> token, const void* source) {
    kept_.emplace(path_, Kept{std::move(token), source, &typeid(K)});
  }
  // A token of `source` this view kept in its build before and kept again, or null.
  template <class K>
  std::shared_ptr<K> reclaim(const void* source) {
    if (!released_) return nullptr;
    for (auto [it, last] = released_->equal_range(path_); it != last; ++it)
      if (it->second.source == source && *it->second.type == typeid(K)) {
        auto token = std::static_pointer_cast<K>(it->second.token);
        kept_.insert(released_->extract(it));
        return token;
      }
    return nullptr;
  }

 private:
  StateStore& store_;
  const std::string& path_;
  KeptTokens& kept_;
  const Environment& environment_;
  KeptTokens* released_;
};

}  // namespace orvek::ui
