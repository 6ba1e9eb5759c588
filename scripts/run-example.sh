#!/usr/bin/env bash
# Installs what is needed, builds the toolkit, builds the example program
# examples/hello/hello.c with the toolchain driver in a temporary work folder
# and runs its flash image in the simulator.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"

work=$(mktemp -d "${TMPDIR:-/tmp}/pelmora-hello.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$root/examples/hello/hello.c" "$work/"
cd "$work"
"$root/build/Toolchain/Keelo" -o hello.kobj hello.c
"$root/build/Toolchain/Drovin" hello.bin </dev/null
