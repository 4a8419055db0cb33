#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a normal build, address and
# undefined-behaviour sanitizers, a bounded fuzzing run of the decoders, and the thread sanitizer
# for the cross-thread engine tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

run_build() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

run_build build
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600

run_build build-asan -DORVEK_SANITIZE=address -DORVEK_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 900

# Fuzz the decoders of project JSON and host saved state for a bounded time (clang, libFuzzer).
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DORVEK_FUZZ=ON -DORVEK_BUILD_UI=OFF -DORVEK_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target orvek_document_fuzzer orvek_saved_state_fuzzer
for target in document saved_state; do
  corpus=$(mktemp -d)
  cp tests/model/corpus/$target/* "$corpus"/
  build-fuzz/tests/orvek_${target}_fuzzer -max_total_time="${ORVEK_FUZZ_SECONDS:-30}" -print_final_stats=1 \
    "$corpus" 2>&1 | tail -n 3
  rm -rf "$corpus"
done

# The thread sanitizer for the suites that cross threads: engine, run loop and tasks, controller.
run_build build-tsan -DORVEK_SANITIZE=thread -DORVEK_BUILD_BENCH=OFF -DORVEK_BUILD_UI=OFF
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -j "$jobs" --output-on-failure --timeout 900 -L '^(engine|platform_runtime|controller)$'
