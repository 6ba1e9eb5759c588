#!/usr/bin/env bash
# Builds the compiler in build-fuzzbench/ (optimised, no tests) and prints the
# compile-speed benchmark: lines compiled and linked per second on a large
# generated program, beside tcc compiling the same source. Arguments go to
# the benchmark: [--functions N] [--runs N] [--tcc PATH] [--keep FOLDER].
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzzbench"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DPELMORA_BENCHMARKS=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target compile_bench -j "${BENCH_BUILD_JOBS:-4}" >/dev/null
exec "$build/bench/compile_bench" "$@"
