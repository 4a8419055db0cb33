#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/ui/binding.h"
#include "platform/ui/environment.h"

namespace orvek::ui {

// Marks a host as needing a new build; shared by every state cell of that host.
struct Invalidator {
  std::function<void()> onInvalidate;
  bool dirty = true;
  void invalidate() {
    dirty = true;
    if (onInvalidate) onInvalidate();
  }
};

struct StateCellBase {
  virtual ~StateCellBase() = default;
  std::shared_ptr<Invalidator> invalidator;
  std::string typeName;
  unsigned generation = 0;
  void changed() const {
    if (invalidator) invalidator->invalidate();
  }
};

template <class T>
struct StateCell final : StateCellBase {
  T value;
};

// View state: lives in the host, keyed by the view's place in the tree, across builds, for as
// long as a build reaches that place. Setting it builds the tree again.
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
  State<T> cell(const std::string& key, T initial) {
    auto& slot = cells_[key];
    auto* typed = dynamic_cast<StateCell<T>*>(slot.get());
    if (!typed) {
      auto fresh = std::make_shared<StateCell<T>>();
      fresh->value = std::move(initial);
      fresh->invalidator = invalidator_;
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
  size_t size() const { return cells_.size(); }
  const std::shared_ptr<Invalidator>& invalidator() const { return invalidator_; }

 private:
  std::shared_ptr<Invalidator> invalidator_;
  std::unordered_map<std::string, std::shared_ptr<StateCellBase>> cells_;
  unsigned generation_ = 0;
};

// Handed to a view's body: its place in the tree, its state and the host's invalidation.
class BuildContext {
 public:
  BuildContext(StateStore& store, std::string path, std::vector<std::shared_ptr<void>>& kept,
               Environment environment = {})
      : store_(store), path_(std::move(path)), kept_(kept), environment_(std::move(environment)) {}

  template <class T>
  State<T> state(const std::string& name, T initial) {
    return store_.cell<T>(path_ + "#" + name, std::move(initial));
  }
  const std::string& path() const { return path_; }
  // The values handed down to this view: font, foreground, tint, whether it takes input.
  const Environment& environment() const { return environment_; }
  const Color& tint() const { return environment_.tint; }
  bool isEnabled() const { return environment_.enabled; }
  // A function that makes the host build again; for observers of outside state.
  std::function<void()> invalidator() const {
    std::weak_ptr<Invalidator> weak = store_.invalidator();
    return [weak] {
      if (auto i = weak.lock()) i->invalidate();
    };
  }
  // Keeps `token` (a subscription) alive until the next build.
  void keep(std::shared_ptr<void> token) { kept_.push_back(std::move(token)); }

 private:
  StateStore& store_;
  std::string path_;
  std::vector<std::shared_ptr<void>>& kept_;
  Environment environment_;
};

}  // namespace orvek::ui
