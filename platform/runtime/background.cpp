#include "platform/runtime/background.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform::runtime {

namespace {

struct Registry {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t running = 0;
};

// Never destroyed: a thread may still be finishing while the process exits.
Registry& registry() {
    static Registry* shared = new Registry;
    return *shared;
}

void finished() {
    auto& tasks = registry();
    {
        std::lock_guard lock(tasks.mutex);
        --tasks.running;
    }
    tasks.idle.notify_all();
}

void applyPriority(Priority priority) {
    // With PRIO_PROCESS, Linux reads and sets the nice value of one thread: the main thread's for
    // the process id, the calling thread's for 0.
    static const int mainNice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    const int nice = priority == Priority::utility ? std::min(mainNice + 10, 19) : mainNice;
    setpriority(PRIO_PROCESS, 0, nice); // advisory: a refusal leaves the inherited value
    pthread_setname_np(pthread_self(), priority == Priority::utility ? "orvek-utility" : "orvek-user");
}

} // namespace

void detail::startBackgroundThread(Priority priority, std::shared_ptr<CancelState> cancel,
                                   std::unique_ptr<BackgroundJob> job) {
    {
        std::lock_guard lock(registry().mutex);
        ++registry().running;
    }
    try {
        std::thread([priority, cancel = std::move(cancel), job = std::move(job)]() mutable {
            applyPriority(priority);
            {
                CurrentCancellation current(cancel.get());
                job->run();
            }
            job.reset();
            cancel.reset();
            finished();
        }).detach();
    } catch (...) {
        finished();
        throw;
    }
}

void waitForBackgroundTasks() {
    auto& tasks = registry();
    std::unique_lock lock(tasks.mutex);
    tasks.idle.wait(lock, [&] { return tasks.running == 0; });
}

} // namespace platform::runtime
