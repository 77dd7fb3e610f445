#!/usr/bin/env bash
# The headless runner and recordings: a recorded session replays to the same tones, exit code,
# final picture and frames, twice over byte for byte, and records itself again unchanged; a
# damaged recording is refused with its line number and exit 2 before anything runs.
set -uo pipefail
headless="$(realpath "$1")"
cd "$(dirname "$headless")" || exit 1  # where the data files are
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A four-player match at 2 ms a tick with keys for every cycle, a crash or two, Ctrl-Break at
# the end.
cat >"$work/session.txt" <<'KEYS'
type 2
key Enter
type 4
key Enter
wait 150
type eijf
key Up 8
wait 90
key Left
type sl4
wait 200
type qm0 dk
key Insert PageUp Right
wait 400
key CtrlBreak x
KEYS

"$headless" --keys "$work/session.txt" --clock 17:05:09.42 --out "$work/a" \
    --record "$work/a.rec" --final-shot "$work/a.png" >/dev/null 2>&1
code_a=$?
for run in b c; do
    "$headless" --keys "$work/a.rec" --out "$work/$run" --frames 25 --record "$work/$run.rec" \
        --final-shot "$work/$run.png" >"$work/$run.stdout" 2>&1
    echo $? >"$work/$run.code"
done
[[ $code_a == 255 ]] || fail "the scripted session ended with $code_a, expected 255 (Ctrl-Break)"
[[ $(grep -c '^enter ' "$work/a.rec") -ge 20 ]] || fail "the recording holds too few entries"
grep -q '^clock 17:05:09.42$' "$work/a.rec" || fail "the start time is not recorded"
for run in b c; do
    [[ $(cat "$work/$run.code") == "$code_a" ]] || fail "replay $run exit code $(cat "$work/$run.code")"
    cmp -s "$work/a/tones.log" "$work/$run/tones.log" || fail "replay $run tones differ"
    cmp -s "$work/a.png" "$work/$run.png" || fail "replay $run final picture differs"
    cmp -s "$work/a.rec" "$work/$run.rec" || fail "replay $run recorded itself differently"
done
frames_b=$(cd "$work/b" && ls frame-*.png 2>/dev/null | wc -l)
[[ $frames_b -ge 20 ]] || fail "only $frames_b frames"
[[ $(cd "$work/b" && ls frame-*.png | head -1) == frame-00000000.png ]] || fail "frames do not start at 0"
diff -r "$work/b" "$work/c" >/dev/null || fail "two replays of one file differ"

# Computer players: their keys are recorded with their seats, and a replay enters those keys
# without running the bots again (a second set of bot keys would show in the recording made of
# the replay).
"$headless" --keys "$work/session.txt" --bot 3:hard --bot 4 --out "$work/bots" \
    --record "$work/bots.rec" --final-shot "$work/bots.png" >/dev/null 2>&1
bots_code=$?
"$headless" --keys "$work/bots.rec" --bot 2 --out "$work/bots-again" --record "$work/bots-again.rec" \
    --final-shot "$work/bots-again.png" >/dev/null 2>&1
[[ $? == "$bots_code" ]] || fail "the bots' replay ended differently"
grep -q '^seat 3 bot hard$' "$work/bots.rec" && grep -q '^seat 4 bot normal$' "$work/bots.rec" ||
    fail "the seats are not recorded"
grep -q ' bot:3 ' "$work/bots.rec" && grep -q ' bot:4 ' "$work/bots.rec" || fail "no bot keys recorded"
cmp -s "$work/bots.rec" "$work/bots-again.rec" || fail "the bots' replay recorded itself differently"
cmp -s "$work/bots/tones.log" "$work/bots-again/tones.log" || fail "the bots' replay tones differ"
cmp -s "$work/bots.png" "$work/bots-again.png" || fail "the bots' replay final picture differs"

# The processor class: a recording names the class this machine's program found, and a replay
# shows the recorded class on the menu whatever machine it runs on; a version 1 file (no class)
# shows this machine's own.
printf 'type 2\nkey Enter\n' >"$work/menu.txt"
"$headless" --keys "$work/menu.txt" --record "$work/menu.rec" --final-shot "$work/menu.png" \
    >/dev/null 2>&1
probed=$(sed -n 's/^cpu \(-\?[0-9]\)$/\1/p' "$work/menu.rec")
[[ -n "$probed" ]] && grep -q '^recording 2$' "$work/menu.rec" || fail "no processor class recorded"
for class in -1 0 1 2 3 4; do
    sed "s/^cpu .*/cpu $class/" "$work/menu.rec" >"$work/cpu$class.rec"
    "$headless" --keys "$work/cpu$class.rec" --final-shot "$work/cpu$class.png" >/dev/null 2>&1
done
cmp -s "$work/menu.png" "$work/cpu$probed.png" || fail "the recorded class $probed is not shown"
for class in -1 0 1 2 3; do
    cmp -s "$work/cpu$class.png" "$work/cpu$((class + 1)).png" &&
        fail "classes $class and $((class + 1)) show the same menu"
done
sed -e '/^cpu /d' -e 's/^recording 2$/recording 1/' "$work/menu.rec" >"$work/v1.rec"
"$headless" --keys "$work/v1.rec" --final-shot "$work/v1.png" >/dev/null 2>&1
cmp -s "$work/menu.png" "$work/v1.png" || fail "a version 1 recording does not replay"

# Damaged recordings: each line of the table is the expected line number, then the file's text
# with \n for line ends. None may start the program.
header='# made by hand\nrecording 1\nclock 10:00:00\n'
entry='enter 0 0 keyboard 0635\n'
while IFS='|' read -r line text; do
    [[ -z "$line" ]] && continue
    printf "$text" >"$work/bad.rec"
    rm -rf "$work/bad" "$work/bad-again.rec"
    "$headless" --keys "$work/bad.rec" --out "$work/bad" --record "$work/bad-again.rec" \
        >"$work/bad.stdout" 2>"$work/bad.stderr"
    code=$?
    what="case '$text'"
    [[ $code == 2 ]] || fail "$what: exit $code, expected 2"
    grep -q "bad.rec:$line: " "$work/bad.stderr" || fail "$what: no line $line in: $(cat "$work/bad.stderr")"
    [[ ! -s "$work/bad.stdout" && ! -e "$work/bad/tones.log" && ! -e "$work/bad/final.png" &&
        ! -e "$work/bad-again.rec" ]] || fail "$what: something ran"
done <<TABLE
2|# a newer file\nrecording 3\n$entry
4|${header}cpu 4\n
3|recording 2\nclock 10:00:00\ncpu 5\n
3|recording 2\ncpu 4\ncpu 4\n
3|recording 2\n${entry}cpu 4\n
2|recording 2\ncpu -2\n
1|recording one\n
2|recording 1\nrecording 1\n
2|type 5\nrecording 1\n
1|enter 0 0 keyboard 0635\n
4|${header}clock 10:00:01\n
3|recording 1\nenter 0 0 keyboard 0635\nclock 10:00:00\n
3|recording 1\n$entry seat 2 bot 1\n
3|recording 1\nseat 2 bot 1\nseat 2 pad 0\n
2|recording 1\nseat 5 bot 1\n
2|recording 1\nseat 1 cat 1\n
2|recording 1\nseat 1 bot very/hard\n
2|recording 1\nclock 25:00:00\n
4|${header}enter 0 0 keyboard\n
4|${header}enter 0 x keyboard 0635\n
4|${header}enter -1 0 keyboard 0635\n
4|${header}enter 0 0 mouse 0635\n
4|${header}enter 0 0 bot:5 0635\n
4|${header}enter 0 0 keyboard 635\n
4|${header}enter 0 0 keyboard 06G5\n
5|${header}enter 3 100 keyboard 0635\nenter 2 100 keyboard 0635\n
5|${header}enter 3 100 keyboard 0635\nenter 4 99 keyboard 0635\n
5|${header}${entry}key Nope\n
7|${header}${entry}${entry}enter 1 1 keyboard 1C0D\nenter 1 1 keyboard 1C0
TABLE

# A recording that cannot be made stops the run before the program starts.
"$headless" --keys "$work/session.txt" --record "$work/no/such/folder/keys.rec" \
    --out "$work/unmade" >"$work/unmade.stdout" 2>"$work/unmade.stderr"
code=$?
[[ $code == 2 ]] || fail "an unwritable recording: exit $code, expected 2"
grep -q "cannot write the recording" "$work/unmade.stderr" || fail "an unwritable recording: no reason given"
[[ ! -s "$work/unmade.stdout" && ! -e "$work/unmade/final.png" ]] || fail "an unwritable recording: the program ran"

[[ $failures == 0 ]] && echo "all passed"
((failures == 0))
