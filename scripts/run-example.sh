#!/usr/bin/env bash
# Installs what is needed, builds the toolkit and runs the simulator on the
# bundled example image.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
exec "$root/build/Toolchain/Drovin" "$root/examples/hello/hello.bin" </dev/null
