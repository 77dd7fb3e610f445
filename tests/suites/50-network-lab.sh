#!/usr/bin/env bash
# The network lab: a room played between network namespaces on one bridge, the server in one and
# each client in its own, every client's link delayed by 40 ms ± 10 ms each way (80 ms ± 20 ms
# round trip) and losing 2 % of its TCP packets (tests/netlab/netlab.sh). Needs root and the
# lab's tools (scripts/debian-packages-test.txt); skipped (77) with a message otherwise.
# Everything it makes is removed when it ends, also when it fails or is interrupted.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="$here/build/bin"
# shellcheck source=../netlab/netlab.sh
source "$here/tests/netlab/netlab.sh"

fail() {
    echo "network lab: $*" >&2
    exit 1
}
trap lab_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

lab_init || exit $?
echo "making the lab: a server and five clients at 80 ms ± 20 ms round trip, 2 % loss"
lab_host server || fail "cannot make the server's host"
for client in a b c d e; do
    lab_host "$client" 40 10 20 || fail "cannot make client $client's host"
done

# The lab is what it says: each client reaches the server with the round trip it was given.
command -v ping >/dev/null || fail "no ping (iputils-ping)"
for client in a b c d; do
    lab_exec "$client" ping -n -c 12 -i 0.05 -W 2 "$(lab_addr server)" >"$LAB_DIR/ping-$client" ||
        fail "client $client does not reach the server: $(cat "$LAB_DIR/ping-$client")"
    median=$(sed -n 's/.*time=\([0-9.]*\) ms/\1/p' "$LAB_DIR/ping-$client" | sort -n | sed -n 6p)
    echo "client $client: round trip to the server, median ${median} ms"
    awk -v m="$median" 'BEGIN { exit !(m >= 55 && m <= 130) }' ||
        fail "client $client's round trip is ${median} ms, not about 80"
done

# --- One room, a whole session. Carol (headless, cycle 3) makes the room with a bot on cycle 4
# and, as its owner, answers the prompts by her script; Ana and Ben play cycles 1 and 2 in
# windows, each on a virtual display of its own, steering by X key events; Dan watches. Ben's
# window is killed during the first match and started again: he gets cycle 2 back.
for tool in brimvolt brimvolt-server brimvolt-headless; do
    [[ -x "$bin/$tool" ]] || { echo "skipped: $bin/$tool is not built"; exit 77; }
done
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "skipped: no $tool for the windows"; exit 77; }
done
cd "$bin" || exit 1 # where the data files are
work="$LAB_DIR/play"
mkdir -p "$work/rooms"
port=8787 # the server's namespace is its own: no one else listens there
server_at="$(lab_addr server):$port"
room="lab$$"

# Xvfb needs no network: it runs here, and the windows reach it through its socket file.
displays=()
start_display() {
    local file="$work/display-$1" tries
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$file" >"$work/xvfb-$1.log" 2>&1 &
    LAB_PIDS+=("$!")
    for ((tries = 0; tries < 100; tries++)); do
        [[ -s "$file" ]] && break
        sleep 0.05
    done
    [[ -s "$file" ]] || fail "Xvfb did not start: $(cat "$work/xvfb-$1.log")"
    displays+=(":$(head -n1 "$file")")
    # Num Lock on, so that the keypad gives cycle 2 its digits (-noreset keeps it on when the
    # display has no client for a moment).
    DISPLAY="${displays[-1]}" xdotool key Num_Lock
}
start_display ana
start_display ben
display_ana=${displays[0]}
display_ben=${displays[1]}

# A window of PLAYER in host HOST on DISPLAY for cycle SEAT; its pid in window_pid.
start_window() {
    local player="$1" host="$2" display="$3" seat="$4" tries id
    lab_spawn "$host" "$work/$player.log" env DISPLAY="$display" SDL_AUDIODRIVER=dummy \
        "$bin/brimvolt" --join "$server_at/$room" --seat "$seat" --name "$player" \
        --record "$work/$player.rec" --final-shot "$work/$player.png" "${@:5}"
    window_pid=$LAB_PID
    for ((tries = 0; tries < 200; tries++)); do
        id=$(DISPLAY="$display" xdotool search --onlyvisible --pid "$window_pid" --name '^BrimVOLT' \
            2>/dev/null | head -n1)
        [[ -n "$id" ]] && break
        kill -0 "$window_pid" 2>/dev/null || fail "$player's window ended: $(cat "$work/$player.log")"
        sleep 0.05
    done
    [[ -n "$id" ]] || fail "$player's window never showed"
    DISPLAY="$display" xdotool windowfocus --sync "$id" 2>/dev/null
}
# Keys by keysym, or keypad keys by key code (the keysyms would have xdotool toggle Num Lock).
press() { DISPLAY="$1" xdotool key --delay 40 -- "${@:2}"; }
readonly KP_4=83 KP_6=85 KP_8=80

# How many keys of ORIGIN the room's recording holds so far.
entries_of() { cat "$work"/rooms/"$room"-*.rec 2>/dev/null | grep -c " $1 " ; }
# Waits up to SECONDS until the room's recording holds COUNT keys of ORIGIN.
await_entries() {
    local origin="$1" count="$2" seconds="$3" tries
    for ((tries = 0; tries < seconds * 10; tries++)); do
        (($(entries_of "$origin") >= count)) && return 0
        sleep 0.1
    done
    fail "the room never got $count keys of $origin (it has $(entries_of "$origin"))"
}

echo "starting the server, then the room's owner, two windows and a spectator"
# The page (below) comes from the server itself, when the web build and Chromium are here.
site=()
page_tools="$here/tests/browser/node_modules/playwright-core"
if [[ -f "$here/build-web/site/index.html" && -d $page_tools ]] && command -v node >/dev/null &&
    { command -v chromium || command -v chromium-browser; } >/dev/null; then
    site=(--site "$here/build-web/site")
fi
lab_spawn server "$work/server.log" "$bin/brimvolt-server" --listen "$server_at" \
    --rooms-dir "$work/rooms" --empty-timeout 20 "${site[@]}"
server_pid=$LAB_PID
for ((tries = 0; tries < 100; tries++)); do
    lab_exec a bash -c "exec 3<>/dev/tcp/${server_at%:*}/$port" 2>/dev/null && break
    sleep 0.1
done
((tries < 100)) || fail "the server does not answer: $(cat "$work/server.log")"

# Carol's keys go to the room ahead of their times, stamped with them, and enter at exactly their
# clocks: she waits at the delay prompt (the clock runs while the program waits for a key) until
# everyone is in. A match here lasts a
# few seconds (the people's cycles run into the walls; Enter during a match is no one's key), so
# each outcome is left after 15 s.
cat >"$work/carol.keys" <<'KEYS'
wait 6000
type 10
key Enter
wait 1500
type 4
key Enter
wait 15000
key Enter
wait 1500
type 4
key Enter
wait 300
key Left
wait 15000
key Enter
wait 1500
type 5
key Enter
wait 1500
key Enter
KEYS
lab_spawn c "$work/carol.log" "$bin/brimvolt-headless" --join "$server_at/$room" --seat 3 \
    --bot 4:hard --name carol --keys "$work/carol.keys" --record "$work/carol.rec" \
    --final-shot "$work/carol.png"
carol_pid=$LAB_PID
# The room exists once its recording does.
for ((tries = 0; tries < 100; tries++)); do
    compgen -G "$work/rooms/$room-*.rec" >/dev/null && break
    sleep 0.1
done
start_window ana a "$display_ana" 1
ana_pid=$window_pid
start_window ben b "$display_ben" 2
ben_pid=$window_pid
lab_spawn d "$work/dan.log" "$bin/brimvolt-headless" --join "$server_at/$room" --watch \
    --name dan --record "$work/dan.rec" --final-shot "$work/dan.png"
dan_pid=$LAB_PID

echo "the first match: Ana and Ben steer, Ben drops out and comes back"
await_entries keyboard:3 5 30 # the delay and the menu answered
sleep 1
press "$display_ana" s
press "$display_ben" $KP_6
sleep 1
kill -TERM "$ben_pid"
lab_wait_gone "$ben_pid" 10 || fail "Ben's window did not close"
wait "$ben_pid" 2>/dev/null
sleep 1
# His seat comes back by the token his first window was given (a name alone takes no seat).
ben_token=$(sed -n 's/^brimvolt: --token \([0-9a-f]\{32\}\) takes this seat back$/\1/p' "$work/ben.log")
[[ -n $ben_token ]] || fail "Ben's window gave no token: $(cat "$work/ben.log")"
start_window ben b "$display_ben" 2 --token "$ben_token"
ben_pid=$window_pid
sleep 1
press "$display_ben" $KP_8

echo "the second match, then the farewell"
await_entries keyboard:3 8 60 # the outcome left and the menu answered again
sleep 1
press "$display_ana" f
press "$display_ben" $KP_4

# Everyone ends with the room's program: the farewell's exit code 0.
declare -A codes=()
for who in carol:$carol_pid dan:$dan_pid ana:$ana_pid ben:$ben_pid; do
    pid=${who#*:}
    lab_wait_gone "$pid" 90 || fail "${who%%:*} did not end with the room: $(tail -5 "$work/${who%%:*}.log")"
    wait "$pid"
    codes[${who%%:*}]=$?
done
rooms=("$work"/rooms/"$room"-*.rec)
[[ ${#rooms[@]} == 1 ]] || fail "not one recording of the room: ${rooms[*]}"
failures=0
for who in carol dan ana ben; do
    problem=""
    [[ ${codes[$who]} == 0 ]] || problem="exit code ${codes[$who]}, not 0"
    [[ -z "$problem" ]] && ! cmp -s "${rooms[0]}" "$work/$who.rec" && problem="its recording differs from the room's"
    [[ -z "$problem" ]] && ! cmp -s "$work/carol.png" "$work/$who.png" && problem="its final picture differs"
    if [[ -n "$problem" ]]; then
        echo "network lab: $who: $problem" >&2
        tail -5 "$work/$who.log" >&2
        failures=$((failures + 1))
    fi
done
grep -qi mismatch "$work"/*.log && { grep -i mismatch "$work"/*.log >&2; failures=$((failures + 1)); }
grep -q '^enter .* keyboard:1 ' "${rooms[0]}" && grep -q '^enter .* keyboard:2 ' "${rooms[0]}" ||
    { echo "network lab: the windows' keys are not in the room's recording" >&2; failures=$((failures + 1)); }
# Carol's keys are in the room's recording at their scripted clocks: each `wait` moves the
# script's time, each key of a `key` line and each letter of a `type` line is one key at it.
scripted=$(awk '$1 == "wait" { t += $2 } $1 == "key" { for (i = 2; i <= NF; i++) print t }
    $1 == "type" { for (i = 1; i <= length($2); i++) print t }' "$work/carol.keys")
entered=$(awk '$1 == "enter" && $4 == "keyboard:3" { print $3 }' "${rooms[0]}")
[[ "$scripted" == "$entered" ]] ||
    { echo "network lab: Carol's keys entered at $(echo $entered), not at $(echo $scripted)" >&2
      failures=$((failures + 1)); }
grep -q '^seat 4 bot hard$' "${rooms[0]}" ||
    { echo "network lab: the bot is not seated in the room" >&2; failures=$((failures + 1)); }
(($(grep -c 'ben .*joined as seat:2' "$work/server.log") == 2)) ||
    { echo "network lab: Ben did not join twice as cycle 2" >&2; failures=$((failures + 1)); }
((failures == 0)) || fail "$failures of the checks failed"
for origin in keyboard:1 keyboard:2 keyboard:3 bot:4; do
    echo "the room's recording: $(entries_of "$origin") keys of $origin"
done
echo "one room, a whole session at 80 ms and 2 % loss: every client ended with the room"

# --- A page in a room: Eve's page, in a browser of its own host, plays cycle 1 beside a bot on
# cycle 4, running ahead of the room; Carol's script makes the room and answers the prompts again.
if ((${#site[@]} == 0)); then
    echo "the page: skipped (no web build, Chromium or playwright-core here)"
    exit 0
fi
page_room="labpage$$"
lab_spawn c "$work/carol2.log" "$bin/brimvolt-headless" --join "$server_at/$page_room" --seat 3 \
    --bot 4:hard --name carol --keys "$work/carol.keys" --record "$work/carol2.rec"
carol_pid=$LAB_PID
for ((tries = 0; tries < 100; tries++)); do
    compgen -G "$work/rooms/$page_room-*.rec" >/dev/null && break
    sleep 0.1
done
echo "a page at 80 ms and 2 % loss: a session of two matches with a bot"
lab_spawn e "$work/eve.log" node "$here/tests/browser/lab_page.mjs" \
    "http://$server_at/$page_room?seat=1&name=eve" "$work/eve.rec"
eve_pid=$LAB_PID
for who in carol:$carol_pid eve:$eve_pid; do
    lab_wait_gone "${who#*:}" 180 || fail "${who%%:*} did not end with the page's room: $(tail -5 "$work/${who%%:*}2.log" "$work/eve.log" 2>/dev/null)"
    wait "${who#*:}" || fail "${who%%:*} ended with $?: $(tail -45 "$work/eve.log")
the server on eve: $(grep -e eve -e "$page_room" "$work/server.log" | tail -20)"
done
page_rec=("$work"/rooms/"$page_room"-*.rec)
cmp -s "${page_rec[0]}" "$work/eve.rec" || fail "the page's recording differs from the room's"
cmp -s "${page_rec[0]}" "$work/carol2.rec" || fail "Carol's recording differs from the page's room's"
grep -q '^enter .* keyboard:1 ' "${page_rec[0]}" || fail "the page's keys are not in the room's recording"
echo "the page: $(tail -1 "$work/eve.log")"
echo "a page, running ahead at 80 ms and 2 % loss, ended with the room's recording"
