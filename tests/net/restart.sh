#!/usr/bin/env bash
# Rooms survive a restart. A room whose process is killed mid-match starts again from its
# recording and its clients play on as if nothing happened; a room that keeps dying is given up.
# A server killed mid-match and started again resumes its rooms from their recordings; a client
# that lost its connection joins again by itself, and one that joins by hand, and both
# fast-forward to the match. Every client ends on the room's picture and
# recording, and every recording interrupted ends in `cut`, so that its replay stops there.
#
#   restart.sh SERVER HEADLESS
set -uo pipefail
server=$(realpath "$1")
headless=$(realpath "$2")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/server_session.sh"
source "$here/../deploy/free_port.sh"
cd "$(dirname "$headless")" || exit 1  # where the data files are
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Only the clients that say so join again by themselves.
export BRIMVOLT_RECONNECT_SECONDS=0

work=$(mktemp -d "${TMPDIR:-/tmp}/brim-restart.$$.XXXXXX")
NS_WORK=$work
trap ns_stop EXIT
port=$(free_port)
addr=127.0.0.1:$port

start_server() {  # LOG-NAME: the server on the one port and rooms folder, every time
    NS_WORK=$work
    "$server" --listen "$addr" --rooms-dir "$work/rooms" --empty-timeout 2 "${NS_THREADS[@]}" \
        </dev/null >/dev/null 2>"$work/$1.log" &
    NS_SERVER_PID=$!
    ns_track "$NS_SERVER_PID"
    local i
    for ((i = 0; i < 100; i++)); do
        grep -q "listening on" "$work/$1.log" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "the server did not start: $(cat "$work/$1.log")" >&2
    return 1
}
wait_log() {  # LOG-NAME TEXT [SECONDS]
    local i
    for ((i = 0; i < ${3:-10} * 20; i++)); do
        grep -qF -- "$2" "$work/$1.log" && return 0
        sleep 0.05
    done
    return 1
}
room_pid() {  # ROOM: the room's process, a child of the server
    local pid
    for pid in $(ps -o pid= --ppid "$NS_SERVER_PID"); do
        tr '\0' ' ' </proc/$pid/cmdline 2>/dev/null | grep -q -- "--room $1 " && echo "$pid"
    done
}
client() {  # NAME ARG...: a client in the background, its status in NAME.code
    local name=$1
    shift
    ( "$headless" --join "$addr/$ROOM" --name "$name" --record "$work/$name.rec" \
        --final-shot "$work/$name.png" "$@" >"$work/$name.out" 2>"$work/$name.err"
      echo $? >"$work/$name.code" ) &
    ns_track $!
}
wait_code() {  # NAME...
    local who i
    for who in "$@"; do
        for ((i = 0; i < 100; i++)); do [[ -e "$work/$who.code" ]] && break; sleep 0.1; done
    done
}
# The room's recording ends in `cut`, so that its replay stops there; before it, it is each
# client's (the clients keep no `cut`: the stream ended, their own runs did not), and replayed
# without it, it ends on each client's picture.
same_as_room() {  # ROOM CLIENT...
    local room=$1 file who
    file=$(ls "$work/rooms/$room"-*.rec | head -1)
    [[ $(tail -n 1 "$file") == cut ]] || fail "$1: the interrupted recording does not end in cut"
    head -n -1 "$file" >"$work/$room.uncut"
    "$headless" --keys "$file" >/dev/null 2>&1
    [[ $? == 3 ]] || fail "$room: the replay did not stop at the cut"
    # Without its cut it replays on to the picture the clients were left with (no key came after).
    "$headless" --keys "$work/$room.uncut" --final-shot "$work/$room.png" >/dev/null 2>&1
    shift
    for who in "$@"; do
        cmp -s "$work/$room.uncut" "$work/$who.rec" || fail "$who's recording differs from the room's"
        cmp -s "$work/$room.png" "$work/$who.png" || fail "$who's final picture differs from the room's"
    done
}

# The owner answers the prompts (delay 5, two players); cycle 1 runs into a wall, the bot wins.
printf 'wait 300\ntype 5\nkey Enter\nwait 400\ntype 2\nkey Enter\n' >"$work/owner.keys"

# --- The room's process killed mid-match: its clients stay and play on.
start_server first || exit 1
ROOM=kept
client alice --seat 1 --bot 2:easy --keys "$work/owner.keys"
wait_log first "room kept: made by alice" || fail "the room was not made"
client carol --watch
sleep 2
pid=$(room_pid kept)
[[ -n "$pid" ]] && kill -KILL "$pid"
wait_log first "room kept: its process was killed by signal 9; started again" ||
    fail "the killed room was not started again"
client dave --watch
sleep 8
# Stopped with clients in them, rooms go on when the server starts again.
ns_stop_server
[[ $NS_SERVER_CODE == 0 ]] || fail "the server ended with $NS_SERVER_CODE on SIGTERM"
grep -q "room kept: stopped; it goes on" "$work/first.log" || fail "the room was not kept on SIGTERM"
wait_code alice carol dave
for who in alice carol dave; do
    [[ $(cat "$work/$who.code") == 11 ]] || fail "$who ended with $(cat "$work/$who.code"): $(cat "$work/$who.err")"
done
same_as_room kept alice carol dave
[[ -e "$work/rooms/live/kept" ]] || fail "the stopped room is not noted as live"

# --- A room that keeps dying is given up: its recording damaged, each start fails at once.
start_server second || exit 1
wait_log second "room kept: resumed from" || fail "the stopped room was not resumed"
ROOM=doomed
client frank --seat 1
wait_log second "room doomed: frank (" || fail "the doomed room was not made"
echo "not a line of a recording" >>"$(ls "$work/rooms/doomed"-*.rec)"
kill -KILL "$(room_pid doomed)"
wait_log second "room doomed: its process ended with 2, 4 times in a minute; given up" ||
    fail "the room that kept dying was not given up"
wait_code frank
[[ $(cat "$work/frank.code") == 11 ]] || fail "frank ended with $(cat "$work/frank.code")"
[[ -e "$work/rooms/live/doomed" ]] && fail "the given-up room is still noted as live"
# The resumed room nobody came back to ends for good after the empty timeout, still cut.
wait_log second "room kept: nobody left; ending it" 10 || fail "the resumed empty room did not end"
wait_log second "room kept: closed" || fail "the resumed empty room did not close"
[[ -e "$work/rooms/live/kept" ]] && fail "the room ended for good is still noted as live"
[[ $(tail -n 1 "$(ls "$work/rooms/kept"-*.rec)") == cut ]] || fail "the room ended for good is not cut"

# --- The server killed mid-match: started again, it resumes the room; a spectator joins again by
# itself and one joins by hand, both fast-forward and play on. A room whose recording is too old
# is not resumed. (The owner, whose script would press its keys again, does not come back.)
ROOM=again
rm -f "$work"/*.code
client grace --seat 1 --bot 2:easy --keys "$work/owner.keys"
wait_log second "room again: made by grace" || fail "the room was not made"
BRIMVOLT_RECONNECT_SECONDS=6 client judy --watch
ROOM=stale
client heidi --seat 1
wait_log second "room stale: heidi (" || fail "the stale room was not made"
sleep 2
kill -KILL "$NS_SERVER_PID"
wait "$NS_SERVER_PID" 2>/dev/null
wait_code grace heidi
[[ $(cat "$work/grace.code") == 11 ]] || fail "grace ended with $(cat "$work/grace.code")"
for ((i = 0; i < 50; i++)); do [[ $(tail -n 1 "$(ls "$work/rooms/again"-*.rec)") == cut ]] && break; sleep 0.1; done
touch -d '2 hours ago' "$(ls "$work/rooms/stale"-*.rec)"
# Notes that name no room to go on: a recording ending whole, one outside the folder, no file.
printf 'recording 2\nclock 12:00:00\n' >"$work/rooms/done-20270101-000000.rec"
printf 'recording done-20270101-000000.rec\nowner zed\n' >"$work/rooms/live/done"
printf 'recording ../outside.rec\nowner zed\n' >"$work/rooms/live/outside"
printf 'recording gone-20270101-000000.rec\nowner zed\n' >"$work/rooms/live/gone"
# Another server's room, in a rooms folder they share, is left to it.
printf 'recording 2\nclock 12:00:00\ncut\n' >"$work/rooms/elsewhere-20270101-000000.rec"
printf 'recording elsewhere-20270101-000000.rec\nowner zed\nserver other.example:8787\n' \
    >"$work/rooms/live/elsewhere"
sleep 1  # judy tries meanwhile, and waits longer each time
start_server third || exit 1
wait_log third "room again: resumed from" || fail "the room was not resumed"
wait_log third "room stale: not resumed, its recording was last written more than 1800 s ago" ||
    fail "the stale room was resumed"
grep -q "room done: not resumed, its recording ends whole" "$work/third.log" ||
    fail "a room whose program had ended was resumed"
for note in outside gone; do
    grep -q "not resuming $work/rooms/live/$note: it names no room's recording" "$work/third.log" ||
        fail "the note $note was taken"
    [[ -e "$work/rooms/live/$note" ]] && fail "the note $note was kept"
done
grep -q "1 live room of other servers in $work/rooms/live: left to them" "$work/third.log" &&
    [[ -e "$work/rooms/live/elsewhere" ]] && ! grep -q "room elsewhere:" "$work/third.log" ||
    fail "another server's room was not left to it"
ROOM=again
client ivan --watch
client grace2 --watch
wait_log third "room again: judy (" || fail "judy did not join again by herself"
sleep 8
# Stopped again, the server tells its clients the room goes on; judy tries again for her 6 s.
ns_stop_server
wait_code ivan grace2 judy
grep -q "server went away: .*; joining again" "$work/judy.err" || fail "judy did not say she joins again"
grep -q "restart the server is stopping; the room goes on" "$work/ivan.err" ||
    fail "ivan was not told the room goes on: $(cat "$work/ivan.err")"
[[ $(cat "$work/judy.code") == 11 ]] || fail "judy ended with $(cat "$work/judy.code"): $(cat "$work/judy.err")"
same_as_room again ivan grace2 judy
# The part before the kill is the same as grace saw.
cmp -s "$work/grace.rec" <(head -c "$(stat -c %s "$work/grace.rec")" "$work/again.uncut") ||
    fail "the resumed room's recording does not begin with what its first client saw"

if ((failures)); then
    for log in first second third; do echo "--- $log log"; cat "$work/$log.log"; done
fi
[[ $failures == 0 ]] && echo "all passed"
((failures == 0))
