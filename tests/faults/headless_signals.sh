#!/usr/bin/env bash
# SIGINT, SIGTERM and SIGHUP reach the headless runner in the middle of a long run (between its
# waits), while it writes the frames of a long wait, and while it reads its script from a pipe
# that stays open (a key read): it ends at once, by that signal, and what it has written is whole:
# the tone log ends with a complete line, the final shot is a complete PNG.
# Usage: headless_signals.sh HEADLESS   (run in the folder with the data files)
set -uo pipefail
headless="$1"
work=$(mktemp -d)
trap 'exec 3>&-; rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL $1"
    failures=$((failures + 1))
}
signal_number() { kill -l "$1"; }
# A job started with & from a script ignores SIGINT; a player's terminal does not.
terminal=(env --default-signal=INT,TERM,HUP)

# Thirty thousand two-player matches with no keys: several seconds of runner time.
{
    printf 'type 0\nkey Enter\n'
    for ((i = 0; i < 30000; i++)); do
        printf 'wait 1000\nkey Backspace\ntype 2\nkey Enter\nwait 1000\nkey Enter\n'
    done
} >"$work/long.keys"

for sig in INT TERM HUP; do
    out="$work/wait-$sig"
    "${terminal[@]}" "$headless" --keys "$work/long.keys" --out "$out" --max-ms 100000000 >/dev/null 2>&1 &
    pid=$!
    # Once the first match has sounded, the run is well under way.
    for ((i = 0; i < 200; i++)); do
        [[ -s "$out/tones.log" ]] && break
        sleep 0.05
    done
    kill -"$sig" "$pid"
    start=$SECONDS
    wait "$pid"
    code=$?
    ((SECONDS - start <= 5)) || fail "SIG$sig during a run: took $((SECONDS - start)) s to end"
    ((code == 128 + $(signal_number "$sig"))) || fail "SIG$sig during a run: status $code"
    [[ -s "$out/tones.log" ]] || fail "SIG$sig during a run: it had not started"
    [[ $(tail -c 1 "$out/tones.log" | od -An -c | tr -d ' ') == '\n' ]] ||
        fail "SIG$sig during a run: the tone log ends in the middle of a line"
    [[ $(tail -c 8 "$out/final.png" | head -c 4) == IEND ]] ||
        fail "SIG$sig during a run: the final shot is not a whole PNG"
done

# Ten minutes idle at the key help's prompt with a frame every millisecond: 600,000 frames to
# write before the next key.
printf 'wait 600000\nkey Enter\n' >"$work/idle.keys"
for sig in INT TERM HUP; do
    out="$work/frames-$sig"
    "${terminal[@]}" "$headless" --keys "$work/idle.keys" --out "$out" --frames 1 >/dev/null 2>&1 &
    pid=$!
    for ((i = 0; i < 200; i++)); do
        [[ -e "$out/frame-00000010.png" ]] && break
        sleep 0.05
    done
    kill -"$sig" "$pid"
    start=$SECONDS
    for ((i = 0; i < 40; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$pid" 2>/dev/null && { fail "SIG$sig writing frames: still running 2 s after"; kill -9 "$pid"; }
    wait "$pid"
    code=$?
    ((code == 128 + $(signal_number "$sig"))) || fail "SIG$sig writing frames: status $code"
    [[ $(tail -c 8 "$out/final.png" | head -c 4) == IEND ]] ||
        fail "SIG$sig writing frames: the final shot is not a whole PNG"
done

# The script from a pipe whose writer never closes it.
mkfifo "$work/pipe"
exec 3<>"$work/pipe"
for sig in INT TERM HUP; do
    "${terminal[@]}" "$headless" --keys - <"$work/pipe" >/dev/null 2>&1 &
    pid=$!
    sleep 0.3
    kill -"$sig" "$pid"
    wait "$pid"
    code=$?
    ((code == 128 + $(signal_number "$sig"))) || fail "SIG$sig reading the script: status $code"
done

((failures == 0))
