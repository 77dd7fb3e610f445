#!/usr/bin/env bash
# What each hostile client of the table costs a legitimate room (printed, never asserted): a
# four-player room (its owner and three hard bots, delay 5) plays on a server with the default
# limits, a watcher times the room's `at` lines, and the room's program clock is compared with
# real time over SECONDS, first with no attack, then with each attack running from addresses of
# its own on loopback. Every loop is bounded by the window; everything started is ended.
#
#   bench/net/attack_cost.sh BUILD-DIR [SECONDS]
set -uo pipefail
build=$(realpath "${1:-build}")
seconds=${2:-5}
server=$build/bin/brimvolt-server
headless=$build/bin/brimvolt-headless
probe=$build/tests/bin/ws_probe
for tool in "$server" "$headless" "$probe"; do
    [[ -x $tool ]] || { echo "attack_cost: $tool is not built" >&2; exit 1; }
done
source "$(dirname "$0")/../../tests/net/server_session.sh"
cd "$build/bin" || exit 1  # where the data files are
ns_start_server "$server" --empty-timeout 1 || exit 1
work=$NS_WORK
addr=127.0.0.1:$NS_PORT

printf 'wait 300\ntype 5\nkey Enter\nwait 400\ntype 4\nkey Enter\n' >"$work/owner.keys"
"$headless" --join "$addr/real" --name owner --seat 1 --bot 2:hard --bot 3:hard --bot 4:hard \
    --keys "$work/owner.keys" >/dev/null 2>&1 &
ns_track $!
ns_wait_log "room real: made by owner" || { echo "attack_cost: no room" >&2; exit 1; }
mkfifo "$work/watch.in"
"$probe" 127.0.0.1 "$NS_PORT" <"$work/watch.in" |
    while IFS= read -r line; do
        [[ $line == at\ * ]] && echo "$(date +%s.%N) ${line#at }"
    done >"$work/watch.at" &
ns_track $!
exec 7>"$work/watch.in"
echo 'hello 1 !build real timer watch -' >&7
exec 7>&-  # now it reads
sleep 3  # into the match

# from N SCRIPT: one probe from 127.0.0.N with SCRIPT's lines, bounded by the window.
from() { printf "$2" | WS_PROBE_FROM=127.0.0.$1 timeout $((seconds + 2)) "$probe" 127.0.0.1 "$NS_PORT" >/dev/null 2>&1; }
until_done() { local end=$((SECONDS + seconds)); while ((SECONDS < end)); do "$@"; done; }

attack_none() { sleep "$seconds"; }
attack_pings() { until_done from 30 '!ping 500\n'; }
attack_frames() { until_done from 31 '!frag 200000\n'; }
attack_connections() {
    local i
    for i in $(seq 1 40); do from 32 '!sleep 60000\n' & done
    wait  # the window and the probes' own timeout
}
attack_joins() { until_done from 33 'hello 1 !build churn x seat:1 -\n!quit\n'; }
attack_rooms() {
    local i=0 end=$((SECONDS + seconds))
    while ((SECONDS < end)); do from 36 "hello 1 !build made$((i++)) x seat:1 -\n!quit\n"; done
}
attack_mismatch() { from 34 "hello 1 !build real liar watch -\n$(for _ in $(seq 1 $((seconds * 4))); do printf '!repeat 40 mismatch 5 0000000000000000\\n!sleep 250\\n'; done)"; }
rate() {  # the program clock's pace over the window's at lines: START END
    awk -v s="$1" -v e="$2" '$1 >= s && $1 <= e { if (!n++) { t0 = $1; m0 = $3 } t1 = $1; m1 = $3 }
        END { if (n < 2 || t1 == t0) print "no at lines"; else printf "%.3f", (m1 - m0) / 1000 / (t1 - t0) }' \
        "$work/watch.at"
}

printf 'a four-player room at delay 5 against each attack, %s s each (1.000: real time)\n' "$seconds"
for attack in none pings frames connections joins rooms mismatch none; do
    start=$(date +%s.%N)
    cpu0=$(awk '{print $14 + $15}' "/proc/$NS_SERVER_PID/stat")
    "attack_$attack" &
    pid=$!
    wait $pid
    end=$(date +%s.%N)
    cpu1=$(awk '{print $14 + $15}' "/proc/$NS_SERVER_PID/stat")
    printf '%-12s the room'"'"'s clock at %s× real time; the server used %s %% of a core\n' \
        "$attack" "$(rate "$start" "$end")" \
        "$(awk -v a="$cpu0" -v b="$cpu1" -v s="$start" -v e="$end" -v hz="$(getconf CLK_TCK)" \
            'BEGIN { printf "%.1f", (b - a) / hz / (e - s) * 100 }')"
    sleep 1
done
echo "the server's log, by kind of line:"
cut -c 18- "$work/server.log" | sed "s/[0-9.:]*//g" | cut -c 1-40 | sort | uniq -c | sort -rn | head -8
