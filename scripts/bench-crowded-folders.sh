#!/usr/bin/env bash
# Builds the toolkit in build-fuzzbench/ (optimised, no tests) and prints
# what unrelated entries cost a whole Keelo build: the example program built
# with 100,000 unrelated entries in $TMPDIR and 50,000 beside its outputs,
# and the same in empty folders (wall time of the whole command, medians of
# alternating runs, and the median of the pairs' ratios).
# Arguments: [RUNS] (default 31).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzzbench"
"$root/scripts/bench-targets.sh" Keelo mkexe mkmco
keelo="$build/Toolchain/Keelo"
runs=${1:-31}
bench=$(mktemp -d "${TMPDIR:-/tmp}/pelmora-crowded-bench-XXXXXX")
trap 'rm -rf "$bench"' EXIT
for side in empty crowded; do
  mkdir -p "$bench/$side/tmp" "$bench/$side/project" "$bench/$side/home"
  cp "$root/examples/hello/hello.c" "$bench/$side/project/"
done
(cd "$bench/crowded/tmp" && seq -f 'entry%06g' 1 100000 | xargs touch)
(cd "$bench/crowded/project" && seq -f 'other%05g.c' 1 50000 | xargs touch)

# One whole build on a side; prints its wall time in microseconds.
build_once() {
  local folder="$bench/$1" start end
  start=$(date +%s%N)
  (cd "$folder/project" &&
    TMPDIR="$folder/tmp" HOME="$folder/home" XDG_CACHE_HOME="$folder/home/.cache" \
      "$keelo" -o hello.kobj hello.c >/dev/null)
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

build_once empty >/dev/null
build_once crowded >/dev/null
: >"$bench/times"
for ((run = 0; run < runs; run++)); do
  echo "$(build_once crowded) $(build_once empty)" >>"$bench/times"
done
echo "whole Keelo build of examples/hello/hello.c, $runs alternating runs (microseconds):"
echo "  crowded (100,000 entries in \$TMPDIR, 50,000 beside the outputs): median $(cut -d' ' -f1 "$bench/times" | median)"
echo "  empty folders:                                                  median $(cut -d' ' -f2 "$bench/times" | median)"
echo "  crowded / empty, median of the pairs' ratios: $(awk '{ printf "%.3f\n", $1 / $2 }' "$bench/times" | median)"
