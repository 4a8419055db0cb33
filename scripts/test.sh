#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a normal build, address and
# undefined-behaviour sanitizers (GCC, and clang for the storage and file layers), a bounded
# fuzzing run of every fuzz target, the thread sanitizer for the cross-thread engine tests, and
# the Release build of the programs and benchmarks.
# ORVEK_FUZZ_SECONDS: how long each fuzz target runs (default 30; the targets run in parallel).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

configure() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

run_build() { # dir, extra cmake args...
  configure "$@"
  cmake --build "$1" -j "$jobs"
}

export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

run_build build
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600

# Window tests: the real SDL2 window under a virtual X server (they skip without a display).
xvfb-run -a ctest --test-dir build --output-on-failure --timeout 600 -L '^platform_ui_window$'

# The window programs (orvek-host run, orvek): a virtual X server for their window; the tests
# select SDL2's file-writing audio driver and look for the sound in the file it writes.
xvfb-run -a ctest --test-dir build --output-on-failure --timeout 600 -L '^host_window$'

# The LV2 bundle's editor window, and jalv running the bundle with its editor shown on a JACK
# dummy server of the test's own.
xvfb-run -a ctest --test-dir build --output-on-failure --timeout 600 -L '^lv2_window$'

run_build build-asan -DORVEK_SANITIZE=address -DORVEK_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 900

# Clang with the address and undefined-behaviour sanitizers, for the layers that read files.
CC=clang CXX=clang++ configure build-clang-asan -DORVEK_SANITIZE=address -DORVEK_BUILD_UI=OFF -DORVEK_BUILD_BENCH=OFF
cmake --build build-clang-asan -j "$jobs" --target orvek_storage_tests orvek_platform_foundation_tests orvek_host_tests
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-clang-asan -j "$jobs" --output-on-failure --timeout 900 \
  -L '^(storage|platform_foundation|host)$'

# The whole tree builds with clang and the fuzzing sanitizers; every fuzz target then runs for a
# bounded time, in parallel (libFuzzer).
CC=clang CXX=clang++ run_build build-fuzz -DORVEK_FUZZ=ON -DORVEK_BUILD_BENCH=OFF
scripts/fuzz.sh build-fuzz

# The thread sanitizer for the suites that cross threads: engine, run loop and tasks, controller.
configure build-tsan -DORVEK_SANITIZE=thread -DORVEK_BUILD_BENCH=OFF -DORVEK_BUILD_UI=OFF
cmake --build build-tsan -j "$jobs" --target orvek_engine_tests orvek_platform_runtime_tests orvek_controller_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -j "$jobs" --output-on-failure --timeout 900 -L '^(engine|platform_runtime|controller)$'

# The Release build of what ships and of the benchmarks (the tests ran in the builds above).
configure build-release -DCMAKE_BUILD_TYPE=Release
cmake --build build-release -j "$jobs" --target orvek-host orvek orvek_bench orvek_ui_bench orvek_render_scene
