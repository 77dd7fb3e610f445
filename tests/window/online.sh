#!/bin/bash
# The window in a room. --host starts a server, makes a room with a random code and shows in its
# title the room's link; a spectator joins by that link; the owner plays a whole session
# through X key events against a bot, and the window, the spectator and the room end alike (exit
# code, final picture, recording); the server outlives the window while another room on it plays. A window whose server goes
# away says so in the window and on standard error, keeps its recording and exits with 11 after
# a key, or, when the server comes back, joins its room again by itself; one that cannot reach a
# server, or start one, says so without opening a window. In a room the window shows the link over
# the picture and, with F1, the lobby, where the owner chats and frees a cycle; a refused window
# says why in a window.
#   online.sh GAME HEADLESS SERVER     (run in the folder with the data files)
set -u
game=$(realpath "$1") headless=$(realpath "$2") server=$(realpath "$3")
here=$(dirname "$0")
source "$here/x_session.sh"
source "$here/../deploy/free_port.sh"
xs_need_tools
xs_start_x || exit 1
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
pids=()
stop_all() {
    local pid
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    xs_stop_x
}
trap stop_all EXIT
# Waits up to SECONDS for FILES (a glob) to hold COUNT lines matching PATTERN.
await_lines() {
    local glob=$1 pattern=$2 count=$3 seconds=$4 i
    for ((i = 0; i < seconds * 10; i++)); do
        (($(cat $glob 2>/dev/null | grep -c -- "$pattern") >= count)) && return 0
        sleep 0.1
    done
    return 1
}

# Pixels of the boxes' own colour in the window's picture.
box_pixels() {
    xs_capture "$XS_WORK/box.png" "$1" || return 1
    "$XS_CONVERT" "$XS_WORK/box.png" -fill white -opaque '#303038' -fill black +opaque white \
        -format '%[fx:int(mean*w*h+0.5)]' info:
}

# --- --host: a session against a bot, watched; the room's link shows over the picture until the
# match begins.
port=$(free_port) || exit 1
state="$XS_WORK/state"
XDG_STATE_HOME="$state" xs_start_game "$game" --host --port "$port" --seat 1 --bot 2:hard \
    --name ana --record "$XS_WORK/ana.rec" --final-shot "$XS_WORK/ana.png"
if xs_wait_window; then
    title=$(xdotool getwindowname "$XS_WINDOW")
    code=${title##*/}
    [[ "$title" =~ ^"BrimVOLT - send http://"[^/]+:$port/[a-z0-9]{6}$ ]] || fail "--host's title is '$title'"
    # The room's link, as the title gives it, is what the others join with.
    # Someone plays in a second room of the same server all along.
    printf 'wait 25000\n' >"$XS_WORK/zoe.keys"
    "$headless" --join "127.0.0.1:$port/other" --name zoe --keys "$XS_WORK/zoe.keys" \
        >/dev/null 2>"$XS_WORK/zoe.log" &
    zoe=$!
    pids+=("$zoe")
    "$headless" --join "http://127.0.0.1:$port/$code" --watch --name dan --record "$XS_WORK/dan.rec" \
        --final-shot "$XS_WORK/dan.png" >"$XS_WORK/dan.log" 2>&1 &
    dan=$!
    pids+=("$dan")
    rooms="$state/brimvolt/rooms/$code-*.rec"
    await_lines "$rooms" '^recording' 1 10 || fail "the room's recording is not in the state folder"
    sleep 1
    xs_answer 5
    await_lines "$rooms" ' keyboard:1 ' 2 10 || fail "the delay did not reach the room"
    sleep 0.5
    at_menu=$(box_pixels 640x480)
    ((at_menu > 2000)) || fail "the room's link is not over the menu (${at_menu} pixels of its box)"
    xs_answer 2
    # Cycle 1 runs into the wall; the bot wins; the outcome waits for a key.
    await_lines "$rooms" ' keyboard:1 ' 4 10 || fail "the menu answer did not reach the room"
    sleep 1
    in_match=$(box_pixels 640x480)
    ((in_match == 0)) || fail "the room's link stays over the match (${in_match} pixels of its box)"
    sleep 7
    xs_key Return
    await_lines "$rooms" ' keyboard:1 ' 5 10 || fail "the outcome was not left"
    sleep 0.5
    xs_answer 5
    await_lines "$rooms" ' keyboard:1 ' 7 10 || fail "the farewell did not come"
    sleep 0.5
    xs_key Return
    xs_wait_exit 15 || fail "the window did not end with the room"
    [[ $XS_GAME_CODE == 0 ]] || fail "the window ended with ${XS_GAME_CODE:-nothing}, not 0"
    wait "$dan"
    dan_code=$?
    [[ $dan_code == 0 ]] || fail "the spectator ended with $dan_code: $(cat "$XS_WORK/dan.log")"
    room=$(echo $rooms)
    cmp -s "$room" "$XS_WORK/ana.rec" || fail "the window's recording is not the room's"
    cmp -s "$room" "$XS_WORK/dan.rec" || fail "the spectator's recording is not the room's"
    grep -q '^seat 2 bot hard$' "$room" || fail "the bot is not seated in the room"
    [[ $(xs_diff "$XS_WORK/ana.png" "$XS_WORK/dan.png") == 0 ]] ||
        fail "the window's final picture is not the spectator's"
    # The window has closed; the server it started still holds zoe's room, and ends with it
    # (tests/net/loopback.sh waits for that; here it is ended).
    sleep 0.5
    served=$(ss -Htlnp "sport = :$port")
    [[ -n $served ]] || fail "the server --host started ended with the window, and zoe's room with it"
    kill -0 "$zoe" 2>/dev/null || fail "zoe's game ended with the window: $(cat "$XS_WORK/zoe.log")"
    kill -TERM "$zoe" 2>/dev/null
    server_of_host=$(grep -o 'pid=[0-9]*' <<<"$served" | head -n1 | cut -d= -f2)
    [[ -n $server_of_host ]] && kill -TERM "$server_of_host" 2>/dev/null
else
    fail "--host: no window: $(cat "$XS_WORK/game.err")"
fi

# --- The lobby: the room's link over the picture until the first match; F1 opens the lobby, where
# the owner chats and frees a cycle by typing; the program's picture is never drawn on. A window
# the room refuses says why in a window, and ends with 10 after a key.
port=$(free_port) || exit 1
XDG_STATE_HOME="$state" xs_start_game "$game" --host --port "$port" --name ana \
    --final-shot "$XS_WORK/lobby-ana.png"
if xs_wait_window; then
    title=$(xdotool getwindowname "$XS_WINDOW")
    code=${title##*/}
    sleep 1
    banner=$(box_pixels 640x400)
    ((banner > 2000)) || fail "no link over the picture (${banner} pixels of its box)"
    printf 'wait 1000\nsay hi ana\n' >"$XS_WORK/ben.keys"
    "$headless" --join "http://127.0.0.1:$port/$code" --name ben --keys "$XS_WORK/ben.keys" \
        --max-ms 8000 --final-shot "$XS_WORK/lobby-ben.png" >/dev/null 2>"$XS_WORK/ben.log" &
    ben=$!
    pids+=("$ben")
    await_lines "$XS_WORK/game.err" "lobby: ben: hi ana" 1 10 || fail "the window did not hear ben"
    xs_key F1
    sleep 0.5
    lobby=$(box_pixels 640x400)
    ((lobby > banner * 3)) || fail "F1 did not open the lobby (${lobby} pixels of boxes)"
    xs_type "hello ben"
    xs_key Return
    await_lines "$XS_WORK/ben.log" "lobby: ana: hello ben" 1 10 || fail "ben did not hear ana's chat"
    xs_type "/free 2"
    xs_key Return
    await_lines "$XS_WORK/ben.log" "lobby: cycle 2: free" 1 10 || fail "ana's /free 2 did not free ben's cycle"
    xs_type "/bot 3 easy"
    xs_key Return
    await_lines "$XS_WORK/ben.log" "lobby: cycle 3: computer player (easy)" 1 10 ||
        fail "ana's /bot 3 easy did not seat a computer player"
    xs_key F1
    sleep 0.5
    [[ $(box_pixels 640x400) -lt $lobby ]] || fail "F1 did not close the lobby"
    # Typed in the lobby, the keys went to the room as chat, not to the program.
    grep -q ' keyboard:1 ' $state/brimvolt/rooms/$code-*.rec && fail "the lobby's keys reached the program"
    wait "$ben"
    kill -TERM "$XS_GAME_PID"
    xs_wait_exit 10
    # The window's last picture is the program's alone, with no box on it: ben's, a spectator's.
    [[ $(xs_diff "$XS_WORK/lobby-ana.png" "$XS_WORK/lobby-ben.png") == 0 ]] ||
        fail "the window's picture is not the room's"
    grep -q "differs" "$XS_WORK/game.err" && fail "the picture differed from the room's"
else
    fail "lobby: no window: $(cat "$XS_WORK/game.err")"
fi
"$headless" --join "127.0.0.1:$port/held" --seat 1 --name cy --keys /dev/null --max-ms 10000 \
    >/dev/null 2>"$XS_WORK/cy.log" &
cy=$!
pids+=("$cy")
await_lines "$XS_WORK/cy.log" "in room held" 1 10 || fail "cy did not hold cycle 1: $(cat "$XS_WORK/cy.log")"
xs_start_game "$game" --join "127.0.0.1:$port/held" --seat 1 --name di
if xs_wait_window; then
    [[ $(xdotool getwindowname "$XS_WINDOW") == "BrimVOLT - the room refused" ]] ||
        fail "the refused window's title is '$(xdotool getwindowname "$XS_WINDOW")'"
    refusal=$(box_pixels 640x480)
    ((refusal > 2000)) || fail "the refused window shows no reason (${refusal} pixels of its box)"
    xs_key Return
    xs_wait_exit 10 || fail "the refused window did not close on a key"
    [[ $XS_GAME_CODE == 10 ]] || fail "a refused window: exit ${XS_GAME_CODE:-nothing}, not 10"
    grep -q 'the server refused (seat): ' "$XS_WORK/game.err" || fail "the refusal was not said: $(cat "$XS_WORK/game.err")"
else
    fail "a refused window: no window: $(cat "$XS_WORK/game.err")"
fi
kill -TERM "$cy" 2>/dev/null

# --- The server goes away.
port=$(free_port) || exit 1
"$server" --listen "127.0.0.1:$port" --rooms-dir "$XS_WORK/rooms" >"$XS_WORK/server.log" 2>&1 &
server_pid=$!
pids+=("$server_pid")
for ((i = 0; i < 100; i++)); do [[ -n $(ss -Htln "sport = :$port") ]] && break; sleep 0.05; done
# (A window that would join again by itself closes and starts again; this one says why it stops.)
BRIMVOLT_RECONNECT_SECONDS=0 xs_start_game "$game" --join "127.0.0.1:$port/gone" --seat 1 \
    --record "$XS_WORK/gone.rec"
if xs_wait_window; then
    sleep 1
    kill -KILL "$server_pid"
    wait "$server_pid" 2>/dev/null
    for ((i = 0; i < 100; i++)); do
        [[ $(xdotool getwindowname "$XS_WINDOW") == *"the server went away" ]] && break
        sleep 0.05
    done
    [[ $(xdotool getwindowname "$XS_WINDOW") == *"the server went away" ]] ||
        fail "the title does not say the server went away"
    sleep 0.3
    kill -0 "$XS_GAME_PID" 2>/dev/null || fail "the window closed before its report was read"
    xs_capture "$XS_WORK/gone.png" 640x400
    # The report's line is on the help screen (8 pixels a row), below the prompt: light grey.
    lit=$("$XS_CONVERT" "$XS_WORK/gone.png" -crop 640x8+0+64 +repage -fill black +opaque '#AAAAAA' \
        -fill white -opaque '#AAAAAA' -format '%[fx:int(mean*w*h+0.5)]' info:)
    ((lit > 100)) || fail "no report in the window (${lit} lit pixels on its line)"
    xs_key Return
    xs_wait_exit 10 || fail "the window did not close after its report"
    [[ $XS_GAME_CODE == 11 ]] || fail "a server gone: exit ${XS_GAME_CODE:-nothing}, not 11"
    grep -q "the server went away" "$XS_WORK/game.err" || fail "nothing on standard error"
    head -2 "$XS_WORK/gone.rec" | grep -q '^recording 2$' || fail "the recording was not kept"
else
    fail "server gone: no window: $(cat "$XS_WORK/game.err")"
fi

# --- The server killed and started again: the window joins its room again by itself (it closes
# and opens again, the same process) and catches up; its recording is the room's.
port=$(free_port) || exit 1
start_back() {
    "$server" --listen "127.0.0.1:$port" --rooms-dir "$XS_WORK/rooms" >>"$XS_WORK/back.log" 2>&1 &
    server_pid=$!
    pids+=("$server_pid")
    for ((i = 0; i < 100; i++)); do [[ -n $(ss -Htln "sport = :$port") ]] && break; sleep 0.05; done
}
start_back
BRIMVOLT_RECONNECT_SECONDS=20 xs_start_game "$game" --join "127.0.0.1:$port/back" --seat 1 \
    --record "$XS_WORK/back.rec"
if xs_wait_window; then
    sleep 1
    kill -KILL "$server_pid"
    wait "$server_pid" 2>/dev/null
    sleep 1
    start_back
    await_lines "$XS_WORK/back.log" "room back: .* joined as seat:1" 2 20 ||
        fail "the window did not join again: $(cat "$XS_WORK/game.err")"
    grep -q "room back: resumed from" "$XS_WORK/back.log" || fail "the room was not resumed"
    [[ $(grep -c "room back: .* joined as seat:1" "$XS_WORK/back.log") == 2 ]] ||
        fail "the window did not come back to its seat"
    grep -q "the server went away: .*; joining again" "$XS_WORK/game.err" ||
        fail "the window did not say it joins again: $(cat "$XS_WORK/game.err")"
    xs_wait_window || fail "the window did not open again"
    sleep 1
    kill -TERM "$XS_GAME_PID"
    xs_wait_exit 10 || fail "the window that came back did not end on SIGTERM"
    cmp -s <(head -n -1 "$(ls "$XS_WORK/rooms/back"-*.rec)") "$XS_WORK/back.rec" ||
        fail "the window that came back does not have the room's recording"
else
    fail "server back: no window: $(cat "$XS_WORK/game.err")"
fi

# --- No server at all: no window, a sentence, 11.
port=$(free_port) || exit 1
"$game" --join "127.0.0.1:$port/none" >"$XS_WORK/none.out" 2>"$XS_WORK/none.err"
code=$?
[[ $code == 11 ]] || fail "no server: exit $code, not 11"
grep -q "^brimvolt: " "$XS_WORK/none.err" || fail "no server: nothing said: $(cat "$XS_WORK/none.err")"

# --- --host with no server to start: a sentence, 11.
mkdir -p "$XS_WORK/alone"
cp "$game" "$XS_WORK/alone/brimvolt"
port=$(free_port) || exit 1
PATH=/usr/bin:/bin "$XS_WORK/alone/brimvolt" --host --port "$port" >"$XS_WORK/alone.out" \
    2>"$XS_WORK/alone.err"
code=$?
[[ $code == 11 ]] || fail "--host without a server: exit $code, not 11"
grep -q "^brimvolt: cannot start a server" "$XS_WORK/alone.err" ||
    fail "--host without a server: $(cat "$XS_WORK/alone.err")"

[[ $failures == 0 ]] && echo "all passed"
((failures == 0))
