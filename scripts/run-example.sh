#!/usr/bin/env bash
# Installs what is needed, builds the parts of the toolkit that the example
# needs (the driver, its libraries and run-time files, the resource tools and
# the simulator) in build/, builds examples/hello/hello.c with the driver and
# runs its flash image in the simulator. The example's files (hello.bin,
# hello.hex, hello.kobj, output.kdbg) stay in build/example-hello/, which each
# run replaces.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
"$root/scripts/install-deps.sh"

gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
cmake -S "$root" -B "$build" "${gen[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target Keelo Tolvane Gastrel Embrith tolvane_runtime mkmco mkexe Drovin

work="$build/example-hello"
rm -rf "$work"
mkdir -p "$work"
cp "$root/examples/hello/hello.c" "$work/"
cd "$work"
"$build/Toolchain/Keelo" -o hello.kobj hello.c
"$build/Toolchain/Drovin" hello.bin </dev/null
echo
echo "The example's flash image is in $work: hello.bin (raw) and hello.hex (Intel HEX)."
