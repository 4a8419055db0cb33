// What a user times in `orvek-host render`: the whole render of silence through the audio unit into
// a WAV file beside the engine's own render of silence, and the program's start-up CPU, read from
// wait4 for the real program. ORVEK_BENCH_DIR names the folder the files go to (default: the
// temporary folder).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/render_command.h"
#include "real_time_counters.h"
#include "scenes.h"

namespace {

std::filesystem::path benchFile(const char* name) {
    const char* folder = std::getenv("ORVEK_BENCH_DIR");
    return (folder != nullptr && *folder != 0 ? std::filesystem::path(folder) : std::filesystem::temp_directory_path()) / name;
}

constexpr double silentSeconds = 30;

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

double threadUserSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return seconds(usage.ru_utime);
}

// Argument: frames per render call. Each iteration is a whole render of 30 s into a new file,
// committed; removing it afterwards (the kernel freeing its pages) is not counted.
void BM_SilentRender(benchmark::State& state) {
    orvek::host::RenderOptions options;
    options.out = benchFile("orvek-bench-silence.wav");
    options.seconds = silentSeconds;
    options.buffer = static_cast<std::uint32_t>(state.range(0));
    options.clock = orvek::host::RenderClock::none;
    double cpu = 0, user = 0;
    for (auto _ : state) {
        const double cpuStart = orvek_bench::threadCpuSeconds(), userStart = threadUserSeconds();
        benchmark::DoNotOptimize(orvek::host::renderToFile(options));
        const double spent = orvek_bench::threadCpuSeconds() - cpuStart;
        user += threadUserSeconds() - userStart;
        cpu += spent;
        state.SetIterationTime(spent);
        std::filesystem::remove(options.out);
    }
    const double audioSeconds = static_cast<double>(state.iterations()) * silentSeconds;
    orvek_bench::reportRealTime(state, cpu, audioSeconds, audioSeconds * options.rate);
    // Without the kernel's part (the page cache taking the file): the host's and the engine's own code.
    state.counters["user_ms_per_s"] = 1e3 * user / audioSeconds;
}

// The engine alone on the same silence, 256-frame buffers.
void BM_SilentEngine(benchmark::State& state) {
    orvek_scenes::Scene scene(orvek_scenes::Kind::Stopped);
    orvek_bench::renderLoop(state, orvek_scenes::bufferFrames, orvek_scenes::sampleRate, [&] {
        scene.render();
        scene.maintain();
    });
}

// CPU seconds (user and system) of one run of the program, from wait4.
double programCpuSeconds(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// `orvek-host render` of one millisecond: loading, start-up, one buffer, the file and the exit.
void BM_RenderStartUp(benchmark::State& state) {
    const std::string out = benchFile("orvek-bench-start-up.wav").string();
    const std::vector<std::string> arguments{ORVEK_HOST_PROGRAM, "render", "--out", out, "--seconds", "0.001"};
    double total = 0;
    for (auto _ : state) {
        const double cpu = programCpuSeconds(arguments);
        if (cpu < 0) {
            state.SkipWithError("orvek-host render failed");
            break;
        }
        state.SetIterationTime(cpu);
        total += cpu;
    }
    state.counters["cpu_ms"] = 1e3 * total / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    std::filesystem::remove(out);
}

} // namespace

BENCHMARK(BM_SilentRender)->Arg(256)->Arg(512)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SilentEngine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderStartUp)->UseManualTime()->Unit(benchmark::kMillisecond);
