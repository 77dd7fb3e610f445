#!/usr/bin/env bash
# The name a client takes when it is given none: a long login name is shortened to the protocol's
# limit (a client with --seat is not refused as a malformed hello), and a client without --seat
# on the owner's account is another player (a spectator beside the owner does not take the
# owner's connection).
#
#   default_names.sh SERVER HEADLESS
set -uo pipefail
server=$(realpath "$1")
headless=$(realpath "$2")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/server_session.sh"
cd "$(dirname "$headless")" || exit 1  # where the data files are
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

ns_start_server "$server" --empty-timeout 1 || exit 1
addr=127.0.0.1:$NS_PORT
login=abcdefghijklmnopqrstuvwxyz012345  # 32 characters, the longest a name may be

# Each client stops at a time limit of program time (exit 4), which follows the room's clock.
USER=$login "$headless" --join "$addr/long" --seat 2 --max-ms 300 >/dev/null 2>"$NS_WORK/long.err"
code=$?
[[ $code == 4 ]] || fail "a 32-character login with --seat 2: exit $code, expected 4: $(cat "$NS_WORK/long.err")"
grep -q "room long: ${login:0:30}-2 (.*) joined as seat:2" "$NS_WORK/server.log" ||
    fail "the long login's seat name is not shortened to 32 characters"

USER=sam "$headless" --join "$addr/pair" --max-ms 3000 >/dev/null 2>"$NS_WORK/owner.err" &
owner=$!
ns_track $owner
ns_wait_log "room pair: made by sam" || fail "the owner did not make the room"
USER=sam "$headless" --join "$addr/pair" --watch --max-ms 300 >/dev/null 2>"$NS_WORK/watch.err"
code=$?
[[ $code == 4 ]] || fail "the spectator beside the owner: exit $code, expected 4: $(cat "$NS_WORK/watch.err")"
wait $owner
code=$?
[[ $code == 4 ]] || fail "the owner beside its spectator: exit $code, expected 4: $(cat "$NS_WORK/owner.err")"
[[ $(grep -c "room pair: sam_[0-9]* (.*) joined as" "$NS_WORK/server.log") == 2 ]] ||
    fail "the owner and the spectator did not join under two names of their own"

if ((failures)); then
    echo "--- server log"
    cat "$NS_WORK/server.log"
fi
[[ $failures == 0 ]] && echo "all passed"
((failures == 0))
