#!/usr/bin/env bash
# What a room with four hard computer players costs its server: starts brimvolt-server on
# loopback, makes a room with --bot 1..4:hard through a headless client (whose keys answer the
# prompts: delay 10, four players), and samples the room process's CPU time from /proc over a span
# of the match. Prints the share of one core; a figure it could not measure is an error.
#
#   scripts/room-bot-cost.sh [SECONDS]    (default 10; after a build into build/)
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$here/build/bin"
span=${1:-10}
[[ "$span" =~ ^[0-9]+$ && "$span" -ge 1 && "$span" -le 120 ]] || {
  echo "usage: scripts/room-bot-cost.sh [SECONDS]   (1 to 120)" >&2
  exit 2
}
for tool in brimvolt-server brimvolt-headless; do
  [[ -x "$bin/$tool" ]] || { echo "room-bot-cost: no $bin/$tool: build first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/brim-room-cost.XXXXXX")
server_pid=
client_pid=
cleanup() {
  [[ -n "$client_pid" ]] && kill -TERM "$client_pid" 2>/dev/null
  if [[ -n "$server_pid" ]]; then
    kill -TERM "$server_pid" 2>/dev/null
    for ((i = 0; i < 100; i++)); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.05; done
    kill -KILL "$server_pid" 2>/dev/null
  fi
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "room-bot-cost: $*" >&2; exit 1; }

"$bin/brimvolt-server" --listen 127.0.0.1:0 --rooms-dir "$work/rooms" --no-site \
  --empty-timeout 1 </dev/null >/dev/null 2>"$work/server.log" &
server_pid=$!
port=
for ((i = 0; i < 100; i++)); do
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$work/server.log")
  [[ -n "$port" ]] && break
  sleep 0.05
done
[[ -n "$port" ]] || fail "the server did not start: $(cat "$work/server.log")"

# The owner watches and answers the prompts; the match then plays itself. The data files are in
# bin/, the runner's current directory.
printf 'wait 300\ntype 10\nkey Enter\nwait 400\ntype 4\nkey Enter\n' >"$work/owner.keys"
(cd "$bin" && exec ./brimvolt-headless --join "127.0.0.1:$port/cost" --name owner \
  --bot 1:hard --bot 2:hard --bot 3:hard --bot 4:hard --keys "$work/owner.keys" \
  --max-ms $(((span + 30) * 1000)) >/dev/null 2>"$work/client.err") &
client_pid=$!

# The room is the server's child process; its match begins when its recording has bot keys.
room_pid=
for ((i = 0; i < 100; i++)); do
  room_pid=$(ps -o pid= --ppid "$server_pid" | awk 'NR == 1 {print $1}')
  [[ -n "$room_pid" ]] && break
  sleep 0.05
done
[[ -n "$room_pid" ]] || fail "no room process: $(cat "$work/server.log" "$work/client.err")"
bot_keys() { cat "$work"/rooms/* 2>/dev/null | grep -c ' bot:'; }
for ((i = 0; i < 100; i++)); do
  (($(bot_keys) > 0)) && break
  sleep 0.1
done
(($(bot_keys) > 0)) || fail "the match did not start: $(cat "$work/client.err")"

cpu_ticks() { awk '{print $14 + $15}' "/proc/$room_pid/stat" 2>/dev/null; }
hz=$(getconf CLK_TCK)
before=$(cpu_ticks)
keys_before=$(bot_keys)
start=$(date +%s.%N)
sleep "$((span - 1))".9
keys_late=$(bot_keys)
sleep 0.1
after=$(cpu_ticks)
end=$(date +%s.%N)
sleep 0.9
keys_after=$(bot_keys)
[[ -n "$before" && -n "$after" ]] || fail "the room process ended during the span"
# Still in the match at the span's end (its outcome screen would cost next to nothing).
((keys_after > keys_late)) || fail "the match ended during the span; a shorter span measures it"

awk -v b="$before" -v a="$after" -v hz="$hz" -v s="$start" -v e="$end" \
  -v k=$((keys_after - keys_before)) \
  -v load="$(cut -d' ' -f1-3 /proc/loadavg)" -v cores="$(nproc)" 'BEGIN {
  secs = e - s
  printf "four hard bots in a room: %.2f %% of a core (%.2f s of CPU over %.1f s; %d bot keys)\n",
    100 * (a - b) / hz / secs, (a - b) / hz, secs, k
  printf "load average %s on %d cores\n", load, cores
}'
