/*
 * Checks that work on background threads hands its result, its error or its cancellation to the
 * coroutine that awaits it, back on the main loop. The test's own thread plays the main thread: a
 * coroutine resumes only while that thread turns the loop. Draining runs what is ready, while
 * settling also follows background work and whatever it leads to. Waiting for background tasks
 * alone does not turn the loop, which lets a test look at the state between finished work and
 * delivered result.
 */
#include "platform/runtime/background.h"
#include "platform/runtime/task.h"
#include "platform/runtime/test_run_loop.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using platform::runtime::BackgroundTask;
using platform::runtime::Priority;
using platform::runtime::runInBackground;
using platform::runtime::startTask;
using platform::runtime::Task;
using platform::runtime::TestRunLoop;

TEST(BackgroundTask, ItsResultReachesTheAwaitingTaskOnTheMainLoop) {
    TestRunLoop loop;
    const auto mainThread = std::this_thread::get_id();
    std::promise<void> release;
    std::optional<std::thread::id> workedOn;
    std::optional<std::thread::id> appliedOn;
    std::optional<std::string> result;
    std::optional<std::string> error;
    // The future is shared because the inner lambda needs its own copy, and a plain future can
    // only be moved.
    startTask([&, released = release.get_future().share()]() -> Task<> {
        auto decoder = runInBackground(Priority::userInitiated, [&, released] {
            released.wait(); // finishes only once the task waits for it
            workedOn = std::this_thread::get_id();
            return std::string("decoded");
        });
        result = co_await decoder;
        appliedOn = std::this_thread::get_id();
        auto reader = runInBackground(Priority::utility, [] { throw platform::Error("The file is damaged."); });
        try {
            // The exception thrown on the worker thread surfaces here, at the await, and can be
            // caught like a local one.
            co_await reader;
        } catch (const platform::Error& failure) {
            error = failure.description();
        }
    });
    // Brings the task to its first await while the worker is still blocked, so the result arrives
    // for a task that is already waiting.
    loop.drain();
    release.set_value();
    platform::runtime::waitForBackgroundTasks();
    EXPECT_FALSE(result) << "the result waits for the main loop";
    loop.settle();

    EXPECT_EQ(result, "decoded");
    EXPECT_NE(workedOn, mainThread);
    EXPECT_EQ(appliedOn, mainThread);
    EXPECT_EQ(error, "The file is damaged.");
}

TEST(BackgroundTask, CancellationWakesASleepAndStopsWorkThatChecksForIt) {
    TestRunLoop loop;
    // The sleep returns false when cancelled. Without the wake-up the test would hang for an hour.
    auto sleeper = runInBackground(Priority::utility, [] {
        return platform::runtime::sleepUnlessCancelled(1h) ? "slept" : "woken";
    });
    auto checker = runInBackground(Priority::userInitiated, [] {
        while (true) {
            // This throw is the only way out of the loop, since a cancelled sleep merely returns
            // early.
            platform::runtime::checkCancellation();
            platform::runtime::sleepUnlessCancelled(1h);
        }
    });
    EXPECT_FALSE(sleeper.isCancelled());
    sleeper.cancel();
    checker.cancel();
    EXPECT_TRUE(sleeper.isCancelled());

    std::optional<std::string> slept;
    std::optional<std::string> checked;
    startTask([&, sleeper, checker]() -> Task<> {
        // Cancellation does not discard the result: work that returns normally after being
        // cancelled still delivers its value.
        slept = co_await sleeper;
        try {
            co_await checker;
        } catch (const platform::runtime::Cancelled& cancelled) {
            checked = cancelled.description();
        }
    });
    loop.settle();
    EXPECT_EQ(slept, "woken");
    EXPECT_EQ(checked, "The operation was cancelled.");
}

TEST(BackgroundTask, OutsideABackgroundTaskNothingIsCancelled) {
    EXPECT_FALSE(platform::runtime::isCancelled());
    EXPECT_NO_THROW(platform::runtime::checkCancellation());
    // True means the sleep ran its full time, here none at all.
    EXPECT_TRUE(platform::runtime::sleepUnlessCancelled(0ns));
}

TEST(BackgroundTask, UtilityWorkRunsAtAHigherNiceValueThanUserInitiatedWork) {
    TestRunLoop loop;
    // On Linux the nice value belongs to the thread, so the same call inside a worker reports that
    // worker's own value.
    const int mainNice = getpriority(PRIO_PROCESS, 0);
    struct Case {
        Priority priority;
        int nice;
    };
    // Nice values end at 19, so a test process started at 15 expects 19 for utility work and not
    // 25.
    const Case cases[] = {
        {Priority::utility, std::min(mainNice + 10, 19)},
        {Priority::userInitiated, mainNice},
    };
    for (const auto& c : cases) {
        auto worker = runInBackground(c.priority, [] { return getpriority(PRIO_PROCESS, 0); });
        std::optional<int> nice;
        startTask([&, worker]() -> Task<> { nice = co_await worker; });
        loop.settle();
        EXPECT_EQ(nice, c.nice) << (c.priority == Priority::utility ? "utility" : "user-initiated");
    }
}

TEST(BackgroundTask, WaitingForBackgroundWorkAlsoWaitsForItsCapturesToGo) {
    TestRunLoop loop;
    auto captured = std::make_shared<int>(7);
    // The closure will own the only strong reference, so this expires exactly when the closure is
    // destroyed and not merely when its work has returned.
    std::weak_ptr<int> watch = captured;
    // Nobody awaits this result: it is dropped.
    (void)runInBackground(Priority::utility, [captured = std::move(captured)] { return *captured; });
    platform::runtime::waitForBackgroundTasks();
    EXPECT_TRUE(watch.expired());
    // A dropped result leaves nothing for the main loop to run.
    EXPECT_EQ(loop.drain(), 0u);
}

TEST(BackgroundTask, SettleFollowsWorkThatStartsMoreWork) {
    TestRunLoop loop;
    std::vector<std::string> steps;
    startTask([&]() -> Task<> {
        const auto lister = runInBackground(Priority::utility, [] { return 3; });
        const auto listing = co_await lister;
        steps.push_back("listed " + std::to_string(listing));
        std::vector<BackgroundTask<int>> loads;
        // The loads are all started before the first is awaited, so they can overlap. Their
        // results are 0, 1 and 4, which gives the total of 5.
        for (int i = 0; i < listing; ++i) {
            loads.push_back(runInBackground(Priority::userInitiated, [i] { return i * i; }));
        }
        int total = 0;
        for (const auto& load : loads) {
            total += co_await load;
        }
        steps.push_back("loaded " + std::to_string(total));
    });
    // One call has to last through both rounds, although the second round of work does not exist
    // until the first result has been delivered.
    loop.settle();
    EXPECT_EQ(steps, (std::vector<std::string>{"listed 3", "loaded 5"}));
}

} // namespace
