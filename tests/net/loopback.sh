#!/usr/bin/env bash
# Online play on loopback: one room plays a whole session (delay prompt, two four-player matches,
# farewell) with two scripted players, a computer player, a spectator and a player who drops out
# in the first match and comes back with its seat's token (its name alone is refused the seat).
# Every client ends with the room's exit code, its final picture and its recording byte for byte.
# The lobby: each change of who is there comes to everyone as `presence`, a chat line to everyone
# with its sender's name; a link without a seat takes the lowest free cycle, or watches; the owner
# frees a cycle and hands the room over, by message and by brimvolt-headless's script lines. Beside it: a version and a build mismatch
# refused, a taken seat refused, a flood, an oversized and a malformed message each closing only
# their own connection, a room with nobody left ending, and SIGTERM ending the server with every
# recording whole and its clients told.
#
#   loopback.sh SERVER HEADLESS WS_PROBE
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

ns_start_server "$server" --empty-timeout 1 || exit 1
work=$NS_WORK
addr=127.0.0.1:$NS_PORT

# The owner answers the prompts: delay 5, four players, twice, then quits. Enter is no cycle's key:
# pressed during a match it waits in the buffer for the outcome screen.
cat >"$work/alice.keys" <<'KEYS'
wait 300
type 5
key Enter
wait 400
type 4
key Enter
wait 300
key s
wait 5000
key Enter
wait 600
type 4
key Enter
wait 300
key f
wait 5000
key Enter
wait 600
type 5
key Enter
wait 600
key x
KEYS
# Bob steers cycle 2 and presses keys that are not his: another cycle's, and menu answers.
cat >"$work/bob.keys" <<'KEYS'
wait 1000
key Kp4
key e
type 2
key Kp8
wait 1000
key Kp6
key i
KEYS
# Cycle 3 is no one's at the end of a match: its keys come as two (a 0, then the scan code), and
# one left over would answer the outcome screen before the owner does, which would make the
# owner's script answer the wrong screens. So the bot plays cycle 4 and dave, silent, cycle 3.

player() {  # NAME OUT-NAME ARG...: a client in the background, its status in NAME.code
    local name=$1 out=$2
    shift 2
    ( "$headless" --join "$addr/session" --name "$name" --record "$work/$out.rec" \
        --final-shot "$work/$out.png" "$@" >"$work/$out.out" 2>"$work/$out.err"
      echo $? >"$work/$out.code" ) &
    ns_track $!
}

player alice alice --seat 1 --bot 4:easy --keys "$work/alice.keys"
ns_wait_log "room session: made by alice" || fail "the room was not made"
player bob bob --seat 2 --keys "$work/bob.keys"
player carol carol --watch
# Dave, silent on cycle 3, is a bare connection that keeps what the server tells it.
printf 'hello 1 !build session dave seat:3 -\nchat hello  all\n!sleep 1300\n!drain 1\n' |
    "$probe" 127.0.0.1 "$NS_PORT" >"$work/dave-first.probe" 2>&1 &
dave_first=$!
ns_track $dave_first
ns_wait_log "dave (" || fail "dave did not join"

# Refused at the door while the room plays: another's seat, a bot's seat, other protocols and
# builds. Each gets a sentence and a status of its own; the room goes on.
"$headless" --join "$addr/session" --name eve --seat 3 >/dev/null 2>"$work/eve.err"
code=$?
[[ $code == 10 ]] || fail "a taken seat: exit $code, expected 10"
grep -q "cycle 3 is taken by dave" "$work/eve.err" ||
    fail "a taken seat: $(cat "$work/eve.err")"
"$headless" --join "$addr/session" --name eve --seat 4 >/dev/null 2>"$work/eve4.err"
[[ $? == 10 ]] && grep -q "computer player" "$work/eve4.err" || fail "a bot's seat was not refused"
refused() {  # NAME EXPECTED-REASON: the probe's input on standard input
    "$probe" 127.0.0.1 "$NS_PORT" >"$work/$1.probe" 2>&1
    grep -q "^refused $2 " "$work/$1.probe" || fail "$1: no 'refused $2' in: $(head -c 300 "$work/$1.probe")"
}
echo 'hello 2 !build session old seat:1 -' | refused version version
grep -q "protocol 1, the client 2" "$work/version.probe" || fail "the version refusal says nothing"
echo 'hello 1 0.9-other session other watch -' | refused build build
grep -q "same build" "$work/build.probe" || fail "the build refusal says nothing"
printf 'hello 1 !build session flood player -\n!repeat 200 key 1265\n' | refused flood flood
printf 'hello 1 !build session big player -\n!long 300\n' | refused big oversized
printf 'hello 1 !build session bad player -\nkey 12345\n' | refused bad malformed
printf 'key 1C0D\n' | refused nohello malformed
printf 'hello 1 !build session peek watch -\nkey 1C0D\n' | refused peek malformed
grep -q "^welcome 1 .* watch guest [0-9a-f]\{32\}$" "$work/peek.probe" ||
    fail "the spectator was not welcomed"
# Every cycle is taken (two players, dave, the bot): a link without a seat watches.
printf 'hello 1 !build session fay player -\n!drain 200\n' | "$probe" 127.0.0.1 "$NS_PORT" >"$work/fay.probe"
grep -q "^welcome 1 .* session watch guest " "$work/fay.probe" || fail "a link into a full room did not watch"
grep -q "^presence alice [0-9]* alice bob dave\(:away\)\? bot:easy$" "$work/fay.probe" ||
    fail "no presence of the room: $(grep presence "$work/fay.probe" | head -3)"

# Dave drops out during the first match; his name alone does not take his seat back, his token
# does, at once.
wait "$dave_first" 2>/dev/null
grep -q "^chat dave hello  all$" "$work/dave-first.probe" || fail "dave's chat did not come back to him"
grep -q "chat dave: hello  all" "$work/server.log" || fail "the server did not log the chat"
token=$(sed -n 's/^welcome 1 [^ ]* session seat:3 guest \([0-9a-f]\{32\}\)$/\1/p' "$work/dave-first.probe")
[[ -n $token ]] || fail "dave's welcome gave no token: $(grep welcome "$work/dave-first.probe")"
for ((i = 0; i < 100; i++)); do grep -q "dave (.*) left" "$work/server.log" && break; sleep 0.05; done
"$headless" --join "$addr/session" --name dave --seat 3 >/dev/null 2>"$work/dave-name.err"
code=$?
[[ $code == 10 ]] && grep -q "kept for dave" "$work/dave-name.err" ||
    fail "dave's name alone: exit $code: $(cat "$work/dave-name.err")"
player dave dave --token "$token"
ns_wait_log "room session: the program ended with" 60 || fail "the session did not end"

for who in alice bob carol dave; do
    for ((i = 0; i < 100; i++)); do [[ -e "$work/$who.code" ]] && break; sleep 0.1; done
done
room=$(ns_room_file session)
[[ -n "$room" ]] || fail "no recording of the room"
room_code=$(sed -n 's/.*room session: the program ended with \(.*\)$/\1/p' "$work/server.log")
[[ $room_code == 0 ]] || fail "the room ended with '$room_code', expected 0 (the farewell)"
"$headless" --keys "$room" --final-shot "$work/room.png" >/dev/null 2>&1
[[ $? == "$room_code" ]] || fail "the room's recording does not replay to its exit code"
for who in alice bob carol dave; do
    [[ $(cat "$work/$who.code" 2>/dev/null) == "$room_code" ]] ||
        fail "$who ended with $(cat "$work/$who.code" 2>/dev/null), the room with $room_code: $(cat "$work/$who.err")"
    cmp -s "$room" "$work/$who.rec" || fail "$who's recording differs from the room's"
    cmp -s "$work/room.png" "$work/$who.png" || fail "$who's final picture differs from the room's"
done
grep -q "^seat 4 bot easy$" "$room" || fail "the bot's seat is not recorded"
grep -q " bot:4 " "$room" || fail "the bot pressed nothing"
[[ $(grep -c "dave (.*) joined as seat:3" "$work/server.log") == 2 ]] || fail "dave's token did not take his seat back"
# Each client says where it sits, the token that brings it back, and the lobby's lines.
grep -q "^headless: in room session as cycle 1, the owner$" "$work/alice.err" &&
    grep -q "^headless: --token [0-9a-f]\{32\} takes this seat back$" "$work/alice.err" ||
    fail "alice was not told her seat and token: $(head -c 300 "$work/alice.err")"
grep -q "^headless: lobby: cycle 2: bob$" "$work/alice.err" &&
    grep -q "^headless: lobby: alice owns the room$" "$work/dave.err" ||
    fail "no lobby lines: $(head -c 300 "$work/dave.err")"
# The owner's messages: only the owner frees a seat; a spectator cannot watch a room into being.
printf 'hello 1 !build nowhere nobody watch -\n' | refused nowhere room
grep -q "no room named nowhere" "$work/nowhere.probe" || fail "watching made a room"
# Only the owner's keys outside a match, and in a match only a player's own cycle's.
grep -q " keyboard:2 1265$\| keyboard:2 0332$\| keyboard:2 1769$" "$room" &&
    fail "bob's keys for other cycles or the menu entered"
grep -q " keyboard:1 " "$room" || fail "alice's keys did not enter"
if grep -q "differs at call" "$work/server.log"; then fail "a picture disagreed"; fi

# The owner's messages: a guest's are ignored; the owner frees a cycle (its player watches on) and
# hands the room over; everyone hears each change as `presence`.
printf 'hello 1 !build handover amy player -\n!sleep 700\nfree 2\n!sleep 300\nowner bea\n!drain 500\n' |
    "$probe" 127.0.0.1 "$NS_PORT" >"$work/amy.probe" &
amy=$!
ns_track $amy
ns_wait_log "room handover: made by amy" || fail "amy's room was not made"
printf 'hello 1 !build handover bea player -\nfree 1\nowner bea\n!drain 2000\n' |
    "$probe" 127.0.0.1 "$NS_PORT" >"$work/bea.probe"
wait "$amy"
for want in "presence amy 0 amy bea - -" "presence amy 1 amy - - -" "presence bea 1 amy - - -"; do
    grep -qx "$want" "$work/bea.probe" || fail "bea did not hear '$want': $(grep presence "$work/bea.probe")"
done
grep -q "freed cycle 1" "$work/server.log" && fail "a guest freed the owner's cycle"
grep -q "handed the room to bea" "$work/server.log" || fail "the owner did not hand the room over"

# The same from brimvolt-headless: its script's lines chat, free a cycle and hand the room over.
printf 'wait 1500\nsay hello all\nwait 500\nfree 2\nwait 500\nowner bo\nwait 1500\n' >"$work/cyd.keys"
printf 'wait 300\nsay hi\nwait 500\nfree 1\n' >"$work/bo.keys"
"$headless" --join "$addr/lines" --name cyd --keys "$work/cyd.keys" --max-ms 5000 \
    >/dev/null 2>"$work/cyd.err" &
cyd=$!
ns_track $cyd
ns_wait_log "room lines: made by cyd" || fail "cyd's room was not made"
"$headless" --join "$addr/lines" --name bo --keys "$work/bo.keys" --max-ms 5000 >/dev/null \
    2>"$work/bo.err"
wait "$cyd"
grep -q "^headless: lobby: cyd: hello all$" "$work/bo.err" &&
    grep -q "^headless: lobby: bo: hi$" "$work/cyd.err" || fail "the chat did not go round: $(cat "$work/bo.err")"
grep -q "room lines: .*cyd.* freed cycle 2 of bo" "$work/server.log" || fail "cyd did not free bo's cycle"
grep -q "room lines: .*cyd.* handed the room to .*bo" "$work/server.log" || fail "cyd did not hand the room to bo"
grep -q "freed cycle 1" "$work/server.log" && fail "a guest's script freed the owner's cycle"
grep -q "^headless: lobby: bo owns the room$" "$work/cyd.err" || fail "cyd did not hear bo owns the room"

# Ready before the next match: at the outcome screen the owner's key waits for the players who
# steered in the match to press a key too (theirs go no further), or three seconds. The owner
# answers once the guest is in; the two cycles turn at 2.2 s and crash by 3.8 s at the latest (into
# the walls; sooner into each other), so the outcome shows from between 2.2 and 3.8 s; the owner
# presses Enter at 4.1 s, and the guest, in the room that is ready, a key at 4.5 s.
printf 'wait 1500\ntype 5\nkey Enter\nwait 400\ntype 2\nkey Enter\nwait 300\nkey s\nwait 1900\nkey Enter\nwait 1000\ntype 5\nkey Enter\nwait 500\nkey x\n' \
    >"$work/ready-owner.keys"
for room in unready ready; do
    guest='wait 2200\nkey 4\n'
    [[ $room == ready ]] && guest+='wait 2300\nkey Space\n'
    printf "$guest" >"$work/$room-guest.keys"
    "$headless" --join "$addr/$room" --name "o$room" --keys "$work/ready-owner.keys" --max-ms 15000 \
        >/dev/null 2>"$work/$room-owner.err" &
    owner=$!
    ns_track $owner
    ns_wait_log "room $room: made by o$room" || fail "the $room room was not made"
    "$headless" --join "$addr/$room" --name "g$room" --keys "$work/$room-guest.keys" --max-ms 15000 \
        >/dev/null 2>&1
    wait "$owner"
    grep -q " keyboard:2 0534$" "$(ns_room_file "$room")" || fail "the $room room's guest did not steer in its match"
done
outcome_left() { awk '$4 == "keyboard:1" && $5 == "1C0D" { if (++n == 3) print $3 }' "$(ns_room_file "$1")"; }
left=$(outcome_left unready)
[[ -n $left ]] && ((left >= 5200)) || fail "the owner's key left the outcome at ${left:-never}, before the players' three seconds"
left=$(outcome_left ready)
[[ -n $left ]] && ((left >= 4450 && left < 5200)) || fail "the owner's key left the outcome at ${left:-never}, not as the player pressed at 4.5 s"
grep -q "keyboard:2 3920" "$(ns_room_file ready)" && fail "the player's key at the outcome entered"

# A page that is none says in words what a room's address is.
exec 3<>"/dev/tcp/127.0.0.1/$NS_PORT"
printf 'GET /has%%20space HTTP/1.1\r\nHost: x\r\n\r\n' >&3
answer=$(timeout 5 cat <&3)
exec 3<&-
[[ $answer == "HTTP/1.1 404"* && $answer == *"1 to 32 letters, digits, _ or -"* ]] ||
    fail "a bad room's page: $(head -c 300 <<<"$answer")"

# A room with nobody left ends after the empty timeout; no match was played in it, so it leaves
# no recording.
printf 'hello 1 !build lonely alone seat:1 -\n!sleep 300\n!quit\n' | "$probe" 127.0.0.1 "$NS_PORT" >/dev/null
ns_wait_log "room lonely: closed" 10 || fail "an empty room did not end"
grep -q "room lonely: no match was played; its recording is removed" "$work/server.log" ||
    fail "the room without a match did not say its recording went"
[[ -z "$(ns_room_file lonely)" ]] || fail "the room without a match left a recording"
[[ -e "$NS_WORK/rooms/live/lonely" ]] && fail "the empty room ended is still noted to go on"

# Every call's hash comes before the `at` that passes the call, the first call's too: no `at`
# goes before it, so that a client checks the very first picture.
printf 'hello 1 !build first own seat:1 -\n' | timeout 1 "$probe" 127.0.0.1 "$NS_PORT" >"$work/first.probe"
first=$(grep -m 1 '^\(at\|hash\) ' "$work/first.probe")
[[ $first == "hash 0 "* ]] || fail "the stream begins with '$first', not with the first call's hash"

# A client whose program draws otherwise (no triplex font in its folder: the menu's label falls
# back to another font) disagrees with the room's hash at the menu, says so, starts again three
# times and gives up with 12; the room goes on.
mkdir "$work/odd"
for file in EGAVGA.BGI LITT.CHR SANS.CHR; do ln -s "$PWD/$file" "$work/odd/$file"; done
printf 'hello 1 !build odd own seat:1 -\nkey 0231\nkey 0B30\nkey 1C0D\n!sleep 8000\n!quit\n' |
    "$probe" 127.0.0.1 "$NS_PORT" >/dev/null &
odd_owner=$!
ns_track $odd_owner
ns_wait_log "room odd: own" || fail "the odd room was not made"
sleep 0.5
(cd "$work/odd" && timeout 60 "$headless" --join "$addr/odd" --watch --name odd >/dev/null 2>"$work/odd.err")
code=$?
[[ $code == 12 ]] || fail "a client that draws otherwise: exit $code, expected 12: $(cat "$work/odd.err")"
[[ $(grep -c "starting again" "$work/odd.err") == 3 ]] && grep -q "keeps differing" "$work/odd.err" ||
    fail "the differing client did not start again three times: $(cat "$work/odd.err")"
grep -q "room odd: odd (.*)'s picture differs at call" "$work/server.log" || fail "the server did not log the disagreement"
wait "$odd_owner"

# SIGTERM: the server stops its rooms, their recordings cut there (a room with a client in it goes
# on when the server starts again); their clients say so and keep theirs. The room is in a match
# (its bots' keys are in the recording) when the server stops.
printf 'wait 100\ntype 5\nkey Enter\nwait 300\ntype 2\nkey Enter\n' >"$work/late.keys"
"$headless" --join "$addr/late" --name zed --seat 1 --bot 2:easy --keys "$work/late.keys" \
    --record "$work/late.rec" >/dev/null 2>"$work/late.err" &
late=$!
ns_track $late
ns_wait_log "zed (" || fail "the last client did not join"
for ((i = 0; i < 100; i++)); do
    grep -q " bot:2 " "$work/late.rec" 2>/dev/null && break
    sleep 0.1
done
grep -q " bot:2 " "$work/late.rec" || fail "the last room's match did not start"
ns_stop_server
[[ $NS_SERVER_CODE == 0 ]] || fail "the server ended with $NS_SERVER_CODE on SIGTERM"
wait "$late"
code=$?
[[ $code == 11 ]] || fail "a client of a stopped server: exit $code, expected 11"
grep -q "server went away" "$work/late.err" || fail "the client did not say the server went away: $(cat "$work/late.err")"
late_room=$(ns_room_file late)
cmp -s <(head -n -1 "$late_room") "$work/late.rec" || fail "the stopped room's recording and its client's differ"
[[ $(tail -n 1 "$late_room") == cut ]] || fail "the stopped room's recording does not end in cut"
[[ -e "$(dirname "$late_room")/live/late" ]] || fail "the stopped room is not noted to go on"

# A server started with --end-when-empty (as a window's --host starts it) runs while its room has
# people and ends by itself once its last room has closed.
mkdir -p "$work/alone-rooms"
"$server" --listen 127.0.0.1:0 --rooms-dir "$work/alone-rooms" --no-site --empty-timeout 1 \
    "${NS_THREADS[@]}" \
    --end-when-empty 2>"$work/alone.log" &
alone=$!
ns_track $alone
for ((i = 0; i < 100; i++)); do grep -q "listening on" "$work/alone.log" && break; sleep 0.05; done
alone_port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$work/alone.log")
printf 'hello 1 !build solo sam player -\n!drain 500\n' | "$probe" 127.0.0.1 "$alone_port" >"$work/sam.probe"
grep -q "^welcome 1 .* solo seat:1 owner " "$work/sam.probe" || fail "the lone room did not seat sam"
kill -0 "$alone" 2>/dev/null || fail "the server ended while its room had someone in it"
for ((i = 0; i < 100; i++)); do kill -0 "$alone" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$alone" 2>/dev/null; then
    fail "--end-when-empty: the server outlived its last room"
else
    wait "$alone"
    [[ $? == 0 ]] || fail "--end-when-empty: the server did not end cleanly: $(cat "$work/alone.log")"
fi

if ((failures)); then
    echo "--- server log"
    cat "$work/server.log"
fi
[[ $failures == 0 ]] && echo "all passed"
((failures == 0))
