#!/bin/sh
# Runs one test command in a world of its own: a fresh, empty temporary folder
# (TMPDIR) and home folder (HOME), removed again when the command ends. The
# user's configuration, data and cache folders then default to places inside
# that home, so no test reads or leaves anything in shared folders.
#   private_test_world.sh program [arguments...]
world=$(mktemp -d "${TMPDIR:-/tmp}/pelmora-test-XXXXXX") || exit 125
trap 'rm -rf "$world"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir "$world/tmp" "$world/home" || exit 125
TMPDIR=$world/tmp
HOME=$world/home
export TMPDIR HOME
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
"$@"
