#!/usr/bin/env bash
# Runs every suite twice: plainly in the optimised tree (GCC Release, every target including the
# benchmarks, -Werror: optimisers warn about what other trees never show) and under the
# sanitizers. scripts/build_table.sh builds the other compilers and types.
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

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" || return 1
  cmake --build "$dir" -j"$jobs" || return 1
  # The display server must not reset between the desktop tests' connections.
  (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j"$jobs")
}

status=0
CC=gcc CXX=g++ run_suite build-release -DCMAKE_BUILD_TYPE=Release || status=1
# The sanitizers' checks are what this tree is for: -O1 with line tables keeps their reports
# readable and compiles in about a third of the time of -O2 -g. No benchmarks: the tree above
# builds them.
sanitizer_flags="-O1 -g1 -DNDEBUG"
run_suite build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARQ_BENCH=OFF -DTARQ_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitizer_flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$sanitizer_flags" \
  || status=1
exit $status
