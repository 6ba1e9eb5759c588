#!/usr/bin/env bash
# IDE benchmark: the real Obrenta under a virtual X server and a window
# manager while a user tool prints lines without a pause (64 KiB, 8000 and 80
# bytes long, 15 s each); keys typed into an editor meanwhile are timed with
# real X events. Prints for each line length the median and the longest
# answer and how many keys waited more than a tenth of a second (the goal).
#
#   bash scripts/bench-ide-output.sh [seconds] [runs]      (default 15 s, 1 run)
#
# Obrenta is built in build-fuzzbench/; OBRENTA_BUILD=FOLDER takes the
# Obrenta of an existing build folder instead. OBRENTA_PEER=PROGRAM runs
# another Obrenta (an earlier build, say) on the same floods, in turn with
# this one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-15}
runs=${2:-1}
build=${OBRENTA_BUILD:-}
if [ -z "$build" ]; then
  build="$root/build-fuzzbench"
  "$root/scripts/bench-targets.sh" Obrenta
fi
build=$(cd "$build" && pwd)
programs=()
[ -n "${OBRENTA_PEER:-}" ] && programs+=("$(realpath "$OBRENTA_PEER")")
programs+=("$build/IDE/Obrenta")
for bytes in 65536 8000 80; do
  sh "$root/cmake/virtual_display.sh" python3 "$root/ide/app/bench/output_flood_bench.py" \
    --line-bytes "$bytes" --seconds "$seconds" --runs "$runs" "$build" "${programs[@]}"
done
