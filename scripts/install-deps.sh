#!/usr/bin/env bash
# Installs the Debian packages the toolkit needs to build, test and run: a
# terminal program for Go (one of those the IDE tries) and xdg-utils for the
# default user tools.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  universal-ctags tcc lua5.4
  libwxgtk3.2-dev libx11-dev xvfb
  openbox xdotool xclip x11-utils python3
  xterm xdg-utils
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
