// Counters of the render benchmarks, in the units their names say, from the CPU time of the
// benchmark's own loop: `rtf` (seconds of audio per CPU second), `cpu_ms_per_s` (CPU milliseconds
// per second of audio) and `ns_per_frame` (CPU nanoseconds per frame).
#pragma once

#include <benchmark/benchmark.h>

#include <ctime>

namespace orvek_bench {

inline double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline void reportRealTime(benchmark::State& state, double cpuSeconds, double audioSeconds, double frames) {
    state.counters["rtf"] = audioSeconds / cpuSeconds;
    state.counters["cpu_ms_per_s"] = 1e3 * cpuSeconds / audioSeconds;
    state.counters["ns_per_frame"] = 1e9 * cpuSeconds / frames;
}

// Runs `step` once per iteration and reports the counters for `framesPerStep` frames at `sampleRate`.
template <class Step>
void renderLoop(benchmark::State& state, double framesPerStep, double sampleRate, Step step) {
    const double start = threadCpuSeconds();
    for (auto _ : state) step();
    const double frames = static_cast<double>(state.iterations()) * framesPerStep;
    reportRealTime(state, threadCpuSeconds() - start, frames / sampleRate, frames);
}

} // namespace orvek_bench
