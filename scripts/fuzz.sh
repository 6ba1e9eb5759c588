#!/usr/bin/env bash
# Builds the compiler's fuzz target (libFuzzer, AddressSanitizer and UBSan,
# clang) in build-fuzz/ and runs it. Not part of CI.
#
#   scripts/fuzz.sh [SECONDS]        fuzz for SECONDS (default 600)
#   scripts/fuzz.sh repro FILE...    run the given inputs once each and show
#                                    the compiler's diagnostics
#
# FUZZ_TARGET=tools picks the target of the Sonaveth stand-ins' readers
# (resbuilder/sonaveth/fuzz/tools_fuzzer.cpp) instead; its folders below are
# build-fuzz/fuzz-tools/ in place of build-fuzz/fuzz/.
#
# Settings from the environment: FUZZ_JOBS worker processes (default 2),
# FUZZ_TIMEOUT seconds one input may take (default 10), FUZZ_RSS_MB memory
# limit in MB (default 2048), FUZZ_MAX_LEN longest input in bytes (default
# 8192: keeps every token below the scanner's 32767-character limit, whose
# overrun ends the process on purpose).
#
# The fuzzer runs in fork mode and goes on after a finding: every crash,
# hang (timeout), memory blow-up (oom) and leak is saved, with its input, in
# build-fuzz/fuzz/findings/. A failed internal check of the compiler is a
# report, not a finding; the first input that fails each check is kept in
# build-fuzz/fuzz/checks/ to be looked at. The scanner's exit(1) on a broken
# byte order mark is by design: the target passes such inputs over (see
# compiler/fuzz/compile_fuzzer.cpp); any other exit is a finding. New inputs
# collect in build-fuzz/fuzz/corpus/, seeded from compiler/fuzz/corpus/,
# which is left untouched. The whole log is build-fuzz/fuzz/fuzz.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
case "${FUZZ_TARGET:-compile}" in
  compile)
    target=compile_fuzzer work="$build/fuzz" seeds="$root/compiler/fuzz/corpus"
    dict=(-dict="$root/compiler/fuzz/compile.dict") ;;
  tools)
    target=tools_fuzzer work="$build/fuzz-tools" seeds="$root/resbuilder/sonaveth/fuzz/corpus"
    dict=() ;;
  *) echo "FUZZ_TARGET is compile or tools" >&2; exit 2 ;;
esac
fuzzer="$build/fuzz/$target"

install_clang() {
  command -v clang++ >/dev/null 2>&1 && return
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends clang
}

build_fuzzer() {
  install_clang
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DPELMORA_FUZZ=ON \
    -DPELMORA_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target "$target" -j "${FUZZ_BUILD_JOBS:-4}"
}

common_options=(
  -timeout="${FUZZ_TIMEOUT:-10}"
  -rss_limit_mb="${FUZZ_RSS_MB:-2048}"
  -max_len="${FUZZ_MAX_LEN:-8192}"
  "${dict[@]}"
)

build_fuzzer

if [ "${1:-}" = "repro" ]; then
  shift
  [ $# -gt 0 ] || { echo "usage: $0 repro FILE..." >&2; exit 2; }
  mkdir -p "$work/findings"
  PELMORA_FUZZ_SHOW_DIAGNOSTICS=1 ASAN_OPTIONS=detect_leaks=1 exec "$fuzzer" \
    "${common_options[@]}" -artifact_prefix="$work/findings/" "$@"
fi

seconds="${1:-600}"
findings="$work/findings"
corpus="$work/corpus"
checks="$work/checks"
log="$work/fuzz.log"
mkdir -p "$findings" "$corpus" "$checks"

echo "fuzzing for $seconds s with ${FUZZ_JOBS:-2} workers; log: $log"
set +e
PELMORA_FUZZ_CHECKS_DIR="$checks" "$fuzzer" "${common_options[@]}" \
  -fork="${FUZZ_JOBS:-2}" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -close_fd_mask=3 -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$findings/" \
  "$corpus" "$seeds" >"$log" 2>&1
status=$?
set -e

# The last status line of fork mode: executions, coverage, corpus, findings.
grep -E '^#[0-9]+' "$log" | tail -n 1 || true
echo "corpus: $(ls "$corpus" | wc -l) inputs"
echo "internal checks reached: $(ls "$checks" | tr '\n' ' ')"
found=$(ls "$findings" | grep -E '^(crash|timeout|oom|leak|slow-unit)-' || true)
if [ -n "$found" ]; then
  echo "findings in $findings:"
  echo "$found"
  exit 1
fi
echo "no findings (fuzzer exit status $status)"
