#!/usr/bin/env bash
# Installs what is needed, builds the toolkit and runs every test: once with the
# normal build and once under AddressSanitizer and UBSan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

"$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure --timeout 300 -j "$(nproc)")

"$root/scripts/build.sh" "$root/build-asan" -DPELMORA_SANITIZE=ON -DPELMORA_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=Debug
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure --timeout 300 -j "$(nproc)")
