// A run loop for tests: a manual clock, installed as RunLoop::main() for its lifetime.
//
//   platform::runtime::TestRunLoop loop;
//   controls.play();              // starts a main-thread task; nothing has run yet
//   loop.drain();                 // the task runs up to its first wait
//   loop.advance(50ms);           // timers and sleeps due within 50 ms fire, in order
//   loop.settle();                // background work finishes and its results are applied
//
// Nothing here waits for real time: time moves only with advance().
#pragma once

#include "platform/runtime/run_loop.h"

namespace platform::runtime {

class TestRunLoop : public RunLoop {
public:
    TestRunLoop();
    // Waits for every background task, puts the previous main loop back, then closes this one:
    // tasks still suspended on it end without resuming.
    ~TestRunLoop() override;

    // Waits for the background tasks and drains, again and again, until no background task runs
    // and nothing is ready. Time does not move.
    void settle();

private:
    RunLoop* previous_;
};

} // namespace platform::runtime
