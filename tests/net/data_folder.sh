#!/usr/bin/env bash
# The server's rooms find the data files whatever folder the server was started from: a built
# server started elsewhere plays a room to its menu, and a server with no data files anywhere
# refuses to start with a sentence that names the file, instead of rooms that end at the menu.
#
#   data_folder.sh SERVER HEADLESS
set -uo pipefail
server=$(realpath "$1")
headless=$(realpath "$2")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/server_session.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

elsewhere=$(mktemp -d)
cleanup() { ns_stop; rm -rf "$elsewhere"; }
cd "$elsewhere" || exit 1
ns_start_server "$server" --empty-timeout 1 || exit 1
trap cleanup EXIT
# The owner answers the delay and leaves at the menu: a room without its data files would
# stop at the graphics start instead, with exit 1.
printf 'wait 300\ntype 5\nkey Enter\nwait 400\ntype 5\nkey Enter\nwait 600\nkey x\n' >"$NS_WORK/owner.keys"
(cd "$(dirname "$headless")" && timeout 30 ./"$(basename "$headless")" \
    --join "127.0.0.1:$NS_PORT/far" --name owner --seat 1 --keys "$NS_WORK/owner.keys" \
    >/dev/null 2>"$NS_WORK/owner.err")
code=$?
[[ $code == 0 ]] || fail "a room of a server started elsewhere ended with $code: $(cat "$NS_WORK/owner.err")"
ns_stop_server

# A lone copy of the server has no data files beside it, and none where it is started.
mkdir "$elsewhere/lone"
cp "$server" "$elsewhere/lone/brimvolt-server"
(cd "$elsewhere/lone" && timeout 10 ./brimvolt-server --listen 127.0.0.1:0 "${NS_THREADS[@]}" \
    --rooms-dir "$elsewhere/rooms" </dev/null >/dev/null 2>"$elsewhere/lone.err")
code=$?
[[ $code == 1 ]] || fail "a server without its data files ended with $code, not 1"
grep -q "cannot start: the data file EGAVGA.BGI in .* is missing" "$elsewhere/lone.err" ||
    fail "a server without its data files does not say why: $(cat "$elsewhere/lone.err")"

((failures == 0)) && echo "the rooms find their data files from anywhere; without them the server refuses"
((failures == 0))
