#!/usr/bin/env bash
# The network lab: a room played between network namespaces on one bridge, the server in one and
# each client in its own, every client's link delayed by 40 ms ± 10 ms each way (80 ms ± 20 ms
# round trip) and losing 2 % of its TCP packets (tests/netlab/netlab.sh). Needs root and the
# lab's tools (scripts/debian-packages-test.txt); skipped (77) with a message otherwise.
# Everything it makes is removed when it ends, also when it fails or is interrupted.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="$here/build/bin"
# shellcheck source=../netlab/netlab.sh
source "$here/tests/netlab/netlab.sh"

fail() {
    echo "network lab: $*" >&2
    exit 1
}
trap lab_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

lab_init || exit $?
echo "making the lab: a server and three clients at 80 ms ± 20 ms round trip, 2 % loss"
lab_host server || fail "cannot make the server's host"
for client in a b c; do
    lab_host "$client" 40 10 20 || fail "cannot make client $client's host"
done

# The lab is what it says: each client reaches the server with the round trip it was given.
command -v ping >/dev/null || fail "no ping (iputils-ping)"
for client in a b c; do
    lab_exec "$client" ping -n -c 12 -i 0.05 -W 2 "$(lab_addr server)" >"$LAB_DIR/ping-$client" ||
        fail "client $client does not reach the server: $(cat "$LAB_DIR/ping-$client")"
    median=$(sed -n 's/.*time=\([0-9.]*\) ms/\1/p' "$LAB_DIR/ping-$client" | sort -n | sed -n 6p)
    echo "client $client: round trip to the server, median ${median} ms"
    awk -v m="$median" 'BEGIN { exit !(m >= 55 && m <= 130) }' ||
        fail "client $client's round trip is ${median} ms, not about 80"
done
