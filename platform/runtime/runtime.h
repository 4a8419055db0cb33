// The main-thread runtime in one include:
//   run_loop.h        the main run loop: post closures, repeating and one-shot timers, run / stop
//   test_run_loop.h   a manual-clock main loop for tests: drain, advance, settle
//   task.h            main-thread tasks (coroutines): Task<T>, startTask, sleepFor
//   completer.h       a result completed by hand, from any thread, awaited by a task
//   background.h      background tasks with priority and cancellation: runInBackground
//   cancellation.h    what background work reads: isCancelled, checkCancellation, sleepUnlessCancelled
//   observable.h      observable objects and published properties
//   observers.h       observer lists and subscriptions
#pragma once

#include "platform/runtime/background.h"
#include "platform/runtime/cancellation.h"
#include "platform/runtime/completer.h"
#include "platform/runtime/observable.h"
#include "platform/runtime/observers.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/task.h"
#include "platform/runtime/test_run_loop.h"
