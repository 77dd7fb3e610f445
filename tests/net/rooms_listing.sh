#!/usr/bin/env bash
# GET /rooms on a server alone: its own rooms as JSON, each with its free seats (a computer
# player's cycle is not free), the people seated and open or full, the open rooms first; HEAD
# gives the headers alone. The server is given a room directory that does not answer: it says so
# once in its log and goes on listing its own rooms.
#
#   rooms_listing.sh SERVER HEADLESS
set -uo pipefail
server=$(realpath "$1")
headless=$(realpath "$2")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/server_session.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for tool in curl python3; do
    command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
if ! "$server" --redis 127.0.0.1:1 --help >/dev/null 2>&1; then
    redis=() # built without the Redis client: the server alone all the same
else
    redis=(--redis 127.0.0.1:1 --redis-refresh 0.2)
fi

ns_start_server "$server" --no-site "${redis[@]}" || exit 1
join() {
    (cd "$(dirname "$headless")" && exec timeout 30 ./"$(basename "$headless")" \
        --join "127.0.0.1:$NS_PORT/$1" "${@:2}" >/dev/null 2>&1) &
    ns_track $!
}
join full-one --seat 2 --bot 1:hard --bot 3:easy --bot 4:normal --name ben
ns_wait_log "room full-one: ben" || fail "ben never joined: $(cat "$NS_WORK/server.log")"
join open-one --seat 1 --name ana
ns_wait_log "room open-one: made by ana" || fail "ana never made her room"  # none is watched into being
join open-one --watch --name dan
ns_wait_log "room open-one: dan" || fail "dan never joined: $(cat "$NS_WORK/server.log")"

curl -s --max-time 5 -D "$NS_WORK/headers" "http://127.0.0.1:$NS_PORT/rooms?fresh" >"$NS_WORK/rooms.json"
grep -qi '^content-type: application/json' "$NS_WORK/headers" ||
    fail "GET /rooms is not JSON: $(cat "$NS_WORK/headers")"
python3 - "$NS_WORK/rooms.json" "127.0.0.1:$NS_PORT" <<'PY' || fail "GET /rooms: $(cat "$NS_WORK/rooms.json")"
import json, sys
answer = json.load(open(sys.argv[1]))
rooms = [(r["name"], r["seatsFree"], r["freeSeat"], r["players"], r["state"]) for r in answer["rooms"]]
want = [("open-one", 3, 2, 1, "open"), ("full-one", 0, 0, 1, "full")]
assert answer["source"] == "server" and not answer["more"], answer
assert rooms == want, rooms
assert all(r["server"] == sys.argv[2] for r in answer["rooms"]), answer
PY
head=$(curl -s --max-time 5 -I "http://127.0.0.1:$NS_PORT/rooms")
grep -q '^HTTP/1.1 200' <<<"$head" || fail "HEAD /rooms: $head"
if ((${#redis[@]})); then
    sleep 1 # five refreshes without an answer
    lines=$(grep -c 'the room directory at 127.0.0.1:1: ' "$NS_WORK/server.log")
    ((lines == 1)) || fail "the unanswering directory is logged $lines times, not once"
fi
ns_stop_server
[[ $NS_SERVER_CODE == 0 ]] || fail "the server stopped with $NS_SERVER_CODE"

((failures == 0)) && echo "GET /rooms lists the server's own rooms, their seats and who sits"
((failures == 0))
