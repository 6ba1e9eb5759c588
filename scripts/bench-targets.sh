#!/usr/bin/env bash
# Builds the given targets in build-fuzzbench/ (optimised, with the
# benchmarks, no tests needed) for the benchmark scripts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzzbench"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DPELMORA_BENCHMARKS=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "$@" -j "${BENCH_BUILD_JOBS:-4}" >/dev/null
