/*
 * Swaps the manual-clock loop in as main at construction and puts the remembered one back once
 * background tasks have finished.
 */
#include "platform/runtime/test_run_loop.h"

#include "platform/runtime/background.h"

namespace platform::runtime {

TestRunLoop::TestRunLoop() : RunLoop(Clock::manual), previous_(install(this)) {}

TestRunLoop::~TestRunLoop() {
    waitForBackgroundTasks();
    install(previous_);
}

void TestRunLoop::settle() {
    do {
        waitForBackgroundTasks();
    } while (drain() > 0);
}

} // namespace platform::runtime
