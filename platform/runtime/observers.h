// A list of observers and the subscriptions that keep them on it. Main thread only.
//
//   Observers<int> changes;
//   Subscription kept = changes.add([](int value) { ... });
//   changes.notify(3);         // calls the observer
//   kept = {};                 // unsubscribed
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform::runtime {

namespace detail {

class ObserverListBase {
public:
    virtual void remove(std::uint64_t id) noexcept = 0;

protected:
    ~ObserverListBase() = default;
};

} // namespace detail

// Keeps one observer subscribed: destroying it, assigning to it or cancel() unsubscribes. It may
// outlive what it observes. Move-only; an empty Subscription observes nothing.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept
        : list_(std::move(other.list_)), id_(std::exchange(other.id_, 0)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            list_ = std::move(other.list_);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    ~Subscription() { cancel(); }

    // Whether it still observes something that is there.
    bool active() const noexcept { return !list_.expired(); }

    void cancel() noexcept {
        if (auto list = list_.lock()) {
            list->remove(id_);
        }
        list_.reset();
        id_ = 0;
    }

private:
    template <class...>
    friend class Observers;
    Subscription(std::weak_ptr<detail::ObserverListBase> list, std::uint64_t id) : list_(std::move(list)), id_(id) {}

    std::weak_ptr<detail::ObserverListBase> list_;
    std::uint64_t id_ = 0;
};

template <class... Args>
class Observers {
public:
    Observers() = default;
    Observers(const Observers&) = delete;
    Observers& operator=(const Observers&) = delete;

    Subscription add(std::function<void(Args...)> observer) {
        const auto id = list_->nextId++;
        list_->entries.push_back(std::make_shared<Entry>(Entry{id, std::move(observer), true}));
        return Subscription(list_, id);
    }

    // Calls, in the order they subscribed, the observers subscribed when notify() begins that are
    // still subscribed when their turn comes. Observers may subscribe, unsubscribe (themselves
    // too) and notify again from inside.
    void notify(Args... args) const {
        const auto list = list_;
        // Each depth of notifying takes the observers into storage of its own, kept for the next.
        if (list->depth == list->snapshots.size()) {
            list->snapshots.emplace_back();
        }
        auto& snapshot = list->snapshots[list->depth];
        snapshot.assign(list->entries.begin(), list->entries.end());
        struct Depth {
            List& list;
            std::vector<std::shared_ptr<Entry>>& snapshot;
            ~Depth() {
                snapshot.clear();
                --list.depth;
            }
        } depth{*list, snapshot};
        ++list->depth;
        for (const auto& entry : snapshot) {
            if (entry->active) {
                entry->call(args...);
            }
        }
    }

    std::size_t count() const noexcept { return list_->entries.size(); }

private:
    struct Entry {
        std::uint64_t id;
        std::function<void(Args...)> call;
        bool active;
    };

    struct List final : detail::ObserverListBase {
        void remove(std::uint64_t id) noexcept override {
            const auto found = std::find_if(entries.begin(), entries.end(), [id](const auto& e) { return e->id == id; });
            if (found == entries.end()) {
                return;
            }
            const auto removed = *found; // its observer is destroyed after the list is consistent
            removed->active = false;
            entries.erase(found);
        }

        std::vector<std::shared_ptr<Entry>> entries;
        std::uint64_t nextId = 1;
        // The observers each notify() in progress calls, by how deep it is in notifying.
        std::deque<std::vector<std::shared_ptr<Entry>>> snapshots;
        std::size_t depth = 0;
    };

    std::shared_ptr<List> list_ = std::make_shared<List>();
};

} // namespace platform::runtime
