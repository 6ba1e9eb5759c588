#!/bin/sh
# Runs a command with DISPLAY set to a virtual X server of its own. The server
# picks a free display number itself (-displayfd), so that tests started at
# once never contend for one; it ends with the command.
#   virtual_display.sh program [arguments...]
dir=$(mktemp -d "${TMPDIR:-/tmp}/xserver-XXXXXX") || exit 125
mkfifo "$dir/display" || exit 125
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf "$dir"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
read -r number < "$dir/display"
if [ -z "$number" ]; then
  echo "the X server did not start:" >&2
  cat "$dir/log" >&2
  exit 125
fi
DISPLAY=:$number
export DISPLAY
"$@"
