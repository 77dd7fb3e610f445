#!/usr/bin/env bash
# A client that stops reading its stream while the room plays: once the stream waiting for it
# passes the server's backlog (a small one here, so that it fills in moments), the server refuses
# it with `refused slow` and closes it, and the room and its other clients go on: the owner stays,
# and its recording equals the room's when the server stops. A late joiner, whose history is
# three times the backlog and more, is not refused.
#
#   slow_client.sh SERVER HEADLESS WS_PROBE
set -uo pipefail
server=$(realpath "$1")
headless=$(realpath "$2")
probe=$(realpath "$3")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/server_session.sh"
cd "$(dirname "$headless")" || exit 1  # where the data files are
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# A client whose server goes away ends here (net.Restart has the ones that join again).
export BRIMVOLT_RECONNECT_SECONDS=0

ns_start_server "$server" --max-backlog 4096 || exit 1
work=$NS_WORK
addr=127.0.0.1:$NS_PORT

# The owner starts a match of itself and three bots and plays on, match after match: Enter, no
# cycle's key, waits in the buffer for the outcome screen.
{
    printf 'wait 300\ntype 5\nkey Enter\nwait 400\ntype 4\nkey Enter\n'
    for ((i = 0; i < 8; i++)); do printf 'wait 5000\nkey Enter\nwait 600\ntype 4\nkey Enter\n'; done
} >"$work/owner.keys"
"$headless" --join "$addr/slow" --name owner --seat 1 --bot 2:hard --bot 3:hard --bot 4:hard \
    --keys "$work/owner.keys" --record "$work/owner.rec" >/dev/null 2>"$work/owner.err" &
owner=$!
ns_track $owner
ns_wait_log "room slow: made by owner" || fail "the room was not made"

# The mole says hello and then reads nothing while its standard input stays open.
mkfifo "$work/mole.in"
"$probe" 127.0.0.1 "$NS_PORT" 2048 <"$work/mole.in" >"$work/mole.probe" 2>&1 &
mole=$!
ns_track $mole
exec 7>"$work/mole.in"
echo 'hello 1 !build slow mole watch -' >&7
ns_wait_log "room slow: mole (" || fail "the mole did not join"
ns_wait_log "closed mole (" 30 || fail "a client that reads nothing was not closed"
exec 7>&-  # now it reads what reached it: the refusal comes last
wait $mole
grep -q "^refused slow " "$work/mole.probe" ||
    fail "no 'refused slow' for the mole: $(tail -c 300 "$work/mole.probe")"
grep -q "room slow: mole (.*) left" "$work/server.log" || fail "the mole did not leave the room"

# A late joiner gets the room's history, however much longer than the backlog it is: the history
# goes at the pace the client reads it, apart from the live stream's backlog.
for ((i = 0; i < 450; i++)); do
    (($(stat -c %s "$work/owner.rec" 2>/dev/null || echo 0) > 12288)) && break
    sleep 0.1
done
(($(stat -c %s "$work/owner.rec") > 12288)) || fail "the room's history did not grow past 12 KiB"
"$headless" --join "$addr/slow" --name late --watch --record "$work/late.rec" >/dev/null \
    2>"$work/late.err" &
late=$!
ns_track $late
ns_wait_log "room slow: late (" || fail "the late joiner did not join"
sleep 1
kill -0 $late 2>/dev/null || fail "the late joiner did not stay: $(cat "$work/late.err")"
grep -q "closed late (" "$work/server.log" && fail "the late joiner was closed"

kill -0 $owner 2>/dev/null || fail "the owner did not stay: $(cat "$work/owner.err")"
ns_stop_server
wait $owner
code=$?
[[ $code == 11 ]] || fail "the owner ended with $code, expected 11 (the server went away)"
# The room stopped mid-session: its recording ends in `cut`; before it, it is the owner's.
[[ $(tail -n 1 "$(ns_room_file slow)") == cut ]] || fail "the stopped room's recording is not cut"
cmp -s <(head -n -1 "$(ns_room_file slow)") "$work/owner.rec" ||
    fail "the owner's recording differs from the room's"
wait $late
cmp -s <(head -n -1 "$(ns_room_file slow)") "$work/late.rec" ||
    fail "the late joiner's recording differs from the room's"

if ((failures)); then
    echo "--- server log"
    cat "$work/server.log"
fi
[[ $failures == 0 ]] && echo "all passed"
((failures == 0))
