#!/usr/bin/env bash
# Rooms of four people at delay 10 with the server pinned to 1, 2 and 4 cores, its rooms'
# processes and the clients on the others: tick rate, stream lateness p99, the server's CPU and
# memory a room, bytes a client a second. Printed, never asserted.
#
#   scripts/cores-report.sh [BUILD] [ROOMS-A-CORE...]      (default: build, 50 100 200)
#
# BRIM_SERVER_CPUS lists the CPUs the server takes its cores from, in order (default 0-3); the
# rooms and clients get every other CPU of the machine. BRIM_SERVER_THREADS starts the server with
# that many io threads on every row (its default: one for each core it is given).
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
shift || true
perCore=("$@")
[[ ${#perCore[@]} -gt 0 ]] || perCore=(50 100 200)
bench="$build/bench/bin/net_bench"
server="$build/bin/brimvolt-server"
[[ -x $bench && -x $server ]] || { echo "cores-report: build $build first (ninja -C $build)" >&2; exit 1; }

# The CPUs of a list such as 0-3,8, one a line.
expand() {
    local part
    for part in ${1//,/ }; do
        if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
    done
}
mapfile -t serverCpus < <(expand "${BRIM_SERVER_CPUS:-0-3}")
mapfile -t allCpus < <(expand "$(cut -d- -f1- /sys/devices/system/cpu/online)")
status=0
for cores in 1 2 4; do
    [[ ${#serverCpus[@]} -ge $cores ]] || { echo "cores-report: fewer than $cores server CPUs" >&2; break; }
    taken=("${serverCpus[@]:0:cores}")
    rest=()
    for cpu in "${allCpus[@]}"; do
        [[ " ${taken[*]} " == *" $cpu "* ]] || rest+=("$cpu")
    done
    rows=()
    for n in "${perCore[@]}"; do rows+=(--people $((n * cores))); done
    echo "== the server on $cores core(s): CPU ${taken[*]}"
    threads=()
    [[ -n "${BRIM_SERVER_THREADS:-}" ]] && threads=(--threads "$BRIM_SERVER_THREADS")
    "$bench" "$server" --seconds 5 "${rows[@]}" --server-cpus "$(IFS=,; echo "${taken[*]}")" \
        --room-cpus "$(IFS=,; echo "${rest[*]}")" "${threads[@]}" || status=1
done
exit $status
