#!/usr/bin/env bash
# Developer command, not part of CI: builds every fuzz target in build-fuzz with clang, the
# whole core instrumented for coverage (-fsanitize=fuzzer-no-link) and AddressSanitizer and
# UndefinedBehaviorSanitizer on, then runs each target for a number of seconds (default 60)
# on a scratch copy of its seed corpus, and prints per target the runs, the coverage and the
# findings. A finding's input is kept in build-fuzz/findings/<target>/.
#   scripts/fuzz.sh [seconds] [target ...]
# FUZZ_JOBS targets run side by side (default 3).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
seconds=${1:-60}
shift || true
jobs=${FUZZ_JOBS:-3}
# Absolute paths: the conversion target makes its work folder the current one.
tree=$here/build-fuzz

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/scripts/lsan.supp}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in tests/fuzz/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

mkdir -p "$tree"
CC=clang CXX=clang++ cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARQ_SANITIZE=ON -DTARQ_FUZZ=ON \
  >"$tree/configure.log" 2>&1 || { cat "$tree/configure.log"; exit 1; }
cmake --build "$tree" -j"${BUILD_JOBS:-3}" --target "${targets[@]/#/fuzz_}" || exit 1

mkdir -p "$tree/runs" "$tree/findings"
run_one() {
  local name=$1
  local work="$tree/runs/$name" findings="$tree/findings/$name"
  rm -rf "$work" && mkdir -p "$work/corpus" "$findings"
  "$tree/tests/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work/corpus" "$here/tests/fuzz/corpus/$name" >"$work/log" 2>&1
}
export -f run_one
export tree seconds here
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'

status=0
printf '%-20s %10s %8s %8s  %s\n' target runs cov ft findings
for name in "${targets[@]}"; do
  log="$tree/runs/$name/log"
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
  found=$(find "$tree/findings/$name" -type f | wc -l)
  [ "$found" -gt 0 ] && status=1
  printf '%-20s %10s %8s %8s  %s\n' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" \
    "$([ "$found" -gt 0 ] && ls "$tree/findings/$name" | tr '\n' ' ' || echo none)"
done
exit $status
