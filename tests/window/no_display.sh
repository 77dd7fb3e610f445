#!/bin/sh
# Runs the game with no display to reach: one line on standard error, exit code 1, nothing else.
game="$1"
err=$(mktemp)
out=$(mktemp)
trap 'rm -f "$err" "$out"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 "$game" >"$out" 2>"$err" </dev/null
code=$?
fail() { echo "$1"; echo "--- stderr:"; cat "$err"; echo "--- stdout:"; cat "$out"; exit 1; }
[ "$code" -eq 1 ] || fail "exit code $code, expected 1"
[ "$(wc -l <"$err")" -eq 1 ] || fail "expected exactly one line on standard error"
grep -q 'display' "$err" || fail "the message does not name the missing display"
[ ! -s "$out" ] || fail "unexpected standard output"
exit 0
