#!/usr/bin/env bash
# Configures and builds every target (program, core, tests, benchmarks, fuzz replays) in each
# given compiler and build type, with the project's -Wall -Wextra -Werror, and prints the table.
# Builds only: the suites run in the trees of scripts/test.sh.
#   scripts/build_table.sh                     GCC Debug, RelWithDebInfo, Release, MinSizeRel; Clang Release
#   scripts/build_table.sh gcc:Release ...     the named entries only
# Trees go to build-table/<compiler>-<type>; the exit status is 1 when any entry fails.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# TARGETS limits each build to the named targets (default: every target).
targets=${TARGETS:-}

entries=("$@")
if [ ${#entries[@]} -eq 0 ]; then
  entries=(gcc:Debug gcc:RelWithDebInfo gcc:Release gcc:MinSizeRel clang:Release)
fi

declare -a rows=()
status=0
for entry in "${entries[@]}"; do
  compiler=${entry%%:*}
  type=${entry#*:}
  case $compiler in
    gcc) cc=gcc; cxx=g++ ;;
    clang) cc=clang; cxx=clang++ ;;
    *) echo "unknown compiler in $entry" >&2; exit 2 ;;
  esac
  dir=build-table/$compiler-$type
  log=$dir.log
  mkdir -p build-table
  start=$(date +%s)
  if CC=$cc CXX=$cxx cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" >"$log" 2>&1 &&
     cmake --build "$dir" -j"$jobs" ${targets:+--target $targets} >>"$log" 2>&1; then
    result=clean
  else
    result="FAILED (see $log)"
    status=1
    grep -E -m 20 "error|warning:" "$log" >&2
  fi
  rows+=("$(printf '%-8s %-15s %6ss  %s' "$compiler" "$type" "$(( $(date +%s) - start ))" "$result")")
done

printf '%-8s %-15s %7s  %s\n' compiler type time result
printf '%s\n' "${rows[@]}"
exit $status
