// The main run loop: a queue of closures and a set of timers, run on the main thread.
//
//   auto& loop = platform::runtime::RunLoop::main();
//   loop.post([] { ... });                         // from any thread
//   auto poll = loop.every(std::chrono::nanoseconds(std::chrono::seconds(1)) / 24, [&] { controls.poll(); });
//   loop.run();                                    // host programs: until loop.stop()
//
// Tests use TestRunLoop (test_run_loop.h): a loop with a manual clock, drained with drain() and
// moved through time with advance(), so that no test waits for real time.
//
// There are no run-loop modes: timers fire whatever the loop is doing between closures, so a
// timer behaves as one scheduled in every mode.
#pragma once

#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace platform::runtime {

class RunLoop;

namespace detail {

// The part of a loop that other threads reach: the closure queue and the tasks started on it.
// It outlives the loop while other threads hold it; once closed it drops whatever is posted.
class LoopCore {
public:
    bool post(std::function<void()> closure);
    void stop();

    // Started tasks whose frames the loop ends when it closes (see RunLoop::~RunLoop).
    bool adoptTask(std::coroutine_handle<> task);
    void forgetTask(std::coroutine_handle<> task);

private:
    friend class platform::runtime::RunLoop;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::unordered_set<void*> tasks_;
    bool stopRequested_ = false;
    bool closed_ = false;
};

struct TimerState {
    std::chrono::steady_clock::time_point due;
    std::chrono::nanoseconds period{0}; // zero: fires once
    std::function<void()> fire;
    std::uint64_t order = 0;
    bool cancelled = false;
};

// The core of the current main loop; safe on any thread.
std::shared_ptr<LoopCore> mainCore();

} // namespace detail

// A scheduled timer. Destroying the handle, or cancel(), stops it; a timer may cancel itself
// from its own callback. Main thread only.
class [[nodiscard]] Timer {
public:
    Timer() = default;
    Timer(Timer&& other) noexcept = default;
    Timer& operator=(Timer&& other) noexcept;
    ~Timer() { cancel(); }

    void cancel() noexcept;
    // True until cancelled; a one-shot timer also ends when it has fired.
    bool isActive() const noexcept { return state_ && !state_->cancelled; }

private:
    friend class RunLoop;
    explicit Timer(std::shared_ptr<detail::TimerState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::TimerState> state_;
};

class RunLoop {
public:
    using Duration = std::chrono::nanoseconds;
    using TimePoint = std::chrono::steady_clock::time_point;

    // steady: timers follow the steady clock. manual: time stands still until advance().
    enum class Clock { steady, manual };

    explicit RunLoop(Clock clock = Clock::steady);
    // Drops closures not yet run, stops its timers and ends every task started on it that is
    // still suspended (their frames are destroyed without resuming). Posting to it afterwards,
    // from any thread, does nothing.
    virtual ~RunLoop();

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The process's main loop: a steady loop made on first use, or the TestRunLoop installed now.
    // Main thread only; other threads post with postToMain().
    static RunLoop& main();

    // Queues a closure; closures run in the order posted. Safe on any thread.
    void post(std::function<void()> closure);

    // A repeating timer whose first tick is one period from now, then every period after that.
    // A loop that falls behind skips the ticks it missed rather than firing them in a burst.
    // Throws std::invalid_argument for a period that is not positive.
    Timer every(Duration period, std::function<void()> tick);
    // A timer that fires once, `delay` from now (a negative delay counts as zero).
    Timer after(Duration delay, std::function<void()> fire);

    // The loop's time: the steady clock, or the manual clock.
    TimePoint now() const;

    // Runs closures and timers until stop(); waits while nothing is ready. A stop() that comes
    // before run() makes that run() return at once. Main thread only.
    void run();
    // Makes run() return after the closure or timer it is running. Safe on any thread.
    void stop();

    // Runs every ready closure and fires every due timer, including those that this work makes
    // ready, until none is left; returns how many closures and timer ticks ran. An exception
    // thrown by a closure or timer leaves drain() (the rest stays queued).
    std::size_t drain();

    // Manual clock only (else std::logic_error): moves time forward by `by`, stopping at each
    // timer's due time in order to fire it and drain what it made ready.
    void advance(Duration by);

    // run(), drain() and advance() may not be called from a closure or timer of the same loop
    // (std::logic_error).

private:
    friend std::shared_ptr<detail::LoopCore> detail::mainCore();
    friend class TestRunLoop;

    struct Depth;
    std::shared_ptr<detail::TimerState> nextDue(TimePoint limit);
    bool fireOneDue();
    std::function<void()> popReady();
    std::size_t drainAll();
    static RunLoop* install(RunLoop* loop);

    std::shared_ptr<detail::LoopCore> core_ = std::make_shared<detail::LoopCore>();
    std::vector<std::shared_ptr<detail::TimerState>> timers_;
    std::uint64_t timerOrder_ = 0;
    Clock clock_;
    TimePoint manualNow_{};
    int depth_ = 0;
};

// Posts to the current main loop from any thread.
void postToMain(std::function<void()> closure);

} // namespace platform::runtime
