#!/usr/bin/env bash
# scripts/run-example.sh in a copy of the project with a recording cmake and
# stand-in programs: it builds only the targets the example needs, and it
# keeps the example's flash image where it says.
set -euo pipefail
source_root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/run-example-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" TMPDIR="$tmp"
mkdir -p "$HOME"

root="$tmp/project"
mkdir -p "$root/scripts" "$root/examples/hello" "$tmp/bin"
cp "$source_root/scripts/run-example.sh" "$source_root/scripts/build.sh" "$root/scripts/"
cp "$source_root/examples/hello/hello.c" "$root/examples/hello/"
printf '#!/bin/sh\nexit 0\n' > "$root/scripts/install-deps.sh"
chmod +x "$root/scripts/install-deps.sh"
# The build makes a driver that writes the image files named after -o, and
# a simulator that says which image it ran.
cat > "$tmp/bin/cmake" <<'STUB'
#!/usr/bin/env bash
echo "$*" >> "$CMAKE_LOG"
if [ "$1" = "--build" ]; then
  mkdir -p "$2/Toolchain"
  printf '#!/bin/sh\nbase=${2%%.kobj}\necho bin > "$base.bin"\necho hex > "$base.hex"\n' > "$2/Toolchain/Keelo"
  printf '#!/bin/sh\necho "ran $1"\n' > "$2/Toolchain/Drovin"
  chmod +x "$2/Toolchain/Keelo" "$2/Toolchain/Drovin"
fi
STUB
chmod +x "$tmp/bin/cmake"
export CMAKE_LOG="$tmp/cmake.log"

fail() { echo "FAIL: $*" >&2; exit 1; }

out=$(PATH="$tmp/bin:$PATH" bash "$root/scripts/run-example.sh")

build_line=$(grep -e '^--build' "$CMAKE_LOG") || fail "no build step: $(cat "$CMAKE_LOG")"
[ "$(echo "$build_line" | wc -l)" -eq 1 ] || fail "more than one build step: $build_line"
targets=$(echo "$build_line" | sed -n 's/.*--target //p' | tr ' ' '\n' | sort | tr '\n' ' ')
[ "$targets" = "Drovin Embrith Gastrel Keelo Tolvane mkexe mkmco tolvane_runtime " ] ||
  fail "built targets: '$targets'"

work="$root/build/example-hello"
[ -f "$work/hello.bin" ] && [ -f "$work/hello.hex" ] || fail "no image kept in $work"
echo "$out" | grep -q "^ran hello.bin$" || fail "simulator not run: $out"
echo "$out" | grep -qF "$work" || fail "the folder is not named: $out"
echo "run-example: ok"
