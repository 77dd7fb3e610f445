#!/usr/bin/env bash
# Round trip: the windowed game under a virtual display, driven by real X key events at random
# times for all four cycles, records its session; the headless runner, replaying the recording,
# must end with the same exit code, speaker changes and final picture as the window showed and
# played. Every session runs on its own display, all at once; each is a few seconds of play. The first session's recording is
# also replayed in the window, and a replay is stopped with Esc.
#
#   round_trip.sh GAME HEADLESS [SESSIONS]     (default 20 sessions; skips with 77 without X tools)
set -uo pipefail
game=$(realpath "$1")
headless=$(realpath "$2")
sessions=${3:-20}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../window/x_session.sh"
xs_need_tools
cd "$(dirname "$game")" || exit 1  # where the data files are
# In a sanitizer build the window's normal exit reports a leak from a library SDL loads and
# unloads again, which LeakSanitizer cannot name; that is not what this test looks at (the headless
# replays keep their leak checks), so the window runs without them.
[[ -n "${ASAN_OPTIONS:-}" ]] && game_env=(env "ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0") || game_env=()
results=$(mktemp -d)
trap '[[ -n "${BRIM_KEEP_RUNS:-}" ]] || rm -rf "$results"' EXIT

# Keys of the four cycles (X key names), and a few that steer nothing.
keys=(e d s f q a 8 5 4 6 0 period Up Down Left Right Insert Prior i k j l m comma x Home)

press() { xdotool key --delay 0 -- "$@" 2>/dev/null; }

# Random keys at random times for about `ms` milliseconds: single presses with pauses, and
# bursts of presses with no pause at all (the program is busy between two of its polls).
random_play() {
    local ms=$1 spent=0 n i burst pause
    while ((spent < ms)); do
        if ((RANDOM % 3 == 0)); then
            n=$((4 + RANDOM % 10))
            burst=()
            for ((i = 0; i < n; i++)); do burst+=("${keys[RANDOM % ${#keys[@]}]}"); done
            press "${burst[@]}"
        else
            press "${keys[RANDOM % ${#keys[@]}]}"
        fi
        pause=$((RANDOM % 180))
        sleep "0.$(printf %03d "$pause")"
        spent=$((spent + pause + 5))
    done
}

# The window, given the keyboard focus; a window that went away as it was found (the first one
# the video driver made) is looked for again.
wait_window() {
    xs_wait_window 2>/dev/null || { sleep 0.3; xs_wait_window; }
}

# Whether two pictures have the same pixels.
same_picture() {
    cmp -s "$1" "$2" && return 0
    [[ $("$XS_COMPARE" -metric AE "$1" "$2" null: 2>&1) == 0 ]]
}

# Waits up to `seconds` for the game to end, leaving it running otherwise.
ended_within() {
    local i
    for ((i = 0; i < $1 * 20; i++)); do
        kill -0 "$XS_GAME_PID" 2>/dev/null || return 0
        sleep 0.05
    done
    return 1
}

# Leaves through the outcome, the menu (5) and the farewell, trying again while keys are still
# being read, and keeps the window's exit code and standard error in OUT.
leave_and_keep() {
    local out=$1 tries
    for ((tries = 0; tries < 4; tries++)); do
        press BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace 5 Return
        sleep 0.3
        press x
        ended_within 1 && break
    done
    xs_wait_exit 1
    echo "${XS_GAME_CODE:-killed}" >"$out/window.code"
    cp "$XS_WORK/game.err" "$out/window.err"
    xs_stop_x
}

# One recorded session; leaves its files in $results/N.
session() {
    local n=$1 out="$results/$1" delay
    mkdir -p "$out"
    RANDOM=$((n * 7919))
    xs_start_x 800x600x24 || return 1
    xs_start_game "${game_env[@]}" "$game" --record "$out/keys.rec" --tones-log "$out/window.tones" \
        --final-shot "$out/window.png"
    wait_window || return 1
    # Two sessions run with no delay: the match never waits, the clock stands still while keys
    # keep coming. Every fifth session breaks off in the middle of its match with Ctrl-Break.
    local breaks=$((n % 5 == 1))
    if ((n == 2 || n == 3)); then delay=0; elif ((breaks)); then delay=3; else delay=$((1 + RANDOM % 3)); fi
    xs_type "$delay"
    xs_key Return
    sleep 0.2
    # The match starts with a burst already on its way.
    press 4 Return e i 8 Up
    if ((breaks)); then
        random_play $((500 + RANDOM % 700))
        # The next key the match reads ends the program with 255, the arena still on screen.
        press ctrl+Pause x
    fi
    random_play $((1500 + RANDOM % 1500))
    # At most 640 ticks after the last key every cycle has crashed; then the outcome waits for a
    # key and the menu takes 5 to leave, and the farewell waits for a key.
    sleep 2.2
    leave_and_keep "$out"
}

# The wipe session: a two-player match at 8 ms a tick in which both cycles run a spiral in their
# half of the arena, its arms 60 pixels apart, so that both are still running when the arena is
# wiped at tick 1,921. The turns are timed by the program clock, read off the recording as it is
# written: a key that steers nothing enters at the next poll and is on disk at once with its
# clock. The steering is the test's, not the game's: on a machine too loaded to keep it within
# 30 pixels, a cycle crashes early; that is reported, and the session's round trip still counts.
wipe_delay=8
# Ticks into the match at which each cycle turns, and the key.
wipe_turns=(428:s 428:6 678:5 698:d 1078:4 1098:f 1288:8 1308:e 1628:6 1648:s 1778:5 1798:d)

probe_clock() {
    local before i
    before=$(grep -c '^enter ' "$rec")
    probe_us=$(($(date +%s%N) / 1000))
    press x
    for ((i = 0; i < 400; i++)); do
        (($(grep -c '^enter ' "$rec") > before)) && break
        sleep 0.005
    done
    probe_ms=$(grep '^enter ' "$rec" | tail -n1 | cut -d' ' -f3)
}

# Presses `key` when the program clock reaches `target`.
turn_at() {
    local target=$1 key=$2 remaining wait_us last_us=0 last_ms=0 rate=1050
    while :; do
        probe_clock
        # Real microseconds per program millisecond, times 1000: a tick's drawing adds a little.
        if ((last_us && probe_ms > last_ms)); then
            rate=$(((probe_us - last_us) * 1000 / ((probe_ms - last_ms) * 1000) ))
            ((rate < 1000)) && rate=1000
        fi
        last_us=$probe_us last_ms=$probe_ms
        remaining=$((target - probe_ms))
        if ((remaining > 300)); then
            sleep "$(((remaining - 150) / 1000)).$(printf %03d $(((remaining - 150) % 1000)))"
            continue
        fi
        wait_us=$((probe_us + remaining * rate - $(date +%s%N) / 1000))
        ((wait_us > 0)) && sleep "$((wait_us / 1000000)).$(printf %06d $((wait_us % 1000000)))"
        press "$key"
        return
    done
}

wipe_session() {
    local out="$results/wipe" start turn
    mkdir -p "$out"
    rec="$out/keys.rec"
    xs_start_x 800x600x24 || return 1
    xs_start_game "${game_env[@]}" "$game" --record "$rec" --tones-log "$out/window.tones" \
        --final-shot "$out/window.png"
    wait_window || return 1
    xs_type "$wipe_delay"
    xs_key Return
    sleep 0.2
    press 2 Return
    sleep 0.1
    start=$(grep '^enter ' "$rec" | sed -n 4p | cut -d' ' -f3)  # the menu's Enter
    echo "$start" >"$out/match-start"
    for turn in "${wipe_turns[@]}"; do
        turn_at $((start + ${turn%%:*} * wipe_delay)) "${turn#*:}"
    done
    # Past the wipe the cycles run straight into something; the outcome, the menu and the
    # farewell follow.
    sleep 3
    leave_and_keep "$out"
}

# A session cut short by SIGKILL in the middle of a match keeps every key that entered before
# it: each is on disk at once, and the file ends in its `cut` line. The replay stops where the
# cut is, saying so, with exit 3.
cut_session() {
    local out="$results/cut"
    mkdir -p "$out"
    xs_start_x 800x600x24 || return 1
    xs_start_game "${game_env[@]}" "$game" --record "$out/keys.rec"
    wait_window || return 1
    xs_type 5
    xs_key Return
    sleep 0.2
    press 4 Return e i 8 Up
    sleep 0.3
    kill -9 "$XS_GAME_PID"
    wait "$XS_GAME_PID" 2>/dev/null
    XS_GAME_PID=
    xs_stop_x
}

start=$(date +%s%N)
for ((n = 1; n <= sessions; n++)); do (session "$n") >"$results/$n.log" 2>&1 & done
(wipe_session) >"$results/wipe.log" 2>&1 &
(cut_session) >"$results/cut.log" 2>&1 &
wait
played=$((($(date +%s%N) - start) / 1000000))

failures=0
total_keys=0
for n in $(seq 1 "$sessions") wipe; do
    out="$results/$n"
    code=$(cat "$out/window.code" 2>/dev/null)
    if [[ ! -s "$out/keys.rec" || ! "$code" =~ ^[0-9]+$ ]]; then
        echo "session $n: the window did not end through the program (${code:-no code})"
        cat "$results/$n.log"
        failures=$((failures + 1))
        continue
    fi
    "$headless" --keys "$out/keys.rec" --out "$out/replay" --final-shot "$out/replay.png" \
        >/dev/null 2>"$out/replay.err"
    replay_code=$?
    entries=$(grep -c '^enter ' "$out/keys.rec")
    total_keys=$((total_keys + entries))
    problems=()
    [[ $replay_code == "$code" ]] || problems+=("exit code $replay_code, the window's $code")
    cmp -s "$out/window.tones" "$out/replay/tones.log" || problems+=("speaker changes differ")
    same_picture "$out/window.png" "$out/replay.png" || problems+=("final pictures differ")
    if ((${#problems[@]})); then
        echo "session $n ($entries entries): ${problems[*]}"
        sed 's/^/    window: /' "$out/window.err"
        failures=$((failures + 1))
        cp -r "$out" "${BRIM_KEEP_FAILED:-/tmp}/round-trip-failed-$n" 2>/dev/null
    else
        echo "session $n: $entries entries, exit $code, $(wc -l <"$out/window.tones") speaker changes: same"
    fi
done

cut_entries=$(grep -c '^enter ' "$results/cut/keys.rec" 2>/dev/null)
"$headless" --keys "$results/cut/keys.rec" --out "$results/cut/replay" >/dev/null 2>"$results/cut/replay.err"
cut_code=$?
if [[ ${cut_entries:-0} == 8 && $(grep '^enter ' "$results/cut/keys.rec" | tail -n1) == *" keyboard 4800" &&
    $(tail -n1 "$results/cut/keys.rec") == cut && $cut_code == 3 ]] &&
    grep -q "was cut short here" "$results/cut/replay.err"; then
    echo "cut session: all $cut_entries entries kept after SIGKILL; replayed to its end"
else
    echo "cut session: ${cut_entries:-no} entries kept, last '$(tail -n1 "$results/cut/keys.rec")', replay exit $cut_code"
    cat "$results/cut.log"
    failures=$((failures + 1))
fi

# Both cycles of the wipe session were still running when the arena was wiped: no crash tone
# before tick 1,921.
if [[ -s "$results/wipe/window.tones" ]]; then
    first_crash=$(head -n1 "$results/wipe/window.tones" | cut -d' ' -f1)
    wipe_at=$(($(cat "$results/wipe/match-start") + 1921 * wipe_delay))
    if ((first_crash > wipe_at)); then
        echo "wipe session: first crash at $first_crash ms, after the wipe at $wipe_at ms"
    else
        echo "wipe session: a cycle crashed at $first_crash ms, before the wipe at $wipe_at ms" \
            "(the test's steering fell behind; no wipe this time)"
    fi
fi

# The window replays the first session in real time with the same result; Esc stops a replay
# with exit code 0.
window_replay() {
    local out="$results/1"
    xs_start_x 800x600x24 || return 1
    xs_start_game "${game_env[@]}" "$game" --replay "$out/keys.rec" --tones-log "$out/again.tones" \
        --final-shot "$out/again.png"
    wait_window || return 1
    press e 8 Up i  # ignored
    xs_wait_exit 20 || return 1
    [[ $XS_GAME_CODE == "$(cat "$out/window.code")" ]] || { echo "replay exit $XS_GAME_CODE"; return 1; }
    cmp -s "$out/window.tones" "$out/again.tones" || { echo "replay tones differ"; return 1; }
    same_picture "$out/window.png" "$out/again.png" || { echo "replay picture differs"; return 1; }
    xs_start_game "${game_env[@]}" "$game" --replay "$results/2/keys.rec"
    wait_window || return 1
    sleep 0.5
    press Escape
    xs_wait_exit 5 || return 1
    [[ $XS_GAME_CODE == 0 ]] || { echo "Esc ended the replay with $XS_GAME_CODE"; return 1; }
}
if [[ -s "$results/1/keys.rec" && -s "$results/2/keys.rec" ]]; then
    if (window_replay); then echo "window replay: same; Esc: exit 0"; else failures=$((failures + 1)); fi
fi

# The window refuses a damaged recording, and a key script, by line before it opens.
printf 'recording 1\nenter 0 0 keyboard 0635\nenter 0 0 keyboard 1C0\n' >"$results/bad.rec"
printf 'recording 1\ntype 10\n' >"$results/script.rec"
for bad in bad.rec:3 script.rec:2; do
    DISPLAY= "$game" --replay "$results/${bad%%:*}" >/dev/null 2>"$results/bad.err"
    code=$?
    if [[ $code != 2 ]] || ! grep -q "${bad%%:*}:${bad#*:}: " "$results/bad.err"; then
        echo "the window's refusal of ${bad%%:*}: exit $code, $(cat "$results/bad.err")"
        failures=$((failures + 1))
    fi
done

echo "$sessions sessions and the wipe session, $total_keys entries, played in $played ms; $failures failed"
((failures == 0))
