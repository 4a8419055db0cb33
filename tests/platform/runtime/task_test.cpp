/*
 * Checks how coroutine tasks behave when they are started, suspended, resumed and abandoned on a
 * run loop. startTask queues a task on the loop, and the task then runs during drain until it
 * awaits something unfinished. A Completer supplies the result of such a wait, possibly from
 * another thread, but the waiter continues on the thread that next drains the loop. The tests
 * therefore alternate between completing something and draining, and check that nothing moved in
 * between. Later cases cover captures, locals and waits that are still pending when the loop is
 * destroyed.
 */
#include "platform/runtime/completer.h"
#include "platform/runtime/task.h"
#include "platform/runtime/test_run_loop.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using platform::runtime::Completer;
using platform::runtime::startTask;
using platform::runtime::Task;
using platform::runtime::TestRunLoop;

// The inner task is a by-value parameter, so it lives in this coroutine's frame for as long as the
// await lasts. An error from it passes straight through, as there is no handler here.
Task<int> doubled(Task<int> inner) {
    co_return 2 * co_await std::move(inner);
}

Task<int> constant(int value) {
    co_return value;
}

Task<int> failing(std::string description) {
    throw platform::Error(std::move(description));
    // Never reached, but it makes the function a coroutine, so the throw happens in a coroutine
    // body and surfaces where the task is awaited.
    co_return 0;
}

TEST(MainTask, StartsOnTheNextDrainNeverInsideStartTask) {
    TestRunLoop loop;
    std::vector<std::string> steps;
    startTask([&]() -> Task<> {
        steps.push_back("task");
        co_return;
    });
    steps.push_back("after start");
    EXPECT_EQ(steps, std::vector<std::string>{"after start"});
    loop.drain();
    EXPECT_EQ(steps, (std::vector<std::string>{"after start", "task"}));
}

TEST(MainTask, AwaitedTasksPassValuesAndErrorsUp) {
    TestRunLoop loop;
    std::optional<int> value;
    std::optional<std::string> error;
    startTask([&]() -> Task<> {
        // The value goes from 5 to 10 in the inner call and to 20 in the outer one.
        value = co_await doubled(doubled(constant(5)));
        try {
            co_await doubled(failing("Audio device unavailable."));
        } catch (const platform::Error& failure) {
            error = failure.description();
        }
    });
    loop.drain();
    EXPECT_EQ(value, 20);
    EXPECT_EQ(error, "Audio device unavailable.");
}

// The shape of every action that makes sound: await the audio start, then act only when the
// ticket taken at the start is still current.
struct Transport {
    // Supplied by the test, which can keep the returned task pending for as long as it likes.
    std::function<Task<void>()> startAudio;
    // Raised by both play and stop. A task whose ticket still equals it knows that neither has
    // been called since.
    std::int64_t playRequest = 0;
    bool starting = false;
    bool playing = false;
    std::optional<std::string> audioError;

    // Turns a platform::Error into false so that it cannot escape from the task started in play,
    // which would end the process. The error text is stored here, before play compares tickets.
    Task<bool> enableAudio() {
        try {
            co_await startAudio();
            co_return true;
        } catch (const platform::Error& error) {
            audioError = error.description();
            co_return false;
        }
    }
    void play() {
        starting = true;
        // The first play takes ticket 1. If stop then raises playRequest to 2, the task finds 2 !=
        // 1 on resuming and leaves the state alone. The task also captures this, so the Transport
        // must stay alive until the task has finished.
        const auto ticket = ++playRequest;
        startTask([this, ticket]() -> Task<> {
            const bool started = co_await enableAudio();
            // Whoever raised the number has already set starting and playing for the newer state,
            // so a stale task must not write them.
            if (playRequest != ticket) {
                co_return;
            }
            starting = false;
            playing = started;
        });
    }
    void stop() {
        ++playRequest;
        starting = false;
        playing = false;
    }
};

TEST(MainTask, ResumesOnTheMainLoopWhenAnActionCompletesOnAnotherThread) {
    enum class Outcome { succeeds, fails, succeedsAfterStop, failsAfterStop };
    struct Case {
        Outcome outcome;
        bool playing;
        bool starting;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {Outcome::succeeds, true, false, std::nullopt},
        {Outcome::fails, false, false, "The sound output could not be opened."},
        {Outcome::succeedsAfterStop, false, false, std::nullopt},
        // The failure is still reported: only the stale task's own effect is dropped.
        {Outcome::failsAfterStop, false, false, "The sound output could not be opened."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        TestRunLoop loop;
        std::vector<Completer<void>> pending;
        Transport transport;
        transport.startAudio = [&] {
            // The completer is stored so that the test can finish the audio start later, and the
            // size of the vector shows how often it was requested.
            pending.emplace_back();
            return pending.back().task();
        };

        transport.play();
        // play has only queued the task. This drain runs it up to the await on startAudio, which
        // leaves starting true.
        loop.drain();
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_TRUE(transport.starting);
        if (c.outcome == Outcome::succeedsAfterStop || c.outcome == Outcome::failsAfterStop) {
            transport.stop();
        }

        // The thread works on a copy of the completer. Copies share one operation, so completing
        // this one reaches the task that came from the original.
        std::thread audio([&, completer = pending.front()] {
            if (c.outcome == Outcome::succeeds || c.outcome == Outcome::succeedsAfterStop) {
                completer.succeed();
            } else {
                completer.fail(platform::Error("The sound output could not be opened."));
            }
        });
        audio.join();
        EXPECT_FALSE(transport.playing) << "nothing resumes until the main loop runs";

        loop.drain();
        EXPECT_EQ(transport.playing, c.playing);
        EXPECT_EQ(transport.starting, c.starting);
        EXPECT_EQ(transport.audioError, c.error);
    }
}

TEST(MainTask, AResultGivenBeforeTheAwaitIsTakenWithoutWaiting) {
    TestRunLoop loop;
    Completer<std::string> completer;
    EXPECT_TRUE(completer.succeed("ready"));
    EXPECT_FALSE(completer.succeed("late")) << "the first completion counts";
    std::optional<std::string> got;
    startTask([&]() -> Task<> { got = co_await completer.task(); });
    // One closure is enough: it starts the task, finds the result already there and runs to the
    // end without a second trip through the queue.
    EXPECT_EQ(loop.drain(), 1u);
    EXPECT_EQ(got, "ready");
}

TEST(MainTask, ACompleterDroppedWithoutAResultFailsItsWaiter) {
    TestRunLoop loop;
    // The optional lets the test destroy the completer at a chosen moment with reset.
    auto completer = std::make_optional<Completer<int>>();
    std::optional<std::string> error;
    // The task is taken out first, so the lambda does not keep the completer alive. It must be
    // mutable because the captured task is moved from.
    startTask([&, task = completer->task()]() mutable -> Task<> {
        try {
            co_await std::move(task);
        } catch (const platform::runtime::Abandoned& abandoned) {
            error = abandoned.description();
        }
    });
    loop.drain();
    EXPECT_FALSE(error);
    completer.reset();
    // The failure reaches the waiter through the loop, so it is seen after this drain.
    loop.drain();
    EXPECT_EQ(error, "The operation ended without a result.");
}

TEST(MainTask, SleepResumesWhenTheLoopClockHasMovedThatFar) {
    TestRunLoop loop;
    // A position read every 50 ms while something plays.
    std::vector<std::chrono::milliseconds> positions;
    bool playing = true;
    const auto start = loop.now();
    startTask([&]() -> Task<> {
        while (playing) {
            positions.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(loop.now() - start));
            co_await platform::runtime::sleepFor(50ms);
        }
    });
    loop.drain();
    loop.advance(49ms);
    // At 49 ms the sleep is still 1 ms short, so only the entry made at the start exists.
    EXPECT_EQ(positions, std::vector<std::chrono::milliseconds>{0ms});
    loop.advance(1ms);
    // One advance covers two sleeps. The task wakes at 100 ms, sleeps again from that time and
    // wakes at 150 ms, with the clock showing each due time in turn.
    loop.advance(100ms);
    EXPECT_EQ(positions, (std::vector<std::chrono::milliseconds>{0ms, 50ms, 100ms, 150ms}));
    playing = false;
    // The sleeper wakes at 200 ms, sees playing is false and leaves the loop without adding a
    // fifth position.
    loop.advance(50ms);
    EXPECT_EQ(positions.size(), 4u);
}

TEST(MainTask, ALambdasCapturesLiveAsLongAsItsTask) {
    TestRunLoop loop;
    auto owner = std::make_shared<std::string>("owner");
    std::weak_ptr<std::string> watch = owner;
    Completer<void> gate;
    std::optional<std::string> seen;
    // The closure now holds the only strong reference. A coroutine lambda reaches its captures
    // through the closure object, so that object must outlive this statement for the read of owner
    // after the await to be valid.
    startTask([owner = std::move(owner), &gate, &seen]() -> Task<> {
        co_await gate.task();
        seen = *owner;
    });
    loop.drain();
    EXPECT_FALSE(watch.expired());
    gate.succeed();
    loop.drain();
    EXPECT_EQ(seen, "owner");
    // Finishing the task released the closure, and the string with it, within the drain.
    EXPECT_TRUE(watch.expired());
}

// Used as a local in a suspended coroutine, where its destructor runs without a resume only if the
// coroutine frame itself is destroyed.
struct Guard {
    bool* destroyed;
    ~Guard() { *destroyed = true; }
};

TEST(MainTask, DestroyingTheLoopEndsTasksStillWaitingWithoutResumingThem) {
    auto waiting = std::make_shared<int>(0);
    auto sleeping = std::make_shared<int>(0);
    auto unstarted = std::make_shared<int>(0);
    // The weak pointers are taken before the strong ones are moved into the tasks, and afterwards
    // tell whether each closure still exists.
    const std::weak_ptr<int> watches[] = {waiting, sleeping, unstarted};
    bool localDestroyed = false;
    bool resumed = false;
    // Declared outside the block so that it outlives the loop and can be completed after the
    // waiting task is gone.
    Completer<void> never;
    {
        TestRunLoop loop;
        startTask([&, kept = std::move(waiting)]() -> Task<> {
            Guard guard{&localDestroyed};
            co_await never.task();
            resumed = true;
        });
        startTask([&, kept = std::move(sleeping)]() -> Task<> {
            co_await platform::runtime::sleepFor(1s);
            resumed = true;
        });
        loop.drain();
        // Started after the drain, so it is still in the queue when the loop is destroyed. The
        // other two are suspended by then, one on a completer and one on a timer.
        startTask([&, kept = std::move(unstarted)]() -> Task<> {
            resumed = true;
            co_return;
        });
        for (const auto& watch : watches) {
            EXPECT_FALSE(watch.expired());
        }
    }
    for (const auto& watch : watches) {
        EXPECT_TRUE(watch.expired());
    }
    EXPECT_TRUE(localDestroyed);
    // A result arriving for an ended task goes nowhere.
    never.succeed();
    EXPECT_FALSE(resumed);
}

TEST(MainTaskDeathTest, AnExceptionEscapingAStartedTaskEndsTheProcess) {
    // The threadsafe style runs the test binary again for the child process instead of continuing
    // straight from a fork, which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must die, and its error output must contain the text of the exception.
    EXPECT_DEATH(
        {
            TestRunLoop loop;
            startTask([]() -> Task<> {
                co_await failing("nobody caught this");
            });
            loop.drain();
        },
        "nobody caught this");
}

} // namespace
