#!/usr/bin/env bash
# Hostile clients on loopback, each from an address of its own (127.0.0.N), while a legitimate
# room plays a match: every attack of the table gets its refusal, a sentence to the client and a
# line in the log, and the room plays on untouched, its recording its owner's. Last, a room's process
# killed: the log says by what signal.
#
#   hostile.sh SERVER HEADLESS WS_PROBE
set -uo pipefail
server=$(realpath "$1")
headless=$(realpath "$2")
probe=$(realpath "$3")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/server_session.sh"
# A client of a stopped server ends with it here, joining nothing again.
export BRIMVOLT_RECONNECT_SECONDS=0
cd "$(dirname "$headless")" || exit 1  # where the data files are
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

ns_start_server "$server" --empty-timeout 0 --max-connections 30 \
    --max-connections-per-address 4 --rooms-per-minute 3 --max-rooms-per-address 2 \
    --max-bot-rooms-per-address 1 --log-lines-per-minute 6 --trusted-proxy 127.0.0.9 \
    --allowed-origin https://friends.example || exit 1
work=$NS_WORK
addr=127.0.0.1:$NS_PORT

# The legitimate room: its owner and three bots play on; someone watches.
printf 'wait 300\ntype 5\nkey Enter\nwait 400\ntype 4\nkey Enter\n' >"$work/owner.keys"
"$headless" --join "$addr/real" --name owner --seat 1 --bot 2:hard --bot 3:hard --bot 4:hard \
    --keys "$work/owner.keys" --record "$work/owner.rec" >/dev/null 2>"$work/owner.err" &
owner=$!
ns_track $owner
ns_wait_log "room real: made by owner" || fail "the room was not made"
"$headless" --join "$addr/real" --name fan --watch --record "$work/fan.rec" >/dev/null 2>&1 &
ns_track $!
ns_wait_log "room real: fan (" || fail "the watcher did not join"

# probe NAME FROM SCRIPT [SECONDS]: a probe from 127.0.0.FROM in the background, SCRIPT (printf's
# escapes) its lines, its output in NAME.out; killed after SECONDS (default 5) if the server has
# not closed it by then.
held=()
probe() {
    local name=$1 from=$2 script=$3 seconds=${4:-5}
    printf "$script" | WS_PROBE_FROM=127.0.0.$from timeout "$seconds" "$probe" 127.0.0.1 \
        "$NS_PORT" >"$work/$name.out" 2>&1 &
    held+=($!)
    ns_track $!
}
release() {  # ends every probe still running
    local pid
    for pid in "${held[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${held[@]}"; do wait "$pid" 2>/dev/null; done
    held=()
    sleep 0.3  # for the server to see them gone
}
expect_out() {  # NAME TEXT WHAT
    grep -qF -- "$2" "$work/$1.out" || fail "$3: no '$2' for $1: $(head -c 300 "$work/$1.out")"
}
expect_log() {  # TEXT WHAT
    ns_wait_log "$1" 5 || fail "$2: no '$1' in the log"
}
count_out() {  # TEXT NAME...: how many of the outputs hold TEXT
    local text=$1 n=0 name
    shift
    for name in "$@"; do grep -qF -- "$text" "$work/$name.out" && n=$((n + 1)); done
    echo $n
}

# --- The table: one attack a row.

connections_per_address() {  # six connections from one address, four allowed
    local i
    for i in 1 2 3 4 5 6; do probe "conn$i" 2 "!sleep 1500\n" 3; done
    sleep 2
    n=$(count_out "refused full your address has 4 connections here, the most it may" \
        conn1 conn2 conn3 conn4 conn5 conn6)
    [[ $n == 2 ]] || fail "connections per address: $n refused, expected 2"
    expect_log "refused 127.0.0.2:" "connections per address"
    release
}

connections_in_all() {  # 32 connections from eight addresses: past 30 in all, closed at once
    local from i
    for from in 20 21 22 23 24 25 26 27; do
        for i in 1 2 3 4; do probe "all$from-$i" "$from" "!sleep 1500\n" 3; done
    done
    expect_log "the server holds 30 connections" "connections in all"
    release
}

rooms_a_minute() {  # a fourth room in a minute from one address
    local i
    for i in 1 2 3; do
        probe "minute$i" 10 "hello 1 !build minute$i m seat:1 -\n!sleep 100\n!quit\n"
        ns_wait_log "room minute$i: closed" 5 || fail "room minute$i did not close"
    done
    probe minute4 10 "hello 1 !build minute4 m seat:1 -\n"
    sleep 0.5
    expect_out minute4 "refused full your address made 3 rooms in the last minute" "rooms a minute"
    expect_log "refused m (127.0.0.10:" "rooms a minute"
    release
}

rooms_at_once() {  # a third room open at once from one address
    probe once1 11 "hello 1 !build once1 a seat:1 -\n"
    probe once2 11 "hello 1 !build once2 b seat:1 -\n"
    ns_wait_log "room once2: made" 5
    probe once3 11 "hello 1 !build once3 c seat:1 -\n"
    sleep 0.5
    expect_out once3 "refused full your address has 2 rooms open here, the most it may" \
        "rooms at once"
    release
}

bot_rooms() {  # a second room of computer players from one address, and one for no player
    probe bots1 12 "hello 1 !build bots1 a seat:1 2:hard,3:hard,4:hard\n"
    ns_wait_log "room bots1: made" 5
    probe bots2 12 "hello 1 !build bots2 b seat:1 2:hard,3:hard,4:hard\n"
    probe bots3 13 "hello 1 !build bots3 c watch 1:hard,2:hard\n"
    sleep 0.5
    expect_out bots2 "refused full your address has as many rooms with computer players" \
        "bot rooms"
    # Watching never makes a room, so neither does it make one of computer players for nobody.
    expect_out bots3 "refused room there is no room named bots3 to watch" "a bot room for nobody"
    release
}

ping_frames() {  # pings, no messages: they count all the same
    probe pings 13 "!ping 300\n"
    sleep 0.5
    expect_out pings "refused flood" "ping frames"
    expect_log "closed 127.0.0.13:" "ping frames"
    release
}

empty_continuations() {  # a message that never ends, in frames of nothing
    probe frames 14 "!frag 20000\n" 12
    sleep 2
    expect_out frames "refused flood too much sent too fast" "empty continuations"
    release
}

log_lines() {  # a watcher who says its picture differs 60 times: a few lines, then a summary
    probe liar 15 "hello 1 !build real liar watch -\n!repeat 60 mismatch 5 0000000000000000\n!sleep 300\n!quit\n"
    sleep 1
    ns_wait_log "liar (" || fail "the liar did not join"
    release
    ns_wait_log "more lines about liar (" 5 || fail "log lines: no summary of the lines held back"
    n=$(grep -c "liar (.*)'s picture differs" "$work/server.log")
    ((n <= 10)) || fail "log lines: $n lines of one connection's mismatches"
}

forwarded_for() {  # the client behind the named proxy is known; anyone else's header is not
    WS_PROBE_FORWARDED="203.0.113.9, 198.51.100.7" \
        probe proxied 9 "hello 1 !build real proxied watch -\n!sleep 300\n!quit\n"
    WS_PROBE_FORWARDED="198.51.100.8" probe forger 16 "hello 1 !build real forger watch -\n!sleep 300\n!quit\n"
    sleep 1
    expect_log "proxied (198.51.100.7 via 127.0.0.9:" "X-Forwarded-For from the proxy"
    expect_log "forger (127.0.0.16:" "X-Forwarded-For from a stranger"
    grep -q "198.51.100.8" "$work/server.log" && fail "a stranger's X-Forwarded-For was believed"
    release
}

origins() {  # a stranger's page is refused; the server's own, a friend's, and none are not
    WS_PROBE_ORIGIN=https://evil.example probe evil 17 "hello 1 !build real page1 watch -\n!sleep 200\n!quit\n"
    WS_PROBE_ORIGIN=https://friends.example probe friend 18 "hello 1 !build real page2 watch -\n!sleep 200\n!quit\n"
    WS_PROBE_ORIGIN="http://127.0.0.1:$NS_PORT" probe own 19 "hello 1 !build real page3 watch -\n!sleep 200\n!quit\n"
    sleep 1
    expect_out evil "handshake was declined" "a stranger's page"
    expect_log "refused 127.0.0.17:" "a stranger's page"
    expect_log "page2 (127.0.0.18:" "a friend's page"
    expect_log "page3 (127.0.0.19:" "the server's own page"
    release
}

build_told() {  # another build is refused without being told the server's
    probe other 28 "hello 1 0.0-other real stranger watch -\n"
    sleep 0.5
    expect_out other "refused build the client is build 0.0-other and the server another;" \
        "another build"
    release
}

room_killed() {  # a room's process killed: the log says by what, and it starts again from its recording
    local pid victim=
    probe victim 29 "hello 1 !build victim v seat:1 -\n"
    ns_wait_log "room victim: made" 5
    for pid in $(pgrep -P "$NS_SERVER_PID"); do
        tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q -- "--room victim " && victim=$pid
    done
    if [[ -z $victim ]]; then
        fail "no process for the room victim"
    else
        kill -KILL "$victim"
        expect_log "room victim: its process was killed by signal 9; started again from" \
            "a room killed"
        grep -q "room victim: the program ended" "$work/server.log" &&
            fail "a room killed was logged as its program's end"
    fi
    release
}

for attack in connections_per_address connections_in_all rooms_a_minute rooms_at_once bot_rooms \
    ping_frames empty_continuations log_lines forwarded_for origins build_told room_killed; do
    $attack
done

# The room played on through it all: its owner is there, and nothing of it was refused.
kill -0 $owner 2>/dev/null || fail "the owner did not stay: $(cat "$work/owner.err")"
grep -E "closed (owner|fan) |refused (owner|fan) " "$work/server.log" &&
    fail "the legitimate room's clients were refused"
grep -q "differs at call" <(grep -v liar "$work/server.log") && fail "a picture disagreed"
ns_stop_server
wait $owner
# The room stopped with the server, its recording cut there; before the cut it is the owner's.
real_room=$(ns_room_file real)
[[ $(tail -n 1 "$real_room") == cut ]] || fail "the stopped room's recording is not cut"
cmp -s <(head -n -1 "$real_room") "$work/owner.rec" || fail "the owner's recording differs from the room's"

if ((failures)); then
    echo "--- server log"
    cat "$work/server.log"
fi
[[ $failures == 0 ]] && echo "all passed"
((failures == 0))
