#!/usr/bin/env bash
# The headless runner writing to a full disk (a small tmpfs made here; root only, skipped
# otherwise): a recording stops at its first failed write, says so once and ends in its `cut`
# line with whole lines only, and its replay ends where the cut is; no picture is left empty or
# half written under its name, the tone log's failure is reported; the run ends with exit 5.
# The window too, when it is given and a virtual display can be had.
# Usage: full_disk.sh HEADLESS [GAME]   (run in the folder with the data files)
set -uo pipefail
headless="$1"
game="${2:-}"
if [[ $(id -u) -ne 0 ]]; then
    echo "not root: no tmpfs of our own to fill; skipped"
    exit 77
fi
work=$(mktemp -d)
disk="$work/disk"
mkdir "$disk"
cleanup() {
    declare -F xs_stop_x >/dev/null && xs_stop_x
    umount "$disk" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mount -t tmpfs -o size=4m,mode=0755 "brimvolt-full-$$" "$disk" || { echo "cannot mount a tmpfs; skipped"; exit 77; }
failures=0
fail() {
    echo "FAIL $1"
    failures=$((failures + 1))
}
# Fills the disk, leaving about $1 KB free.
fill() {
    rm -f "$disk/filler"
    local free_kb
    free_kb=$(df -k --output=avail "$disk" | tail -n1)
    ((free_kb > $1)) && head -c $(((free_kb - $1) * 1024)) /dev/zero >"$disk/filler" 2>/dev/null
}

# A four-player match with 3,200 keys: a recording of about 90 KB.
{
    printf 'type 0\nkey Enter\ntype 4\nkey Enter\n'
    for ((i = 0; i < 400; i++)); do printf 'wait 20\ntype eijf\nwait 20\ntype dksl\n'; done
} >"$work/match.keys"
"$headless" --keys "$work/match.keys" --record "$work/whole.rec" >/dev/null 2>&1
whole_code=$?

# The recording through a disk with 16 KB left.
fill 16
"$headless" --keys "$work/match.keys" --record "$disk/cut.rec" >/dev/null 2>"$work/cut.err"
code=$?
cp "$disk/cut.rec" "$work/cut.rec"
rm -f "$disk/filler"
((code == 5)) || fail "recording on a full disk: exit $code, want 5 (the program's was $whole_code)"
(($(grep -c "cannot write the recording" "$work/cut.err") == 1)) ||
    fail "recording on a full disk: not said once: $(cat "$work/cut.err")"
[[ $(tail -n1 "$work/cut.rec") == cut && $(tail -c1 "$work/cut.rec" | od -An -c | tr -d ' ') == '\n' ]] ||
    fail "the cut recording does not end in its cut line: '$(tail -c 40 "$work/cut.rec")'"
kept=$(($(stat -c %s "$work/cut.rec") - 4))
((kept > 1000 && kept < $(stat -c %s "$work/whole.rec"))) || fail "the cut recording kept $kept bytes"
cmp -s <(head -c "$kept" "$work/cut.rec") <(head -c "$kept" "$work/whole.rec") ||
    fail "the cut recording is not the start of the whole one"
"$headless" --keys "$work/cut.rec" --out "$work/replay" >/dev/null 2>"$work/replay.err"
code=$?
((code == 3)) || fail "replay of the cut recording: exit $code, want 3"
grep -q "cut.rec was cut short here" "$work/replay.err" ||
    fail "replay of the cut recording: no message: $(cat "$work/replay.err")"
# It stopped where the cut is: the recording made of the replay holds the same entries, and is
# cut there too.
"$headless" --keys "$work/cut.rec" --record "$work/again.rec" >/dev/null 2>&1
cmp -s <(grep '^enter ' "$work/cut.rec") <(grep '^enter ' "$work/again.rec") ||
    fail "the replay went on past the cut"
[[ $(tail -n1 "$work/again.rec") == cut ]] || fail "the recording of the cut replay is not cut"

# Shots, frames, the tone log and the final shot onto a full disk: every failure said, no empty
# or partial file left under its name.
printf 'type 0\nkey Enter\ntype 2\nkey Enter\nwait 300\nshot match\nwait 3000\n' >"$work/shots.keys"
fill 0
"$headless" --keys "$work/shots.keys" --out "$disk/out" --frames 100 --final-shot "$disk/final-shot.png" \
    >/dev/null 2>"$work/shots.err"
code=$?
((code == 5)) || fail "shots on a full disk: exit $code, want 5"
for what in "tones.log" "shot match" "shot final" "frame 0" "final-shot.png"; do
    grep -q "cannot write.*$what" "$work/shots.err" || fail "shots on a full disk: nothing said of $what"
done
left=$(find "$disk" -type f \( -name '*.png' -o -name '*.pix' -o -name '*.part' \) | wc -l)
((left == 0)) || fail "shots on a full disk: $left partial files: $(find "$disk" -type f | head -5)"
[[ ! -s "$disk/out/tones.log" ]] || fail "shots on a full disk: a part of the tone log"

# The same run with room: all is written, and the program's own status comes back.
rm -f "$disk/filler"
rm -rf "${disk:?}/out"
"$headless" --keys "$work/shots.keys" --out "$disk/out" --final-shot "$disk/final-shot.png" >/dev/null 2>&1
code=$?
((code == 3)) || fail "shots with room: exit $code, want 3"
[[ -s "$disk/out/match.png" && -s "$disk/final-shot.png" && -s "$disk/out/tones.log" ]] ||
    fail "shots with room: not written"

# The window replaying a session that ends by itself (exit 0), its tone log and final shot on the
# full disk: each failure said, exit 5; with room, exit 0 and a whole recording besides.
if [[ -n "$game" ]] && command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    # A two-player match at 1 ms a tick that ends in crashes (tones), then out through the menu.
    printf 'type 1\nkey Enter\ntype 2\nkey Enter\nwait 2500\nkey Enter\nwait 300\ntype 5\nkey Enter\nwait 300\nkey Enter\n' \
        >"$work/leave.keys"
    "$headless" --keys "$work/leave.keys" --record "$work/leave.rec" >/dev/null 2>&1
    source "$(dirname "$0")/../window/x_session.sh"
    for room in none some; do
        rm -f "$disk"/window.*
        record=()
        if [[ $room == none ]]; then fill 0; else rm -f "$disk/filler" && record=(--record "$disk/window.rec"); fi
        xs_start_x 800x600x24 || exit 1
        trap cleanup EXIT
        SDL_AUDIODRIVER=none xs_start_game "$game" --replay "$work/leave.rec" \
            --tones-log "$disk/window.tones" --final-shot "$disk/window.png" "${record[@]}"
        xs_wait_exit 20
        code=${XS_GAME_CODE:-killed}
        cp "$XS_WORK/game.err" "$work/window.err"
        xs_stop_x
        if [[ $room == none ]]; then
            [[ $code == 5 ]] || fail "the window on a full disk: exit $code, want 5"
            for what in "window.tones" "window.png"; do
                grep -q "cannot write.*$what" "$work/window.err" ||
                    fail "the window on a full disk: nothing said of $what: $(cat "$work/window.err")"
            done
            [[ ! -e "$disk/window.png" && ! -s "$disk/window.tones" ]] ||
                fail "the window on a full disk: a partial file"
        else
            [[ $code == 0 ]] || fail "the window with room: exit $code, want 0"
            [[ -s "$disk/window.png" && -s "$disk/window.rec" ]] || fail "the window with room: not written"
            [[ $(tail -n1 "$disk/window.rec") != cut ]] || fail "the window with room: the recording is marked as cut"
        fi
    done
fi

((failures == 0)) && echo "a full disk: the recording cut and marked, no partial file, exit 5"
((failures == 0))
