#!/usr/bin/env bash
# Floods of input at the delay prompt. A thousand keys at one moment: the keyboard buffer keeps
# the first fifteen, as a PC's does, and the rest are dropped. A delay line of ten thousand digits
# typed one by one: the line keeps 126 characters, and a number of 126 digits ends the program with
# runtime error 106, as any number out of range does.
# Usage: input_floods.sh HEADLESS   (run in the folder with the data files)
set -uo pipefail
headless="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL $1"
    failures=$((failures + 1))
}

digits=$(for ((i = 0; i < 100; i++)); do printf 0123456789; done)
printf 'type %s\nwait 10\nshot flood\n' "$digits" >"$work/thousand.keys"
timeout 20 "$headless" --keys "$work/thousand.keys" --out "$work/thousand" >/dev/null 2>&1
code=$?
((code == 3)) || fail "a thousand keys: status $code, want 3 (no more keys)"
grep -q 'JOGAR\.\.\.\.\.\.\.\.012345678901234 *$' "$work/thousand/flood.txt" ||
    fail "a thousand keys: the prompt does not show exactly the first fifteen"

# digits N: a script that types N ones, one at a time, then Enter.
digits() {
    for ((i = 0; i < $1; i++)); do printf 'type 1\nwait 1\n'; done
    printf 'key Enter\n'
}
for n in 10000 126; do
    digits "$n" >"$work/line-$n.keys"
    timeout 20 "$headless" --keys "$work/line-$n.keys" --out "$work/line-$n" >"$work/stdout-$n" 2>&1
    echo $? >"$work/status-$n"
done
code=$(cat "$work/status-10000")
((code == 106)) || fail "a delay line of 10000 digits: status $code, want 106"
grep -q "Runtime error 106 at 0000:0000." "$work/stdout-10000" ||
    fail "a delay line of 10000 digits: no runtime error report"
cmp -s "$work/line-10000/final.txt" "$work/line-126/final.txt" ||
    fail "a delay line of 10000 digits: the screen is not that of the first 126"

((failures == 0))
