#!/usr/bin/env bash
# Builds the compiler in build-fuzzbench/ (optimised, no tests) and prints the
# compile-speed benchmark: lines compiled and linked per second on a large
# generated program, beside tcc compiling the same source. Arguments go to
# the benchmark: [--functions N] [--runs N] [--tcc PATH] [--keep FOLDER].
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/bench-targets.sh" compile_bench
exec "$root/build-fuzzbench/bench/compile_bench" "$@"
