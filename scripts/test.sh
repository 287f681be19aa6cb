#!/usr/bin/env bash
# Builds the plain and the sanitizer build and runs every suite in both, then builds every target
# (program, tests, benchmarks) in an optimised tree (GCC Release) with -Werror: optimisers warn
# about what the plain tree never shows. scripts/build_table.sh builds the other compilers and types.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
jobs=$(nproc 2>/dev/null || echo 2)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/scripts/lsan.supp}

# ccache where it is installed, for every tree below (CMake reads these when it first configures
# a tree); it only speeds up what was built before: a new machine starts with an empty cache.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
fi

# The suites' trees build what the suites run: no benchmarks (the Release tree below builds them).
run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARQ_BENCH=OFF "$@" || return 1
  cmake --build "$dir" -j"$jobs" || return 1
  # The display server must not reset between the desktop tests' connections.
  (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j"$jobs")
}

status=0
run_suite build || status=1
run_suite build-asan -DTARQ_SANITIZE=ON || status=1
JOBS=$jobs bash scripts/build_table.sh gcc:Release || status=1
exit $status
