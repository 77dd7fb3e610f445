#!/usr/bin/env bash
# The deployment's whole path: a client reaches a room through Debian's nginx with TLS in front of
# brimvolt-server, nginx configured by the example the package ships (packaging/nginx/), with a
# self-signed certificate that the client's side checks. The client's TLS is socat's (the
# native client speaks plain WebSocket; TLS is the front's work), so the bytes that reach nginx
# are those a browser's wss:// sends. The client plays a whole session; it ends with the room's
# exit code and its recording equals the server's byte for byte.
# Arguments: brimvolt-server, brimvolt-headless. Skipped (77) without nginx, socat or openssl.
set -uo pipefail
server="$(realpath "$1")"
headless="$(realpath "$2")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/free_port.sh"
for tool in nginx socat openssl ss; do
    command -v "$tool" >/dev/null || { echo "skipped: no $tool (scripts/debian-packages-test.txt)"; exit 77; }
done

work=$(mktemp -d "/tmp/tls-front-$$-XXXX")
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do
        for ((i = 0; i < 50; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
fail() {
    echo "FAIL: $*"
    for log in "$work"/*.log; do [[ -s "$log" ]] && { echo "--- $(basename "$log")"; tail -20 "$log"; }; done
    exit 1
}
# Waits up to 10 s for something to listen on PORT.
await_port() {
    local tries
    for ((tries = 0; tries < 100; tries++)); do
        [[ -n $(ss -Htln "sport = :$1") ]] && return 0
        sleep 0.1
    done
    return 1
}

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
    -addext subjectAltName=DNS:localhost,IP:127.0.0.1 \
    -keyout "$work/key.pem" -out "$work/cert.pem" >"$work/openssl.log" 2>&1 ||
    fail "cannot make a certificate"

server_port=$(free_port) || exit 1
cd "$(dirname "$headless")" || exit 1 # where the data files are
"$server" --listen "127.0.0.1:$server_port" --rooms-dir "$work/rooms" >"$work/server.log" 2>&1 &
pids+=("$!")
await_port "$server_port" || fail "the server does not listen"

# The shipped example, with this test's ports and certificate.
nginx_port=$(free_port) || exit 1
mkdir -p "$work/nginx/logs"
sed -e "s|listen 443 ssl;|listen 127.0.0.1:$nginx_port ssl;|" -e '/listen \[::\]:443/d' \
    -e "s|127.0.0.1:8787|127.0.0.1:$server_port|" \
    -e "s|/etc/ssl/certs/play.example.org.pem|$work/cert.pem|" \
    -e "s|/etc/ssl/private/play.example.org.key|$work/key.pem|" \
    "$here/../../packaging/nginx/brimvolt.conf" >"$work/nginx/brimvolt.conf"
grep -q "$work/key.pem" "$work/nginx/brimvolt.conf" || fail "the example's certificate lines moved"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx.log info;
events { worker_connections 64; }
http {
    access_log $work/access.log;
    include $work/nginx/brimvolt.conf;
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' >"$work/nginx-out.log" 2>&1 &
pids+=("$!")
await_port "$nginx_port" || fail "nginx does not listen"

# TLS on the client's side, the certificate checked against the one made above.
tunnel_port=$(free_port) || exit 1
socat "TCP-LISTEN:$tunnel_port,bind=127.0.0.1,reuseaddr" \
    "OPENSSL:127.0.0.1:$nginx_port,cafile=$work/cert.pem,verify=1,commonname=localhost" \
    >"$work/socat.log" 2>&1 &
pids+=("$!")
await_port "$tunnel_port" || fail "socat does not listen"

# The owner on cycle 1 against a bot: the delay, a two-player match that cycle 1 loses by
# running into the wall, the outcome, quitting, the farewell.
cat >"$work/session.keys" <<'KEYS'
wait 100
type 5
key Enter
wait 500
type 2
key Enter
wait 9000
key Enter
wait 500
type 5
key Enter
wait 500
key Enter
KEYS
timeout 60 "$headless" --join "127.0.0.1:$tunnel_port/tls" --seat 1 --bot 2:hard \
    --keys "$work/session.keys" --record "$work/client.rec" --final-shot "$work/final.png" \
    --out "$work/shots" >"$work/client.log" 2>&1
code=$?
[[ $code == 0 ]] || fail "the client ended with $code, not the farewell's 0"
grep -q '"GET /[^ ]* HTTP/1.1" 101 ' "$work/access.log" ||
    fail "nginx did not pass the WebSocket on: $(cat "$work/access.log")"
rooms=("$work"/rooms/tls-*.rec)
[[ ${#rooms[@]} == 1 && -s "${rooms[0]}" ]] || fail "no one recording of the room: ${rooms[*]}"
cmp "${rooms[0]}" "$work/client.rec" || fail "the client's recording differs from the room's"
[[ -s "$work/final.png" ]] || fail "no final picture"
echo "a whole session through nginx and TLS: exit 0, the room's recording"
