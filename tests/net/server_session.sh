# A brimvolt-server for network tests, sourced by bash scripts.
#
#   ns_start_server SERVER [ARG...]   starts SERVER on 127.0.0.1 at a free port (the system picks
#                                     it) with rooms in $NS_WORK/rooms; sets NS_PORT, NS_SERVER_PID
#                                     and NS_WORK (a scratch folder); the log is $NS_WORK/server.log.
#                                     An EXIT trap stops what is left (ns_stop)
#   ns_wait_log TEXT [SECONDS]        waits (default 10 s) for TEXT in the server's log
#   ns_stop_server                    SIGTERM to the server and waits (10 s at most); sets
#                                     NS_SERVER_CODE
#   ns_room_file ROOM                 the room's recording in the rooms folder
#   ns_stop                           kills every process these functions and ns_track started,
#                                     removes NS_WORK (kept with BRIM_KEEP_RUNS set)
#   ns_track PID                      has ns_stop end PID too
#
# BRIM_SERVER_THREADS, when set, is the --threads of every server these tests start (the server's
# own default otherwise: one a core); NS_THREADS holds that option for a script's own servers.
NS_PIDS=()
NS_THREADS=()
[[ -n "${BRIM_SERVER_THREADS:-}" ]] && NS_THREADS=(--threads "$BRIM_SERVER_THREADS")

ns_track() { NS_PIDS+=("$1"); }

ns_stop() {
    local pid
    for pid in "${NS_PIDS[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    for pid in "${NS_PIDS[@]}"; do wait "$pid" 2>/dev/null; done
    NS_PIDS=()
    if [[ -n "${NS_WORK:-}" ]]; then
        if [[ -n "${BRIM_KEEP_RUNS:-}" ]]; then echo "kept $NS_WORK"; else rm -rf "$NS_WORK"; fi
    fi
}

ns_start_server() {
    local server=$1 i
    shift
    NS_WORK=$(mktemp -d "${TMPDIR:-/tmp}/brim-net.$$.XXXXXX")
    trap ns_stop EXIT
    "$server" --listen 127.0.0.1:0 --rooms-dir "$NS_WORK/rooms" "${NS_THREADS[@]}" "$@" \
        </dev/null >/dev/null 2>"$NS_WORK/server.log" &
    NS_SERVER_PID=$!
    ns_track "$NS_SERVER_PID"
    NS_PORT=
    for ((i = 0; i < 100; i++)); do
        NS_PORT=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$NS_WORK/server.log")
        [[ -n "$NS_PORT" ]] && return 0
        sleep 0.05
    done
    echo "the server did not start: $(cat "$NS_WORK/server.log")" >&2
    return 1
}

ns_wait_log() {
    local i
    for ((i = 0; i < ${2:-10} * 20; i++)); do
        grep -qF -- "$1" "$NS_WORK/server.log" && return 0
        sleep 0.05
    done
    return 1
}

ns_stop_server() {
    local i
    kill -TERM "$NS_SERVER_PID" 2>/dev/null
    for ((i = 0; i < 200; i++)); do
        kill -0 "$NS_SERVER_PID" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$NS_SERVER_PID" 2>/dev/null && kill -KILL "$NS_SERVER_PID"
    wait "$NS_SERVER_PID"
    NS_SERVER_CODE=$?
}

ns_room_file() {
    ls "$NS_WORK/rooms/$1"-*.rec 2>/dev/null | head -1
}
