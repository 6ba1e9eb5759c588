#!/usr/bin/env bash
# Simulator benchmark: runs the compute-bound programs of
# simulator/bench/programs (sieve, CRC, calls, bubble sort, long arithmetic)
# as a user does, a whole Drovin process on the flash image that Keelo built,
# beside the same algorithm in Lua 5.4, alternating the runs. Prints for each
# program the VM instructions it runs, the median times, their ratio and the
# VM instructions per second of the whole Drovin process (beside a floor of
# 300 million). The programs' outputs must agree with Lua's.
#
#   bash scripts/bench-simulator.sh [runs]      (default 5 runs of each)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
runs=${1:-5}
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DPELMORA_BENCHMARKS=ON -DPELMORA_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target Drovin Keelo mkexe mkmco drovin_bench -j "${BENCH_BUILD_JOBS:-4}" >/dev/null

programs="$root/simulator/bench/programs"
work=$(mktemp -d "${TMPDIR:-/tmp}/pelmora-simbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
: >"$work/keys"  # Drovin reads its keys from here: none, so no prompt waits

now() { date +%s%N; }

# Runs a command with the key file as input and its output into a file;
# prints the nanoseconds it took.
timed() {
  local out=$1
  shift
  local start
  start=$(now)
  "$@" <"$work/keys" >"$out" 2>&1
  echo $(($(now) - start))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The numbers a program printed: Drovin's run between its banners, without
# the library calls' trace.
program_numbers() {
  sed -n '/^-- running/,/^-- execution end/p' "$1" | sed 's/drovin::[A-Za-z0-9_]*//g; /^--/d' | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}

printf '%-9s %14s %10s %10s %7s %12s\n' program instructions "Drovin ms" "Lua ms" ratio "M instr/s"
status=0
for source in "$programs"/*.c; do
  name=$(basename "$source" .c)
  cp "$source" "$work/"
  (cd "$work" && "$build/Toolchain/Keelo" -o "$name.kobj" "$name.c" >/dev/null)
  count=$("$build/bench/drovin_bench" --count "$work/$name.bin")
  : >"$work/$name.drovin-times"
  : >"$work/$name.lua-times"
  for ((i = 0; i < runs; i++)); do
    timed "$work/$name.drovin-out" "$build/Toolchain/Drovin" "$work/$name.bin" >>"$work/$name.drovin-times"
    timed "$work/$name.lua-out" lua5.4 "$programs/$name.lua" >>"$work/$name.lua-times"
  done
  drovin_ns=$(median <"$work/$name.drovin-times")
  lua_ns=$(median <"$work/$name.lua-times")
  awk -v n="$name" -v c="$count" -v d="$drovin_ns" -v l="$lua_ns" \
    'BEGIN { printf "%-9s %14d %10.1f %10.1f %7.2f %12.0f\n", n, c, d / 1e6, l / 1e6, d / l, c / (d / 1e9) / 1e6 }'
  got=$(program_numbers "$work/$name.drovin-out")
  want=$(tr -s ' \n' ' ' <"$work/$name.lua-out" | sed 's/^ //; s/ $//')
  if [ "$got" != "$want" ]; then
    echo "  $name: Drovin printed '$got', Lua '$want'" >&2
    status=1
  fi
done
echo "ratio: Drovin time / Lua time, medians of $runs alternating runs of whole processes;"
echo "M instr/s: VM instructions per second of the whole Drovin process (floor: 300 million)"
exit $status
