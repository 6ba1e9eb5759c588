#!/usr/bin/env bash
# Builds the toolkit in build-fuzzbench/ (optimised, no tests) and prints the
# preprocessor cache benchmark: whole Keelo builds of 1 source, 140 sources
# and two projects of 100 sources in turn, each without a cache, with a cold
# cache and with a warm one (CPU of the process and its children, medians of
# alternating runs, and each build's ratio to the same build without a cache).
# Arguments go to the benchmark: [--runs N].
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzzbench"
"$root/scripts/bench-targets.sh" Keelo mkexe mkmco cache_bench
exec "$build/bench/cache_bench" --keelo "$build/Toolchain/Keelo" "$@"
