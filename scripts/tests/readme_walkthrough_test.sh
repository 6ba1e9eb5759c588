#!/usr/bin/env bash
# The README's walk-through as a reader follows it: its commands, taken from
# the section "## A walk-through" of README.md (the lines indented by four
# spaces, in order, run in one shell), on the toolkit installed into the
# prefix that the README's install command names (inside this test's own
# HOME), from a copy of the project's examples. Each command must succeed;
# its trailing comment may say more:
#   # prints: TEXT           it succeeds and its output holds TEXT
#   # fails, printing: TEXT  it fails (exit status 1 to 125: no crash, no missing
#                            program) and its output holds TEXT
#   # needs WHAT             not run (a module on a serial port, a display);
#                            its program must exist
#   readme_walkthrough_test.sh SOURCE_ROOT BUILD_DIR CMAKE
set -euo pipefail
source_root=$1
build=$2
cmake=$3
readme="$source_root/README.md"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The indented lines of the walk-through section, without their indent.
walkthrough_commands() {
  awk '/^## / { inside = ($0 == "## A walk-through") } inside && /^    [^ ]/ { print substr($0, 5) }' "$readme"
}

# The word with a leading ~ made the home folder.
expand_home() {
  case $1 in
    "~"*) echo "$HOME${1#\~}" ;;
    *) echo "$1" ;;
  esac
}

prefix=$(sed -n 's/^    cmake --install build --prefix //p' "$readme")
[ -n "$prefix" ] || fail "README.md has no 'cmake --install build --prefix DIR' command"
prefix=$(expand_home "$prefix")
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

clone="$TMPDIR/clone"
mkdir -p "$clone"
cp -R "$source_root/examples" "$clone/"
cd "$clone"

mapfile -t commands < <(walkthrough_commands)
[ ${#commands[@]} -gt 0 ] || fail "README.md has no walk-through commands"

output="$TMPDIR/command.out"
for line in "${commands[@]}"; do
  cmd=$line
  expect=succeeds
  text=
  case $line in
    *" # prints: "*) cmd=${line%% # prints: *} text=${line#* # prints: } ;;
    *" # fails, printing: "*) cmd=${line%% # fails, printing: *} text=${line#* # fails, printing: } expect=fails ;;
    *" # needs "*) cmd=${line%% # needs *} expect=skipped ;;
  esac
  echo "\$ $line"
  if [ $expect = skipped ]; then
    read -r program _ <<<"$cmd"
    command -v "$(expand_home "$program")" >/dev/null || fail "no program $program for: $cmd"
    continue
  fi
  status=0
  eval "$cmd" >"$output" 2>&1 </dev/null || status=$?
  cat "$output"
  if [ $expect = fails ]; then
    [ $status -ge 1 ] && [ $status -le 125 ] || fail "exit status $status, not a failure, of: $cmd"
  else
    [ $status -eq 0 ] || fail "exit status $status of: $cmd"
  fi
  if [ -n "$text" ] && ! grep -qF -- "$text" "$output"; then
    fail "no '$text' in the output of: $cmd"
  fi
done
echo "walk-through: ${#commands[@]} commands ok"
