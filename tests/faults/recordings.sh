#!/usr/bin/env bash
# Recordings as both desktop hosts read them: one size limit (256 MB) on each, every "cannot read"
# saying why, the same refusal of moments no session reaches, a byte-order mark skipped, and a
# replay longer than the runner's time limit played to its end. The window is run without a
# display: it reads its recording before it opens, so "cannot open a window" means it took it.
# Usage: recordings.sh HEADLESS [GAME]   (run in the folder with the data files)
set -uo pipefail
headless="$1"
game="${2:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL $1"
    failures=$((failures + 1))
}

# A recording of 2.4 MB: a session's worth of keys at the menu.
{
    printf 'recording 1\nclock 10:00:00\n'
    awk 'BEGIN { for (i = 0; i < 80000; i++) printf "enter %d 0 keyboard 0635\n", i }'
} >"$work/big.rec"
truncate -s 300M "$work/huge.rec"
mkdir "$work/folder.rec"
printf '\xEF\xBB\xBFrecording 1\nenter 0 0 keyboard 1C0D\n' >"$work/bom.rec"
printf 'recording 1\nenter 0 18446744073709551615 keyboard 1C0D\n' >"$work/last-ms.rec"
printf 'recording 1\nenter 0 9300000000000 keyboard 1C0D\n' >"$work/far-ms.rec"
printf 'recording 1\nenter 9007199254740992 0 keyboard 1C0D\n' >"$work/far-call.rec"

# CASE|STATUS|MESSAGE: the status both give (the window's 1 is "no display": it read the file)
# and what standard error says.
while IFS='|' read -r name want_headless want_window message; do
    [[ -z "$name" ]] && continue
    file="$work/$name"
    "$headless" --keys "$file" --out "$work/out-$name" >/dev/null 2>"$work/headless.err"
    code=$?
    [[ $code == "$want_headless" ]] || fail "headless $name: status $code, want $want_headless"
    grep -qF -- "$message" "$work/headless.err" ||
        fail "headless $name: want '$message' in: $(head -c 300 "$work/headless.err")"
    [[ -n "$game" ]] || continue
    env -u DISPLAY -u WAYLAND_DISPLAY "$game" --replay "$file" >/dev/null 2>"$work/window.err"
    code=$?
    [[ $code == "$want_window" ]] || fail "window $name: status $code, want $want_window"
    [[ $want_window == 1 ]] && message="cannot open a window"
    grep -qF -- "$message" "$work/window.err" ||
        fail "window $name: want '$message' in: $(head -c 300 "$work/window.err")"
done <<TABLE
big.rec|3|1|no more keys
bom.rec|3|1|no more keys
missing.rec|2|2|cannot read $work/missing.rec: No such file or directory
huge.rec|2|2|cannot read $work/huge.rec: larger than 256 MB
folder.rec|2|2|cannot read $work/folder.rec: Is a directory
last-ms.rec|2|2|last-ms.rec:2: this entry's moment is past any session's
far-ms.rec|2|2|far-ms.rec:2: this entry's moment is past any session's
far-call.rec|2|2|far-call.rec:2: this entry's moment is past any session's
TABLE

# Eleven minutes at the key help's prompt, then on to the menu: recorded with a higher limit, the
# replay runs to the recording's end with no --max-ms, where the session ended (no more keys).
printf 'wait 660000\nkey Enter\n' >"$work/long.keys"
"$headless" --keys "$work/long.keys" --max-ms 700000 --record "$work/long.rec" \
    --final-shot "$work/long.png" >/dev/null 2>&1
code=$?
((code == 3)) || fail "the long session: status $code, want 3"
"$headless" --keys "$work/long.rec" --final-shot "$work/long-again.png" >/dev/null 2>"$work/long.err"
code=$?
((code == 3)) || fail "the long replay: status $code, want 3 as recorded: $(cat "$work/long.err")"
cmp -s "$work/long.png" "$work/long-again.png" || fail "the long replay ended elsewhere"
# The script itself stops at the default limit, and says so.
"$headless" --keys "$work/long.keys" >/dev/null 2>"$work/limit.err"
code=$?
((code == 4)) || fail "a script past the limit: status $code, want 4"
grep -q "stopped at the time limit, 600000 ms of program time (--max-ms)" "$work/limit.err" ||
    fail "a script past the limit: nothing said: $(cat "$work/limit.err")"

((failures == 0)) && echo "recordings: one limit, reasons given, moments bounded, long replays whole"
((failures == 0))
