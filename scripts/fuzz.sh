#!/usr/bin/env bash
# Runs every fuzz target of a build made with -DORVEK_FUZZ=ON for a bounded time, in parallel.
# tests/<folder>/<name>_fuzzer.cpp is built as <build>/tests/orvek_<name>_fuzzer and starts from
# the seed corpus tests/<folder>/corpus/<name>/ when there is one. Crashes, undefined behaviour,
# leaks and inputs slower than a minute fail the run; the input is kept in <build>/artifacts/.
# ORVEK_FUZZ_SECONDS: how long each target runs (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
jobs=$(nproc)
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
mkdir -p "$build"/artifacts "$build"/fuzz-logs
rm -f "$build"/fuzz-logs/*.failed

fuzz_one() { # source of the fuzz target
  local folder name log corpus status=0
  folder=$(dirname "$1")
  name=$(basename "$1" .cpp)
  log=$build/fuzz-logs/$name.log
  corpus=$(mktemp -d)
  if [ -d "$folder/corpus/${name%_fuzzer}" ]; then cp -r "$folder/corpus/${name%_fuzzer}"/. "$corpus"/; fi
  "$build"/tests/orvek_"$name" -max_total_time="${ORVEK_FUZZ_SECONDS:-30}" -max_len=1048576 -timeout=60 \
    -print_final_stats=1 -artifact_prefix="$build"/artifacts/"$name"- "$corpus" >"$log" 2>&1 || status=$?
  rm -rf "$corpus"
  if [ "$status" -ne 0 ]; then
    tail -n 80 "$log"
    echo "orvek_$name FAILED (log: $log)"
    touch "$build"/fuzz-logs/"$name".failed
  else
    echo "orvek_$name: $(awk '/stat::number_of_executed_units/ {print $2}' "$log") runs"
  fi
}

for source in $(find tests -name '*_fuzzer.cpp' | sort); do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$source" &
done
wait
if compgen -G "$build/fuzz-logs/*.failed" >/dev/null; then
  echo "fuzzing found faults"
  exit 1
fi
