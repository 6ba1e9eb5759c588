#!/usr/bin/env bash
# Builds the toolkit in build-fuzzbench/ (optimised, no tests) and prints the
# whole-build benchmark: Keelo building a small and the largest program, flash
# image included, beside tcc -c and gcc -O0 -c on the same files (median
# times and median ratios of alternating runs). Then, as a second figure, the
# compiler library alone (compile_bench: in-process, without start-up).
# Arguments go to the whole-build benchmark: [--runs N] [--tcc PATH] [--gcc PATH].
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzzbench"
"$root/scripts/bench-targets.sh" Keelo mkexe mkmco build_bench compile_bench
"$build/bench/build_bench" --keelo "$build/Toolchain/Keelo" "$@"
echo
echo "compiler library alone (in-process, no process start or preprocessing):"
"$build/bench/compile_bench" --runs 15 | sed -n -E '/^(program:|Tolvane|tcc -c  )|rate \/ tcc/s/^/  /p'
