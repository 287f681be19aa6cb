#!/usr/bin/env bash
# Rebuilds the committed sample movie with the tests' SWF builder.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target make_sample_swf -j2
build/tests/make_sample_swf samples/hello.swf
printf 'save hello.fla\n' > samples/hello.answers
