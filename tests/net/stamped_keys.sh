#!/usr/bin/env bash
# Keys stamped with the moment they are meant for. A scripted player in a room (the owner on
# cycle 1 of a two-player match, cycle 2 left to run on) puts its keys into the room's recording
# at exactly the moments the same script gives offline, in blocks for a key and in the match. A
# bare client's stamps: one far ahead of the room's clock is refused with a log line, one for a
# moment the room has passed enters at its next call (never before the stream's last `at`), and
# ones for a clock ahead enter at exactly that clock.
#
#   stamped_keys.sh SERVER HEADLESS WS_PROBE
set -uo pipefail
server=$(realpath "$1")
headless=$(realpath "$2")
probe=$(realpath "$3")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/server_session.sh"
cd "$(dirname "$headless")" || exit 1  # where the data files are
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
export BRIMVOLT_RECONNECT_SECONDS=0

ns_start_server "$server" --empty-timeout 1 || exit 1
work=$NS_WORK
addr=127.0.0.1:$NS_PORT

# The delay and the menu (blocks for a key: offline the clock jumps to each key), three turns of
# cycle 1 in the match, the outcome, quitting and the farewell.
cat >"$work/owner.keys" <<'KEYS'
wait 2500
type 5
key Enter
wait 700
type 2
key Enter
wait 300
key s
wait 400
key f
wait 300
key e
wait 3000
key Enter
wait 500
type 5
key Enter
wait 500
key Enter
KEYS
"$headless" --join "$addr/scripted" --seat 1 --name amy --keys "$work/owner.keys" \
    --record "$work/online.rec" >"$work/online.out" 2>"$work/online.err"
code=$?
[[ $code == 0 ]] || fail "the scripted client: exit $code: $(tail -3 "$work/online.err")"
room=$(ns_room_file scripted)
[[ -n "$room" ]] || fail "the room kept no recording"
cmp -s "$room" "$work/online.rec" || fail "the client's recording is not the room's"
# Offline, at the room's time of day: the same session.
clock=$(sed -n 's/^clock //p' "$room")
"$headless" --keys "$work/owner.keys" --clock "$clock" --out "$work" \
    --record "$work/offline.rec" >/dev/null 2>&1
code=$?
[[ $code == 0 ]] || fail "the script offline: exit $code"
moments() { awk '$1 == "enter" { print $2, $3, $5 }' "$1"; }
[[ $(moments "$work/offline.rec" | wc -l) == 11 ]] || fail "offline: $(moments "$work/offline.rec")"
if [[ "$(moments "$room")" != "$(moments "$work/offline.rec")" ]]; then
    fail "the room's entries are not at the script's moments"
    diff <(moments "$work/offline.rec") <(moments "$room") | head -20
fi

# A bare owner at the first prompt (a block for a key, its clock running with real time). '5'
# stamped far ahead is refused; '5' by clock and Backspace by call, both for moments passed,
# enter at once; '5' and Enter stamped for 1800 and 1900 enter there.
printf '%s\n' 'hello 1 !build stamps bea seat:1 -' '!sleep 600' 'key 0635 - 100000' \
    'key 0635 - 1' 'key 0E08 0 1' 'key 0635 - 1800' 'key 1C0D - 1900' '!drain 2000' |
    "$probe" 127.0.0.1 "$NS_PORT" >"$work/stamps.probe" 2>&1
ns_wait_log "dropped: stamped too far ahead" 5 ||
    fail "the key far ahead was not refused: $(grep -i key "$work/server.log" | head -3)"
entries=$(awk '$1 == "enter" { print $2, $3, $5 }' "$work/stamps.probe")
[[ $(wc -l <<<"$entries") == 4 ]] || fail "the bare client's keys entered as: $entries"
read -r call1 ms1 key1 <<<"$(sed -n 1p <<<"$entries")"
read -r call2 ms2 key2 <<<"$(sed -n 2p <<<"$entries")"
# Both enter at once (the second may come a call later, with the program past the first).
[[ $key1 == 0635 && $key2 == 0E08 && $call1 == 0 && $call2 -le 1 ]] ||
    fail "the keys for moments passed: $entries"
((ms1 > 100 && ms1 < 1800 && ms2 >= ms1 && ms2 < 1800)) ||
    fail "the keys for moments passed came at $ms1, $ms2"
# No key enters at or before an `at` the stream had sent for its call.
early=$(awk '$1 == "at" { at[$2] = $3 } $1 == "enter" && ($2 in at) && $3 <= at[$2]' \
    "$work/stamps.probe")
[[ -z "$early" ]] || fail "keys entered where the stream's 'at' had said none would: $early"
[[ "$(sed -n '3,4p' <<<"$entries" | awk '{ print $2, $3 }')" == $'1800 0635\n1900 1C0D' ]] ||
    fail "the keys stamped ahead: $entries"

ns_stop_server
((failures == 0)) && echo "stamped keys: all passed"
exit $((failures > 0))
