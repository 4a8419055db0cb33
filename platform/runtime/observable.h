// Observable objects and their published properties. Main thread only.
//
//   class Controls : public platform::runtime::ObservableObject {
//   public:
//       Published<bool> playing{*this, false};
//       Published<std::int64_t> playhead{*this, -1};
//   };
//
//   Subscription redraw = controls.observe([&] { view.invalidate(); });    // any property
//   Subscription heads = controls.playhead.observe([](std::int64_t step) { ... });
//   Subscription quiet = controls.observeExcept({&controls.playhead}, [&] { ... }); // all others
//   controls.playhead = 3;                       // notifies both, after the value is stored
//   if (controls.playing.get()) ...
//
// Every assignment notifies, an equal value included: code that wants quiet views assigns only
// when the value differs. A property's own observers run first, then the object's.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/runtime/observers.h"

namespace platform::runtime {

class ObservableObject {
public:
    // Called after each assignment to any of the object's published properties.
    Subscription observe(std::function<void()> changed) const {
        return changes_.add([changed = std::move(changed)](const void*) { changed(); });
    }
    // Called after each assignment to any published property of the object but those listed.
    Subscription observeExcept(std::vector<const void*> ignored, std::function<void()> changed) const {
        return changes_.add([ignored = std::move(ignored), changed = std::move(changed)](const void* property) {
            if (std::find(ignored.begin(), ignored.end(), property) == ignored.end()) changed();
        });
    }

protected:
    ObservableObject() = default;
    ~ObservableObject() = default;
    ObservableObject(const ObservableObject&) = delete;
    ObservableObject& operator=(const ObservableObject&) = delete;

private:
    template <class>
    friend class Published;
    mutable Observers<const void*> changes_; // the property that changed
    // Expires with the object, so that a property can tell whether one of its observers let go
    // of the object it belongs to.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

template <class T>
class Published {
public:
    // A property of `owner`; it must be a member of that object.
    Published(ObservableObject& owner, T initial) : owner_(&owner), value_(std::move(initial)) {}
    // A property of no object: only its own observers hear of it.
    explicit Published(T initial) : value_(std::move(initial)) {}

    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const noexcept { return value_; }
    const T& operator*() const noexcept { return value_; }
    const T* operator->() const noexcept { return &value_; }

    // Stores the value and notifies.
    Published& operator=(T value) {
        value_ = std::move(value);
        published();
        return *this;
    }

    // Changes the value in place with change(T&), then notifies once.
    template <class F>
    void modify(F&& change) {
        std::invoke(std::forward<F>(change), value_);
        published();
    }

    // Called after each assignment with the new value.
    Subscription observe(std::function<void(const T&)> changed) const { return observers_.add(std::move(changed)); }

private:
    void published() {
        ObservableObject* const owner = owner_;
        const std::weak_ptr<const bool> ownerAlive = owner != nullptr ? owner->alive_ : nullptr;
        observers_.notify(value_); // an observer may destroy the owner, and this property with it
        if (owner != nullptr && !ownerAlive.expired()) {
            owner->changes_.notify(this);
        }
    }

    ObservableObject* owner_ = nullptr;
    T value_;
    mutable Observers<const T&> observers_;
};

} // namespace platform::runtime
