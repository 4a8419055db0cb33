/*
 * Exercises how observers of properties and of the object owning them are notified: who is called,
 * in which order, how often, and when a subscription ends. The lambdas append to a list or bump a
 * counter, and the tests compare that record with the exact calls expected. They capture locals by
 * reference, so those locals are declared before the subscriptions and outlive them. Later cases
 * change the observer list, assign again or destroy the object from inside a notification.
 */
#include "platform/runtime/observable.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::runtime::ObservableObject;
using platform::runtime::Published;
using platform::runtime::Subscription;

// Each property is handed the object it belongs to, which is how a change to it reaches the
// object's observers as well as its own.
struct Controls : ObservableObject {
    Published<std::int64_t> playhead{*this, -1};
    Published<std::optional<std::string>> audioError{*this, std::nullopt};
    Published<std::vector<int>> undo{*this, {}};
};

TEST(Published, EveryAssignmentNotifiesEvenOfAnEqualValue) {
    Controls controls;
    std::vector<std::string> heard;
    // Subscribed before the property's observer yet heard after it, so the order expected below
    // does not come from the order of subscribing.
    const Subscription object = controls.observe([&] { heard.push_back("object"); });
    const Subscription property =
        controls.playhead.observe([&](std::int64_t step) { heard.push_back("playhead " + std::to_string(step)); });

    controls.playhead = 4;
    controls.playhead = 4;
    controls.audioError = "Audio device unavailable.";
    controls.undo = {};

    EXPECT_EQ(controls.playhead.get(), 4);
    EXPECT_EQ(*controls.audioError, "Audio device unavailable.");
    // Each playhead assignment gives two entries; audioError and undo have no observer of their
    // own and give one each: 2 + 2 + 1 + 1 = 6.
    EXPECT_EQ(heard, (std::vector<std::string>{"playhead 4", "object", "playhead 4", "object", "object", "object"}));
}

TEST(Published, AnObjectObserverCanLeaveOutSomeProperties) {
    Controls controls;
    int heard = 0;
    // The properties to leave out are named by address. Assigning one and modifying one both stay
    // silent for this observer.
    const Subscription quiet = controls.observeExcept({&controls.playhead, &controls.undo}, [&] { ++heard; });
    controls.playhead = 4;
    controls.undo.modify([](std::vector<int>& undo) { undo.push_back(1); });
    EXPECT_EQ(heard, 0);
    controls.audioError = "Audio device unavailable.";
    EXPECT_EQ(heard, 1);
}

TEST(Published, ModifyChangesInPlaceAndNotifiesOnce) {
    Controls controls;
    std::vector<std::size_t> sizes;
    const Subscription property = controls.undo.observe([&](const std::vector<int>& undo) { sizes.push_back(undo.size()); });
    // The notice comes after the function has run, so the observer sees the size 2 once and never
    // the size 1 in between.
    controls.undo.modify([](std::vector<int>& undo) {
        undo.push_back(1);
        undo.push_back(2);
    });
    EXPECT_EQ(sizes, std::vector<std::size_t>{2});
}

TEST(Subscription, EndingItUnsubscribesAndItMayOutliveWhatItObserves) {
    int count = 0;
    // Declared outside the block so that it is destroyed after the Controls it subscribes to.
    Subscription outliving;
    {
        Controls controls;
        {
            const Subscription scoped = controls.observe([&] { ++count; });
            controls.playhead = 1;
        }
        // The scoped subscription ended at the brace above, so the count stays at 1.
        controls.playhead = 2;
        EXPECT_EQ(count, 1);

        Subscription moved = controls.observe([&] { ++count; });
        // Moving hands the subscription over without ending or doubling it: the next assignment
        // takes the count from 1 to 2.
        outliving = std::move(moved);
        controls.playhead = 3;
        EXPECT_EQ(count, 2);
        outliving = controls.observe([&] { count += 10; }); // the previous one ends
        controls.playhead = 4;
        EXPECT_EQ(count, 12);
    }
    // The object is gone by now, so this cancel has nothing left to unsubscribe from and must
    // still be harmless.
    outliving.cancel();
}

TEST(Subscription, ObserversMayChangeTheListWhileBeingNotified) {
    Controls controls;
    std::vector<std::string> heard;
    Subscription self;
    Subscription later;
    Subscription added;
    // Captured by reference because the subscription to cancel exists only once observe has
    // returned.
    self = controls.observe([&] {
        heard.push_back("self");
        self.cancel();
    });
    bool addedOnce = false;
    const Subscription remover = controls.observe([&] {
        heard.push_back("remover");
        // Dropped before its turn in the round under way, so "later" is not heard even once.
        later = {};
        // The exchange returns the old flag, so the observer is added in the first round only. It
        // is first called in the next round, not in the one that added it.
        if (!std::exchange(addedOnce, true)) {
            added = controls.observe([&] { heard.push_back("added"); });
        }
    });
    later = controls.observe([&] { heard.push_back("later"); });

    controls.playhead = 1;
    EXPECT_EQ(heard, (std::vector<std::string>{"self", "remover"}));
    heard.clear();
    controls.playhead = 2;
    EXPECT_EQ(heard, (std::vector<std::string>{"remover", "added"}));
}

// A notify from inside a notify of the same property runs its own round; each round calls only
// the observers still subscribed when their turn comes.
TEST(Subscription, ANotifyFromInsideANotifyRunsARoundOfItsOwn) {
    Controls controls;
    std::vector<std::string> heard;
    Subscription last;
    const Subscription first = controls.playhead.observe([&](std::int64_t step) {
        heard.push_back("first " + std::to_string(step));
        // Assigning 1 calls this observer, which assigns 2 and so starts an inner round. There it
        // drops the last observer before that one's turn, and neither the inner nor the outer
        // round reaches it.
        if (step == 1) {
            controls.playhead = 2;
        }
        if (step == 2) {
            last = {};
        }
    });
    last = controls.playhead.observe([&](std::int64_t step) { heard.push_back("last " + std::to_string(step)); });

    for (int round = 0; round < 2; ++round) {
        heard.clear();
        controls.playhead = 1;
        EXPECT_EQ(heard, (std::vector<std::string>{"first 1", "first 2"})) << "round " << round;
        // Subscribed again once both rounds are over, so the second pass starts from the same list
        // and the final assignment of 3 finds both observers.
        last = controls.playhead.observe([&](std::int64_t step) { heard.push_back("last " + std::to_string(step)); });
    }
    heard.clear();
    controls.playhead = 3;
    EXPECT_EQ(heard, (std::vector<std::string>{"first 3", "last 3"}));
}

TEST(Subscription, AnObserverMayAssignAnotherProperty) {
    Controls controls;
    std::vector<std::string> heard;
    const Subscription level = controls.audioError.observe([&](const auto&) { heard.push_back("error"); });
    const Subscription resets = controls.playhead.observe([&](std::int64_t step) {
        heard.push_back("playhead");
        if (step < 0) {
            controls.audioError = "No clock runs.";
        }
    });
    const Subscription object = controls.observe([&] { heard.push_back("object"); });

    controls.playhead = -1;
    // The inner assignment finishes its whole round first: the first "object" belongs to
    // audioError, the second to playhead.
    EXPECT_EQ(heard, (std::vector<std::string>{"playhead", "error", "object", "object"}));
}

TEST(Published, APropertyOfNoObjectNotifiesItsOwnObservers) {
    Published<bool> isBusy(false);
    int count = 0;
    const Subscription busy = isBusy.observe([&](bool) { ++count; });
    isBusy = true;
    isBusy = true;
    EXPECT_EQ(count, 2);
}

} // namespace

TEST(Published, AnObserverMayReleaseTheObjectItObserves) {
    auto controls = std::make_shared<Controls>();
    int objectNotices = 0;
    Subscription anyChange = controls->observe([&] { ++objectNotices; });
    // The pointer is captured by reference; a copy held in the lambda would keep the object alive
    // through the reset.
    Subscription release = controls->playhead.observe([&](std::int64_t) { controls.reset(); });
    controls->playhead = 4; // the property's observer destroys the object mid-notification
    EXPECT_EQ(controls, nullptr);
    EXPECT_EQ(objectNotices, 0) << "the object's observers are not called once it is gone";
}
