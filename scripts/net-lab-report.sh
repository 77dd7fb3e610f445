#!/usr/bin/env bash
# How a window plays a room over a bad network: in the network lab (tests/netlab/netlab.sh), a
# window at 80 ms ± 20 ms round trip and 2 % loss from the server plays cycle 1 of a room against
# two bots (the owner's cycle 4 runs into the wall) and, during the match, presses one of its cycle's keys every 250 ms (a snake up
# the arena, which keeps it alive); a scripted owner beside the server answers the prompts. From
# the window's --timing-log and the room's recording it prints, not asserts:
#   - own key to own screen: from the key pressed to the first picture of a wait shown after
#     the call at which the room entered it (running ahead, the window shows it there at once),
#     p50, p95 and the largest, beside the targets of a tick plus 5 ms and two ticks;
#   - the picture's stalls during the match: the gaps between the pictures of two waits, p50,
#     p99 and the largest, and how many were longer than two ticks;
#   - running ahead (a seated window does, unless BRIMVOLT_RUN_AHEAD=0): the rollbacks a second
#     in the match and their depth in ticks run again (p50, p95, the largest), the keys the room
#     moved (their stamp came too late) per thousand, the times the window started over, and
#     the window's CPU over the match (of one core).
# Needs root and the lab's tools; build first (scripts/setup.sh --tests). Takes about a minute.
#   scripts/net-lab-report.sh [PRESSES]
# LAB_DELAY, LAB_JITTER (ms each way) and LAB_LOSS (per mille) change the window's link, 40, 10
# and 20 by default.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$here/build/bin"
presses="${1:-80}"
tick=10 # the tick delay the window answers
source "$here/tests/netlab/netlab.sh"
fail() {
    echo "net-lab-report: $*" >&2
    exit 1
}
trap lab_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
for tool in Xvfb xdotool; do command -v "$tool" >/dev/null || fail "no $tool"; done
for tool in brimvolt brimvolt-server brimvolt-headless; do [[ -x "$bin/$tool" ]] || fail "no $bin/$tool: build first"; done
lab_init || exit $?
lab_host server || fail "cannot make the server's host"
lab_host a "${LAB_DELAY:-40}" "${LAB_JITTER:-10}" "${LAB_LOSS:-20}" ||
    fail "cannot make the window's host"
lab_host owner || fail "cannot make the owner's host"
work="$LAB_DIR/report"
mkdir -p "$work/rooms"
cd "$bin" || exit 1

rtt=$(lab_exec a ping -n -c 20 -i 0.05 -W 2 "$(lab_addr server)" |
    sed -n 's/.*time=\([0-9.]*\) ms/\1/p' | sort -n | sed -n 10p)
[[ -n "$rtt" ]] || fail "the window's host does not reach the server"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
LAB_PIDS+=("$!")
for ((i = 0; i < 100; i++)); do [[ -s "$work/display" ]] && break; sleep 0.05; done
[[ -s "$work/display" ]] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

server_at="$(lab_addr server):8787"
lab_spawn server "$work/server.log" "$bin/brimvolt-server" --listen "$server_at" \
    --rooms-dir "$work/rooms"
server_pid=$LAB_PID
for ((i = 0; i < 100; i++)); do
    lab_exec a bash -c "exec 3<>/dev/tcp/${server_at%:*}/8787" 2>/dev/null && break
    sleep 0.1
done
printf 'wait 3000\ntype %s\nkey Enter\nwait 1500\ntype 4\nkey Enter\nwait 600000\n' "$tick" \
    >"$work/owner.keys"
lab_spawn owner "$work/owner.log" "$bin/brimvolt-headless" --join "$server_at/report" \
    --seat 4 --bot 2:hard --bot 3:hard --name owner --keys "$work/owner.keys"
for ((i = 0; i < 50; i++)); do compgen -G "$work/rooms/report-*.rec" >/dev/null && break; sleep 0.1; done
lab_spawn a "$work/window.log" env SDL_AUDIODRIVER=dummy "$bin/brimvolt" --join "$server_at/report" \
    --seat 1 --name ana --timing-log "$work/timing.log"
window_pid=$LAB_PID
for ((i = 0; i < 200; i++)); do
    id=$(xdotool search --onlyvisible --pid "$window_pid" --name '^BrimVOLT' 2>/dev/null | head -n1)
    [[ -n "$id" ]] && break
    sleep 0.05
done
[[ -n "${id:-}" ]] || fail "no window: $(cat "$work/window.log")"
xdotool windowfocus --sync "$id" 2>/dev/null
# The match has started once the owner's five keys (the delay, the menu answer) are in.
for ((i = 0; i < 200; i++)); do
    (($(grep -c ' keyboard:4 ' "$work"/rooms/report-*.rec) >= 5)) && break
    sleep 0.1
done
sleep 0.5
echo "pressing $presses keys of cycle 1 in the match, one every 250 ms"
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$window_pid/stat"; }
cpu_start=$(cpu_ticks)
match_start=$(date +%s.%N)
# A snake up the arena (up, right, right, up, left, left), so that cycle 1 lives through the presses.
snake=(e f f e s s)
for ((i = 0; i < presses; i++)); do
    xdotool key "${snake[i % 6]}"
    sleep 0.25
done
cpu_end=$(cpu_ticks)
match_end=$(date +%s.%N)
sleep 1
kill -TERM "$window_pid"
lab_wait_gone "$window_pid" 10
kill -TERM "$server_pid"
lab_wait_gone "$server_pid" 10

room=$(echo "$work"/rooms/report-*.rec)
[[ -f "$room" ]] || fail "no recording of the room"
# The room's calls of the window's keys, in the order they entered, and the window's log.
grep '^enter .* keyboard:1 ' "$room" | awk '{ print "entry", $2 }' >"$work/entries"
cpu=$(awk -v a="$cpu_start" -v b="$cpu_end" -v s="$match_start" -v e="$match_end" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%.1f", 100 * (b - a) / hz / (e - s) }')
awk -v tick="$tick" -v rtt="$rtt" -v cpu="$cpu" '
    function pct(a, n, p,    i, j, t, k) {
        for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
        k = int((n - 1) * p / 100 + 0.5) + 1
        return a[k]
    }
    FNR == NR { entryCall[++entries] = $2; next }
    $1 == "key" { keyAt[++keys] = $2 }
    $1 == "frame" { frameAt[++frames] = $2; frameCall[frames] = $3 }
    $1 == "rollback" { rollAt[++rolls] = $2; depth[rolls] = $3 }
    $1 == "ahead" { sent = $3; moved = $5; over = $7 }
    END {
        printf "round trip (ping, median): %.1f ms; tick %d ms\n", rtt, tick
        printf "keys sent %d, entered %d; pictures of waits %d\n", keys, entries, frames
        n = keys < entries ? keys : entries
        f = 1; m = 0
        for (i = 1; i <= n; i++) {
            while (f <= frames && (frameCall[f] < entryCall[i] || frameAt[f] < keyAt[i])) f++
            if (f > frames) break
            lat[++m] = (frameAt[f] - keyAt[i]) / 1000
        }
        if (m > 0) {
            for (i = 1; i <= m; i++) { c50[i] = lat[i]; c95[i] = lat[i]; cmax[i] = lat[i] }
            printf "own key to own screen: p50 %.1f ms, p95 %.1f ms, largest %.1f ms over %d keys (target: p50 within %d ms, p95 within %d ms)\n", \
                pct(c50, m, 50), pct(c95, m, 95), pct(cmax, m, 100), m, tick + 5, 2 * tick
        }
        # The match: from the first key of the cycle pressed to the last picture.
        g = 0
        for (i = 2; i <= frames; i++)
            if (frameAt[i - 1] >= keyAt[3]) { gap[++g] = (frameAt[i] - frameAt[i - 1]) / 1000; if (gap[g] > 2 * tick) long++ }
        if (g > 0) {
            for (i = 1; i <= g; i++) { d50[i] = gap[i]; d99[i] = gap[i]; dmax[i] = gap[i] }
            printf "pictures in the match: gap p50 %.1f ms, p99 %.1f ms, largest %.1f ms; %d of %d gaps over two ticks (target: the median stall within one tick)\n", \
                pct(d50, g, 50), pct(d99, g, 99), pct(dmax, g, 100), long + 0, g
        }
        if (sent > 0) {
            seconds = (frameAt[frames] - keyAt[3]) / 1e6
            r = 0
            for (i = 1; i <= rolls; i++) if (rollAt[i] >= keyAt[3]) { e50[++r] = depth[i]; e95[r] = depth[i]; emax[r] = depth[i] }
            printf "running ahead: %.1f rollbacks a second in the match", r / seconds
            if (r > 0) printf ", depth p50 %d, p95 %d, largest %d ticks", pct(e50, r, 50), pct(e95, r, 95), pct(emax, r, 100)
            printf "; keys moved by the room %.1f per thousand (%d of %d); started over %d times\n", 1000 * moved / sent, moved, sent, over
        }
        printf "window CPU in the match: %s %% of a core (target at most 3 %%)\n", cpu
    }' "$work/entries" "$work/timing.log"
# REPORT_KEEP=DIR keeps the logs and recordings there.
[[ -n "${REPORT_KEEP:-}" ]] && cp -r "$work" "$REPORT_KEEP"
exit 0
