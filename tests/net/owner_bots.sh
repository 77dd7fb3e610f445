#!/usr/bin/env bash
# The owner seats and removes computer players in a room already made: a computer player seated
# on a free cycle at the prompts plays the next match (its keys in the room's recording), one
# removed plays no more, a guest's attempt and one on a person's cycle are refused with a note,
# and every client, and a replay of the room's recording, ends on the room's picture. A room
# turned into one with computer players counts against its owner's address like one made so,
# until its last one leaves; an owner who only watches a room of computer players is told why
# nothing starts.
#
#   owner_bots.sh SERVER HEADLESS WS_PROBE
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

# One room with computer players an address at once: each part below comes from an address of
# its own on loopback.
ns_start_server "$server" --empty-timeout 1 --max-bot-rooms-per-address 1 || exit 1
work=$NS_WORK
addr=127.0.0.1:$NS_PORT
from() {  # ADDRESS OUT: a probe from 127.0.0.ADDRESS, its input on standard input
    WS_PROBE_FROM=127.0.0.$1 "$probe" 127.0.0.1 "$NS_PORT" >"$work/$2.probe" 2>&1
}

# An owner who asked for every cycle to be a computer player's watches, and is told that nothing
# starts without a seated player.
printf 'hello 1 !build allbots wes player 1:easy,2:easy,3:easy,4:easy\n!drain 500\n' | from 3 wes
grep -q "^welcome 1 .* allbots watch owner " "$work/wes.probe" || fail "the owner of a room of bots did not watch"
grep -q "^note every cycle is a computer player's and you watch: .*seated player" "$work/wes.probe" ||
    fail "the watching owner was not told why nothing starts: $(grep -v '^enter\|^at\|^hash' "$work/wes.probe" | head -5)"

# The owner (cycle 1) answers the prompts and stays silent in the matches. At the first prompt
# it tries gus's cycle, then seats a hard player on cycle 3; the first match has three cycles.
# In that match it removes the player on cycle 3, which drives to the match's end while cat, who
# takes the freed cycle at once, steers it in vain; cat's keys enter from the next match on. At
# the prompt after it, an easy player takes cycle 4; the second match has four cycles. Then the
# owner quits.
cat >"$work/ola.keys" <<'KEYS'
wait 600
bot 2 hard
wait 200
bot 3 hard
wait 300
type 5
key Enter
wait 400
type 3
key Enter
wait 800
bot 3 off
wait 5200
key Enter
wait 600
bot 3 off
bot 4 easy
wait 400
type 4
key Enter
wait 6000
key Enter
wait 600
type 5
key Enter
wait 600
key x
KEYS
printf 'wait 300\nbot 4 hard\n' >"$work/gus.keys"
# cat's keys by the room's clock: two in the first match, one in the second.
printf 'wait 2700\nkey Up\nwait 300\nkey Left\nwait 6800\nkey Up\n' >"$work/cat.keys"
player() {  # NAME ARG...: a client in the background, its status in NAME.code
    local name=$1
    shift
    ( "$headless" --join "$addr/bots" --name "$name" --record "$work/$name.rec" \
        --final-shot "$work/$name.png" "$@" >/dev/null 2>"$work/$name.err"
      echo $? >"$work/$name.code" ) &
    ns_track $!
}
player ola --seat 1 --keys "$work/ola.keys"
ns_wait_log "room bots: made by ola" || fail "the room was not made"
player gus --seat 2 --keys "$work/gus.keys"
ns_wait_log "seated a computer player (hard) on cycle 3" 10 || fail "the owner's bot was not seated"
grep -q "^bots 3:hard$" "$work/rooms/live/bots" || fail "the room's note does not name its bot: $(cat "$work/rooms/live/bots")"
ns_wait_log "removed the computer player of cycle 3" 10 || fail "the owner's bot was not removed"
player cat --seat 3 --keys "$work/cat.keys"

# Meanwhile, from another address: a room made with a computer player is that address's one;
# another room of it may not seat one until the first's has left.
printf 'hello 1 !build extra amy seat:1 2:easy\n!sleep 1500\nbot 2 off\n!drain 1500\n' | from 2 amy &
amy=$!
ns_track $amy
ns_wait_log "room extra: made by amy" || fail "amy's room was not made"
printf 'hello 1 !build third bea seat:1 -\nbot 3 hard\n!sleep 2500\nbot 3 hard\n!drain 500\n' | from 2 bea
wait "$amy"
grep -q "^note your address has as many rooms with computer players open here as it may (1)$" "$work/bea.probe" ||
    fail "a second room with bots of one address was not refused: $(grep '^note\|^presence' "$work/bea.probe")"
grep -qx "presence amy 0 amy - - -" "$work/amy.probe" || fail "amy's bot did not leave: $(grep presence "$work/amy.probe")"
grep -qx "presence bea 0 bea - bot:hard -" "$work/bea.probe" ||
    fail "bea could not seat a bot once amy's had left: $(grep '^note\|^presence' "$work/bea.probe")"

ns_wait_log "room bots: the program ended with" 60 || fail "the session did not end"
for who in ola gus cat; do
    for ((i = 0; i < 100; i++)); do [[ -e "$work/$who.code" ]] && break; sleep 0.1; done
done
room=$(ns_room_file bots)
[[ -n "$room" ]] || fail "no recording of the room"
grep -q "^headless: lobby: the room: cycle 2 is gus's: free it first$" "$work/ola.err" ||
    fail "seating a bot on a person's cycle was not refused: $(grep lobby "$work/ola.err")"
grep -q "^headless: lobby: the room: only the room's owner may seat or remove a computer player$" "$work/gus.err" ||
    fail "a guest's bot was not refused: $(grep lobby "$work/gus.err")"
grep -q "on cycle 4.*hard\|(hard) on cycle 4\|(hard) on cycle 2" "$work/server.log" && fail "a refused bot was seated"
grep -q "^headless: lobby: cycle 3: computer player (hard)$" "$work/gus.err" &&
    grep -q "^headless: lobby: cycle 4: computer player (easy)$" "$work/gus.err" ||
    fail "the lobby did not show the bots: $(grep lobby "$work/gus.err")"
# The first match's bot presses before the second match's count (type 4), the second's after.
second=$(grep -n " keyboard:1 0534$" "$room" | tail -1 | cut -d: -f1)
first3=$(grep -n " bot:3 " "$room" | head -1 | cut -d: -f1)
last3=$(grep -n " bot:3 " "$room" | tail -1 | cut -d: -f1)
first4=$(grep -n " bot:4 " "$room" | head -1 | cut -d: -f1)
[[ -n $second && -n $first3 && -n $first4 ]] && ((last3 < second && first4 > second)) ||
    fail "the bots did not play their matches (count at line ${second:-?}, bot:3 ${first3:-none}-${last3:-}, bot:4 from ${first4:-none})"
first_cat=$(grep -n " keyboard:3 " "$room" | head -1 | cut -d: -f1)
[[ -n $first_cat ]] && ((first_cat > second)) ||
    fail "cat's keys entered in the match its cycle's computer player drove (at line ${first_cat:-none}, the second match's count at ${second:-?})"
grep -q "^seat " "$room" && fail "the recording's header names seats the room was not made with"
room_code=$(sed -n 's/.*room bots: the program ended with \(.*\)$/\1/p' "$work/server.log")
"$headless" --keys "$room" --final-shot "$work/room.png" >/dev/null 2>&1
[[ $? == "$room_code" ]] || fail "the room's recording does not replay to its exit code $room_code"
for who in ola gus cat; do
    [[ $(cat "$work/$who.code" 2>/dev/null) == "$room_code" ]] ||
        fail "$who ended with $(cat "$work/$who.code" 2>/dev/null), the room with $room_code: $(tail -3 "$work/$who.err")"
    cmp -s "$room" "$work/$who.rec" || fail "$who's recording differs from the room's"
    cmp -s "$work/room.png" "$work/$who.png" || fail "$who's final picture differs from the replay's"
done
if grep -q "differs at call" "$work/server.log"; then fail "a picture disagreed"; fi

if ((failures)); then
    echo "--- server log"
    tail -40 "$work/server.log"
    exit 1
fi
echo "owner's bots: seated, played, removed, refused and replayed"
