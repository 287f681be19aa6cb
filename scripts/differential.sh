#!/usr/bin/env bash
# Developer command, not part of CI: runs the differential test of the decompiler on any number
# of generated programs against a given build, and prints the share that parses, the share that
# prints what its source prints, and each failing seed with its source and decompiled text.
#   scripts/differential.sh [seeds] [tarq] [more options of tests/node/differential.mjs]
# seeds: "1-1000" (default) or a list such as "5,17,200-260"; tarq: default build-release/tarq
# of this tree. The FLA reader is the fla_scripts tool beside that tarq, else this tree's.
# Examples: scripts/differential.sh 1-1000 /work/other/build-release/tarq --families switch,loops
#           scripts/differential.sh 1-300 "" --small --shortest --show 5
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seeds=${1:-1-1000}
tarq=${2:-}
shift 2 2>/dev/null || shift $#
[ -n "$tarq" ] || tarq=$here/build-release/tarq
if [ ! -x "$tarq" ]; then
  echo "no tarq at $tarq: build it (cmake --build build-release --target tarq fla_scripts)" >&2
  exit 2
fi
exec node "$here/tests/node/differential.mjs" --tarq "$tarq" --seeds "$seeds" --jobs "${DIFF_JOBS:-2}" --show 1000000 "$@"
