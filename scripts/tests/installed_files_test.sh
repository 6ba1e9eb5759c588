#!/usr/bin/env bash
# The install copies the toolkit folder and nothing else: the files and links
# under a fresh prefix are exactly those of installed_files.txt (no format
# settings, build or test files).
#   installed_files_test.sh BUILD_DIR CMAKE
set -euo pipefail
build=$1
cmake=$2
expected="$(cd "$(dirname "$0")" && pwd)/installed_files.txt"
prefix="$TMPDIR/toolkit"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
actual="$TMPDIR/installed_files.txt"
(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$actual"
if ! diff -u "$expected" "$actual"; then
  echo "FAIL: the installed files differ from $expected (- expected, + installed)" >&2
  exit 1
fi
echo "installed files: ok"
