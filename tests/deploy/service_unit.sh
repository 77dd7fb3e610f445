#!/usr/bin/env bash
# The systemd unit the package ships: systemd's own check finds nothing wrong with it, it runs the
# server as a user made for it, keeps the rooms in its state folder and names the server where
# the package installs it. Arguments: the configured unit, the package's server path, the built
# server. Skipped (77) without systemd-analyze.
set -uo pipefail
unit="$1" installed="$2" server="$3"
command -v systemd-analyze >/dev/null || { echo "skipped: no systemd-analyze"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

grep -qx "ExecStart=$installed --rooms-dir %S/brimvolt/rooms \$BRIMVOLT_SERVER_OPTIONS" "$unit" ||
    fail "the unit does not start $installed with the rooms in its state folder"
grep -qx 'DynamicUser=yes' "$unit" || fail "the unit does not run as a user of its own"
grep -qx 'StateDirectory=brimvolt/rooms' "$unit" || fail "the unit has no state folder for the rooms"
# systemd checks that the program exists: the built one stands in for the installed one.
sed "s|^ExecStart=$installed|ExecStart=$(realpath "$server")|" "$unit" >"$work/brimvolt-server.service"
systemd-analyze verify --man=no "$work/brimvolt-server.service" >"$work/verify.log" 2>&1 ||
    fail "systemd-analyze: $(cat "$work/verify.log")"
[[ ! -s "$work/verify.log" ]] || fail "systemd-analyze: $(cat "$work/verify.log")"
echo "the unit is sound"
