/*
 * Runs closures and timer callbacks one at a time on the loop's thread. Other threads reach only
 * the shared core, whose mutex guards the queue, the started tasks and the stop and closed flags;
 * timers, manual time and depth have no lock and belong to the loop's thread. run(), drain() and
 * advance() all repeat the same step: fire one due timer, or else run one closure. A separate
 * mutex guards the choice of main loop.
 */
#include "platform/runtime/run_loop.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace platform::runtime {

namespace {

std::mutex& mainMutex() {
    static std::mutex mutex;
    return mutex;
}

RunLoop* installedMain = nullptr; // guarded by mainMutex()

// Never destroyed: other threads may still post to it while the process exits.
RunLoop& defaultMain() {
    static RunLoop* loop = new RunLoop(RunLoop::Clock::steady);
    return *loop;
}

// The caller must hold mainMutex().
RunLoop& currentMain() {
    return installedMain ? *installedMain : defaultMain();
}

} // namespace

namespace detail {

bool LoopCore::post(std::function<void()> closure) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return false;
        }
        queue_.push_back(std::move(closure));
    }
    wake_.notify_one();
    return true;
}

void LoopCore::stop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_one();
}

// False means the loop did not take the task and will not destroy its frame.
bool LoopCore::adoptTask(std::coroutine_handle<> task) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return false;
    }
    tasks_.insert(task.address());
    return true;
}

void LoopCore::forgetTask(std::coroutine_handle<> task) {
    std::lock_guard lock(mutex_);
    tasks_.erase(task.address());
}

// The returned pointer keeps the core valid after its loop is gone; posting to it then returns
// false.
std::shared_ptr<LoopCore> mainCore() {
    std::lock_guard lock(mainMutex());
    return currentMain().core_;
}

} // namespace detail

Timer& Timer::operator=(Timer&& other) noexcept {
    if (this != &other) {
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

void Timer::cancel() noexcept {
    // The callback itself stays with the loop until it next looks at its timers: a timer may be
    // cancelled from inside that callback.
    if (state_) {
        state_->cancelled = true;
        state_.reset();
    }
}

struct RunLoop::Depth {
    explicit Depth(RunLoop& loop) : loop(loop) {
        // Throwing before the increment leaves the outer call's count intact, since the destructor
        // does not run for a failed constructor.
        if (loop.depth_ > 0) {
            throw std::logic_error("run loop entered again from its own work");
        }
        ++loop.depth_;
    }
    ~Depth() { --loop.depth_; }
    RunLoop& loop;
};

RunLoop::RunLoop(Clock clock) : clock_(clock) {}

RunLoop::~RunLoop() {
    // The contents are swapped out and destroyed after unlocking: destructors of captured objects
    // may post or forget a task, which takes the same mutex. By then the core is closed, so such
    // posts are refused.
    std::deque<std::function<void()>> dropped;
    std::unordered_set<void*> tasks;
    {
        std::lock_guard lock(core_->mutex_);
        core_->closed_ = true;
        dropped.swap(core_->queue_);
        tasks.swap(core_->tasks_);
    }
    dropped.clear();
    for (auto& timer : timers_) {
        timer->cancelled = true;
    }
    timers_.clear();
    // A task's frame owns the frames of the tasks it awaits, so ending the started ones ends all.
    for (void* task : tasks) {
        std::coroutine_handle<>::from_address(task).destroy();
    }
}

RunLoop& RunLoop::main() {
    std::lock_guard lock(mainMutex());
    return currentMain();
}

// Returns the previous loop so that the caller can put it back; null selects the default loop
// again.
RunLoop* RunLoop::install(RunLoop* loop) {
    std::lock_guard lock(mainMutex());
    return std::exchange(installedMain, loop);
}

void RunLoop::post(std::function<void()> closure) {
    core_->post(std::move(closure));
}

Timer RunLoop::every(Duration period, std::function<void()> tick) {
    if (period <= Duration::zero()) {
        throw std::invalid_argument("a repeating timer needs a positive period");
    }
    auto state = std::make_shared<detail::TimerState>();
    state->due = now() + period;
    state->period = period;
    state->fire = std::move(tick);
    state->order = timerOrder_++;
    // The list and the handle share the state, so cancelling through the handle marks the entry
    // that nextDue() later removes.
    timers_.push_back(state);
    return Timer(std::move(state));
}

Timer RunLoop::after(Duration delay, std::function<void()> fire) {
    auto state = std::make_shared<detail::TimerState>();
    state->due = now() + std::max(delay, Duration::zero());
    state->fire = std::move(fire);
    state->order = timerOrder_++;
    timers_.push_back(state);
    return Timer(std::move(state));
}

RunLoop::TimePoint RunLoop::now() const {
    return clock_ == Clock::manual ? manualNow_ : std::chrono::steady_clock::now();
}

// Picks the earliest timer due by `limit`; on equal times the one created first wins.
std::shared_ptr<detail::TimerState> RunLoop::nextDue(TimePoint limit) {
    std::erase_if(timers_, [](const auto& timer) { return timer->cancelled; });
    std::shared_ptr<detail::TimerState> next;
    for (const auto& timer : timers_) {
        if (timer->due <= limit &&
            (!next || timer->due < next->due || (timer->due == next->due && timer->order < next->order))) {
            next = timer;
        }
    }
    return next;
}

bool RunLoop::fireOneDue() {
    const auto current = now();
    auto timer = nextDue(current);
    if (!timer) {
        return false;
    }
    if (timer->period > Duration::zero()) {
        // Rescheduling comes before the callback, so it holds even if the callback throws. With a
        // period of 10, a due time of 10 and the clock at 35, due becomes 20, then gains (15 / 10
        // + 1) * 10 and ends at 40: one tick now, the others skipped.
        timer->due += timer->period;
        if (timer->due <= current) {
            timer->due += ((current - timer->due) / timer->period + 1) * timer->period;
        }
    } else {
        timer->cancelled = true;
    }
    timer->fire(); // `timer` keeps the state alive even if the callback cancels it
    return true;
}

// The closure leaves the queue before it runs, so it can post more work without deadlock.
std::function<void()> RunLoop::popReady() {
    std::lock_guard lock(core_->mutex_);
    if (core_->queue_.empty()) {
        return {};
    }
    auto closure = std::move(core_->queue_.front());
    core_->queue_.pop_front();
    return closure;
}

// Timers are checked before every closure, so one that falls due meanwhile goes ahead of the
// queue. Callers hold the Depth, because advance() drains several times under one.
std::size_t RunLoop::drainAll() {
    std::size_t count = 0;
    for (;;) {
        if (fireOneDue()) {
            ++count;
            continue;
        }
        auto closure = popReady();
        if (!closure) {
            return count;
        }
        closure();
        ++count;
    }
}

std::size_t RunLoop::drain() {
    Depth depth(*this);
    return drainAll();
}

void RunLoop::advance(Duration by) {
    if (clock_ != Clock::manual) {
        throw std::logic_error("advance() needs a manual clock");
    }
    if (by < Duration::zero()) {
        throw std::invalid_argument("time only moves forward");
    }
    Depth depth(*this);
    const auto target = manualNow_ + by;
    drainAll();
    // Time stops at each due time on the way: from 0, advancing by 25 with a timer every 10 fires
    // at 10 and 20, then ends at 25. If a callback throws, the clock stays at the time reached.
    while (auto timer = nextDue(target)) {
        manualNow_ = std::max(manualNow_, timer->due);
        drainAll();
    }
    manualNow_ = target;
    drainAll();
}

void RunLoop::run() {
    Depth depth(*this);
    auto& core = *core_;
    // Closures and timer callbacks run, and are destroyed, with the queue unlocked.
    for (;;) {
        {
            std::lock_guard lock(core.mutex_);
            if (core.stopRequested_) {
                // The request is used up here, so a later run() starts normally.
                core.stopRequested_ = false;
                return;
            }
        }
        if (fireOneDue()) {
            continue;
        }
        if (auto closure = popReady()) {
            closure();
            continue;
        }
        const auto next = nextDue(TimePoint::max());
        std::unique_lock lock(core.mutex_);
        // Tested under the lock before blocking, so a post or stop that arrived after the checks
        // above is not missed.
        const auto ready = [&] { return core.stopRequested_ || !core.queue_.empty(); };
        if (next && clock_ == Clock::steady) {
            core.wake_.wait_until(lock, next->due, ready);
        } else {
            // With no timer, or a manual clock that waiting cannot move, only a post or stop can
            // end the wait.
            core.wake_.wait(lock, ready);
        }
    }
}

void RunLoop::stop() {
    core_->stop();
}

void postToMain(std::function<void()> closure) {
    detail::mainCore()->post(std::move(closure));
}

} // namespace platform::runtime
