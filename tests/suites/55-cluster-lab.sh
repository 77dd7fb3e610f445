#!/usr/bin/env bash
# Several servers behind nginx, in the network lab (tests/netlab/netlab.sh): three brimvolt-servers
# and one Redis, each in a namespace of its own, nginx in front with the shipped cluster
# configuration (packaging/nginx/brimvolt-cluster.conf), and six hosts of clients that open rooms
# through nginx (six, so that each stays within the connections nginx allows one address); the
# servers take nginx as a trusted proxy, so that they see each client host; a host here makes ten
# rooms at once, more than a stranger may, so the rooms per address are not limited.
# Every client of a room must reach the same server; GET /rooms on any server must
# list every room; a server killed must see its rooms leave the list within the directory's expiry,
# and a room of its name made again on another. Needs root, nginx, redis-server and the lab's tools
# (scripts/debian-packages-test.txt); skipped (77) with a message otherwise. Everything it makes
# is removed when it ends, also when it fails or is interrupted.
set -uo pipefail
# The clients of a killed server end with it here: the test watches its rooms leave the list, and
# makes one again by hand.
export BRIMVOLT_RECONNECT_SECONDS=0
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="$here/build/bin"
rooms_count="${BRIM_CLUSTER_ROOMS:-60}"
refresh=1 # seconds between the directory's writes; an entry lives 3 of them
# shellcheck source=../netlab/netlab.sh
source "$here/tests/netlab/netlab.sh"

fail() {
    echo "cluster lab: $*" >&2
    for log in "${LAB_DIR:-/nonexistent}"/play/{s1,s2,s3,nginx-error,redis}.log; do
        [[ -s "$log" ]] && { echo "--- ${log##*/}" >&2; tail -5 "$log" >&2; }
    done
    exit 1
}
trap 'trap "" INT TERM; lab_cleanup' EXIT # the cleanup runs whole, even when interrupted
trap 'exit 130' INT
trap 'exit 143' TERM

for tool in nginx redis-server curl python3; do
    command -v "$tool" >/dev/null || { echo "skipped: no $tool (see scripts/debian-packages-test.txt)"; exit 77; }
done
for tool in brimvolt-server brimvolt-headless; do
    [[ -x "$bin/$tool" ]] || { echo "skipped: $bin/$tool is not built"; exit 77; }
done
"$bin/brimvolt-server" --redis 127.0.0.1:1 --help >/dev/null 2>&1 ||
    { echo "skipped: brimvolt-server was built without its Redis client (libhiredis-dev)"; exit 77; }
lab_init || exit $?
echo "making the lab: nginx, Redis, three servers, six hosts of clients"
client_hosts=(ca cb cc cd ce cf)
for host in front redis s1 s2 s3 "${client_hosts[@]}"; do
    lab_host "$host" || fail "cannot make the host $host"
done
work="$LAB_DIR/play"
mkdir -p "$work/nginx/logs"
cd "$bin" || exit 1 # where the data files are
port=8787 # each server's namespace is its own: no one else listens there
front="$(lab_addr front):8080"

# Waits up to SECONDS for HOST to answer on ADDRESS:PORT, as seen from host ca.
await_port() {
    local address="$1" seconds="$2" tries
    for ((tries = 0; tries < seconds * 10; tries++)); do
        lab_exec ca bash -c "exec 3<>/dev/tcp/${address%:*}/${address#*:}" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

lab_spawn redis "$work/redis.log" redis-server --bind "$(lab_addr redis)" --port 6379 \
    --save '' --appendonly no --protected-mode no
await_port "$(lab_addr redis):6379" 10 || fail "Redis does not answer"

declare -A server_pid=()
for s in s1 s2 s3; do
    lab_spawn "$s" "$work/$s.log" "$bin/brimvolt-server" --listen "$(lab_addr "$s"):$port" \
        --rooms-dir "$work/rooms-$s" --no-site --redis "$(lab_addr redis):6379" \
        --public-address "$(lab_addr "$s"):$port" --redis-refresh "$refresh" \
        --trusted-proxy "$(lab_addr front)" --max-rooms-per-address 0 --rooms-per-minute 0
    server_pid[$s]=$LAB_PID
done
for s in s1 s2 s3; do
    await_port "$(lab_addr "$s"):$port" 10 || fail "server $s does not answer"
done

# nginx by the shipped configuration: its three example servers are the lab's, and it listens
# without TLS (the TLS front has its own test, tests/deploy/tls_front.sh).
shipped="$here/packaging/nginx/brimvolt-cluster.conf"
upstreams="server $(lab_addr s1):$port max_fails=1 fail_timeout=10s; server $(lab_addr s2):$port max_fails=1 fail_timeout=10s; server $(lab_addr s3):$port max_fails=1 fail_timeout=10s;"
sed -E -e '/^\s*server 192\.0\.2\.[0-9]+:8787 /d' \
    -e "s|^(\s*hash \\\$brimvolt_room consistent;)|\1 $upstreams|" \
    -e "s|listen 443 ssl;|listen $front;|" -e '/listen \[::\]:443/d' -e '/^\s*ssl_/d' \
    "$shipped" >"$work/nginx/cluster.conf"
grep -q "hash \$brimvolt_room consistent; server $(lab_addr s1)" "$work/nginx/cluster.conf" ||
    fail "the shipped configuration's upstream lines moved"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx-error.log info;
events { worker_connections 1024; }
http {
    access_log $work/nginx-access.log;
    include $work/nginx/cluster.conf;
}
CONF
lab_spawn front "$work/nginx.log" nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;'
await_port "$front" 10 || fail "nginx does not listen: $(cat "$work/nginx.log")"

# The rooms, each with two players who open it through nginx; they stay at the room's first prompt
# until the test ends them.
room_name() { printf 'c%s-%02d' "$$" "$1"; }
echo "$rooms_count rooms through nginx, two players each"
for ((i = 0; i < rooms_count; i++)); do
    room=$(room_name "$i")
    for seat in 1 2; do
        host=${client_hosts[$(((2 * i + seat) % ${#client_hosts[@]}))]}
        lab_spawn "$host" "$work/client-$room-$seat.log" "$bin/brimvolt-headless" \
            --join "$front/$room" --seat "$seat" --name "p$seat"
    done
done

# Every client joined, each room on one server only.
joins_total() { cat "$work"/s{1,2,3}.log 2>/dev/null | grep -c ' joined as seat:'; }
for ((tries = 0; tries < 600; tries++)); do
    (($(joins_total) >= 2 * rooms_count)) && break
    sleep 0.1
done
(($(joins_total) == 2 * rooms_count)) ||
    fail "$(joins_total) of $((2 * rooms_count)) clients joined their rooms"
declare -A home=()
for ((i = 0; i < rooms_count; i++)); do
    room=$(room_name "$i")
    on=()
    for s in s1 s2 s3; do
        count=$(grep -c "^brimvolt-server: room $room: .* joined as seat:" "$work/$s.log")
        ((count == 2)) && on+=("$s")
        ((count == 1)) && fail "room $room: one of its clients reached $s, the other another server"
    done
    ((${#on[@]} == 1)) || fail "room $room is on ${#on[@]} servers: ${on[*]}"
    home[$room]=${on[0]}
done
for s in s1 s2 s3; do
    n=$(grep -c "^brimvolt-server: room .*: made by " "$work/$s.log")
    echo "server $s: $n rooms"
    # (With few rooms a server may by chance get none.)
    ((n > 0 || rooms_count < 30)) || fail "server $s got no room: the hash sends every room elsewhere"
done

# Prints the names GET /rooms lists at ADDRESS (from host ca), one a line.
listed() {
    lab_exec ca curl -s --max-time 3 "http://$1/rooms" |
        python3 -c 'import json, sys; [print(r["name"]) for r in json.load(sys.stdin)["rooms"]]' 2>/dev/null
}
# Waits up to SECONDS until ADDRESS lists exactly the rooms named in the file WANTED.
await_listing() {
    local address="$1" wanted="$2" seconds="$3" tries
    for ((tries = 0; tries < seconds * 5; tries++)); do
        listed "$address" | sort >"$work/listed" && cmp -s "$work/listed" "$wanted" && return 0
        sleep 0.2
    done
    return 1
}
for ((i = 0; i < rooms_count; i++)); do room_name "$i"; echo; done | sort >"$work/all"
for address in "$(lab_addr s1):$port" "$(lab_addr s2):$port" "$(lab_addr s3):$port" "$front"; do
    await_listing "$address" "$work/all" 10 ||
        fail "GET /rooms at $address lists $(wc -l <"$work/listed") rooms, not the $rooms_count"
done
echo "GET /rooms on each server and through nginx lists all $rooms_count rooms"

# One server killed without a word: its rooms leave the list when their entries expire.
victim=s2
for room in "${!home[@]}"; do [[ ${home[$room]} == "$victim" ]] || echo "$room"; done | sort >"$work/left"
kill -KILL "${server_pid[$victim]}"
wait "${server_pid[$victim]}" 2>/dev/null
killed_at=$(date +%s.%N)
# An entry lives 3 refreshes; a server reads the directory back once a refresh.
await_listing "$(lab_addr s1):$port" "$work/left" $((4 * refresh + 4)) ||
    fail "$victim's rooms did not leave the list: $(comm -13 "$work/left" "$work/listed" | wc -l) stay"
gone=$(awk -v a="$killed_at" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
echo "server $victim killed: its $(($(wc -l <"$work/all") - $(wc -l <"$work/left"))) rooms left the list in ${gone} s (entries live $((3 * refresh)) s)"
listed "$(lab_addr s3):$port" | sort | cmp -s - "$work/left" || fail "s3 lists other rooms than s1"

# A room of the killed server, opened again through nginx, is made on another server.
for room in "${!home[@]}"; do [[ ${home[$room]} == "$victim" ]] && break; done
lab_spawn ca "$work/client-again.log" "$bin/brimvolt-headless" --join "$front/$room" --seat 1 \
    --name again
for ((tries = 0; tries < 100; tries++)); do
    grep -q "room $room: again .* joined as seat:1" "$work/s1.log" "$work/s3.log" && break
    sleep 0.1
done
moved=$(grep -l "room $room: again .* joined as seat:1" "$work/s1.log" "$work/s3.log")
[[ -n "$moved" ]] || fail "room $room, opened again, reached no server: $(tail -3 "$work/client-again.log")"
echo "room $room opened again: made on $(basename "$moved" .log)"
echo "three servers behind nginx: each room on one server, every room listed, a killed server's rooms gone"
