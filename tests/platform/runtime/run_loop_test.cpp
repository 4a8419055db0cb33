/*
 * Checks the order of queued closures, the due times of timers and the blocking run call. The
 * queue and timer cases use a loop whose time is moved by advance, so due times can be compared
 * exactly, while drain runs what is ready and returns how many closures ran. The last cases block
 * in run on a plain RunLoop in real time, and return because a closure, or an earlier call, asks
 * the loop to stop. Timers are owned by the handle that after or every returns, so the tests keep
 * those handles in scope.
 */
#include "platform/runtime/run_loop.h"
#include "platform/runtime/test_run_loop.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using platform::runtime::RunLoop;
using platform::runtime::TestRunLoop;
using platform::runtime::Timer;

// Integer division truncates this to 41,666,666 ns, so 24 periods take 999,999,984 ns. The 24th
// tick therefore lands 16 ns inside the first second and the 25th well after it.
constexpr RunLoop::Duration pollPeriod = std::chrono::nanoseconds(1s) / 24;

TEST(RunLoopQueue, DrainRunsClosuresInOrderIncludingThoseTheyPost) {
    TestRunLoop loop;
    std::vector<std::string> ran;
    loop.post([&] {
        ran.push_back("a");
        // This is queued behind "b", which was posted before the drain began, and it still runs
        // and counts in the same drain.
        loop.post([&] { ran.push_back("c"); });
    });
    loop.post([&] { ran.push_back("b"); });

    EXPECT_EQ(loop.drain(), 3u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(loop.drain(), 0u);
}

TEST(RunLoopQueue, ClosuresPostedFromOtherThreadsAllRunOnTheDrainingThreadInEachThreadsOrder) {
    TestRunLoop loop;
    constexpr int threads = 8;
    constexpr int perThread = 200;
    std::vector<std::vector<int>> seen(threads);
    // Neither vector needs a lock: closures write to them during drain, on this thread, after the
    // posters have been joined.
    std::vector<std::thread::id> ranOn;
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                // Half through the loop itself, half through the main-loop entry point.
                auto closure = [&, t, i] {
                    seen[t].push_back(i);
                    ranOn.push_back(std::this_thread::get_id());
                };
                // Alternating the two entry points puts odd and even numbers in one sequence, so
                // the sorted check below would fail if they fed separate queues.
                if (i % 2 == 0) {
                    loop.post(closure);
                } else {
                    platform::runtime::postToMain(closure);
                }
            }
        });
    }
    for (auto& poster : posters) {
        poster.join();
    }
    EXPECT_EQ(loop.drain(), std::size_t{threads * perThread});
    for (const auto& order : seen) {
        ASSERT_EQ(order.size(), std::size_t{perThread});
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    }
    for (const auto& id : ranOn) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
}

TEST(RunLoopQueue, DestroyingALoopDropsClosuresItHasNotRun) {
    auto kept = std::make_shared<int>(0);
    bool ran = false;
    {
        TestRunLoop loop;
        loop.post([kept, &ran] { ran = true; });
        // One reference is held here and one by the queued closure. The count can drop back to 1
        // only when the loop destroys the closure.
        EXPECT_EQ(kept.use_count(), 2);
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(kept.use_count(), 1);
}

TEST(RunLoopTimers, ThePollTimerTicksTwentyFourTimesASecondOnTheDot) {
    TestRunLoop loop;
    const auto start = loop.now();
    std::vector<RunLoop::TimePoint> ticks;
    const Timer poll = loop.every(pollPeriod, [&] { ticks.push_back(loop.now()); });

    loop.advance(pollPeriod - 1ns);
    EXPECT_TRUE(ticks.empty());
    loop.advance(1ns);
    EXPECT_EQ(ticks.size(), 1u);

    // The clock now stands exactly one second after start, with 23 more ticks due inside this
    // single step.
    loop.advance(1s - pollPeriod);
    ASSERT_EQ(ticks.size(), 24u);
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        // Inside a callback now() must be the tick's own due time, not the end of the advance. For
        // k = 23 that is start + 999,999,984 ns.
        EXPECT_EQ(ticks[k], start + static_cast<long>(k + 1) * pollPeriod) << "tick " << k;
    }
}

TEST(RunLoopTimers, OneShotTimersFireOnceAndAZeroDelayFiresOnTheNextDrain) {
    TestRunLoop loop;
    int later = 0;
    int now = 0;
    const Timer audition = loop.after(50ms, [&] { ++later; });
    const Timer immediate = loop.after(0ms, [&] { ++now; });
    // A negative delay counts as already due, so this one and the zero delay both run in a drain
    // that moves no time.
    const Timer past = loop.after(-5ms, [&] { ++now; });

    EXPECT_EQ(loop.drain(), 2u);
    EXPECT_EQ(now, 2);
    EXPECT_TRUE(audition.isActive());
    loop.advance(1s);
    EXPECT_EQ(later, 1);
    EXPECT_FALSE(audition.isActive());
}

TEST(RunLoopTimers, CancelledOrDestroyedTimersStopTickingAndMayCancelThemselves) {
    TestRunLoop loop;
    int destroyedTicks = 0;
    int cancelledTicks = 0;
    int selfTicks = 0;
    auto destroyed = std::make_unique<Timer>(loop.every(10ms, [&] { ++destroyedTicks; }));
    Timer cancelled = loop.every(10ms, [&] { ++cancelledTicks; });
    Timer self;
    // The handle is declared first so that the callback can capture it by reference. It is
    // assigned before the first tick can happen.
    self = loop.every(10ms, [&] {
        if (++selfTicks == 3) {
            self.cancel();
        }
    });

    // Ticks fall at 10 and 20 ms, two for each timer. The third tick of self comes at 30 ms, in
    // the next advance, and cancels the timer from inside its own callback.
    loop.advance(20ms);
    destroyed.reset();
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isActive());
    loop.advance(100ms);

    EXPECT_EQ(destroyedTicks, 2);
    EXPECT_EQ(cancelledTicks, 2);
    EXPECT_EQ(selfTicks, 3);
    EXPECT_FALSE(self.isActive());
}

TEST(RunLoopTimers, AdvanceFiresTimersInDueOrderAndDrainsBetweenThem) {
    TestRunLoop loop;
    std::vector<std::string> events;
    Timer nested;
    const Timer first = loop.after(10ms, [&] {
        events.push_back("10");
        loop.post([&] { events.push_back("posted at 10"); });
        // The handle has to outlive this callback, since a local Timer would be destroyed on
        // return and never fire.
        nested = loop.after(5ms, [&] { events.push_back("15"); });
    });
    const Timer tieA = loop.after(20ms, [&] { events.push_back("20a"); });
    const Timer tieB = loop.after(20ms, [&] { events.push_back("20b"); });
    const Timer repeating = loop.every(12ms, [&] { events.push_back("every 12"); });

    loop.advance(25ms);

    // The closure posted at 10 runs before the timer due at 12. The nested timer is due at 10 + 5
    // = 15, the tie at 20 goes by creation order, and the repeating timer fires again at 24 but
    // not at 36.
    EXPECT_EQ(events, (std::vector<std::string>{"10", "posted at 10", "every 12", "15", "20a", "20b", "every 12"}));
}

TEST(RunLoopTimers, MisuseIsRefused) {
    RunLoop steady;
    EXPECT_THROW(steady.advance(1ms), std::logic_error);
    EXPECT_THROW((void)steady.every(0ns, [] {}), std::invalid_argument);

    TestRunLoop loop;
    EXPECT_THROW(loop.advance(-1ms), std::invalid_argument);
    // The inner drain throws because the loop is already draining, and the exception travels out
    // through the outer drain.
    loop.post([&] { loop.drain(); });
    EXPECT_THROW(loop.drain(), std::logic_error);
    // The loop is usable again afterwards.
    bool ran = false;
    loop.post([&] { ran = true; });
    loop.drain();
    EXPECT_TRUE(ran);
}

TEST(RunLoopRun, RunsUntilStoppedFromAnotherThread) {
    RunLoop loop;
    bool ran = false;
    std::thread other([&] {
        loop.post([&] { ran = true; });
        // The stop is queued behind the first closure, so ran is set before run returns, whether
        // the posts come before or after run starts.
        loop.post([&] { loop.stop(); });
    });
    loop.run();
    other.join();
    EXPECT_TRUE(ran);
}

TEST(RunLoopRun, FiresRealTimersOnScheduleWhileRunning) {
    RunLoop loop;
    const auto start = loop.now();
    std::vector<RunLoop::TimePoint> ticks;
    const Timer timer = loop.every(2ms, [&] {
        ticks.push_back(loop.now());
        if (ticks.size() == 3) {
            loop.stop();
        }
    });
    loop.run();
    ASSERT_EQ(ticks.size(), 3u);
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        // Real timers may fire late but not early, so only the lower bounds of 2, 4 and 6 ms are
        // checked.
        EXPECT_GE(ticks[k], start + static_cast<long>(k + 1) * 2ms);
    }
}

TEST(RunLoopRun, AStopBeforeRunMakesItReturnAtOnce) {
    RunLoop loop;
    loop.stop();
    loop.run();
    // And the stop was used up: the next run waits for its own.
    loop.post([&] { loop.stop(); });
    loop.run();
}

} // namespace
