# A network lab on this machine, for the tests that play over a network: network namespaces on
# one bridge, one namespace a host, each host with a link that may delay (vde_switch and
# wirefilter, as this kernel has no netem) and lose (nftables) packets. Sourced by a suite;
# everything it makes is named with the suite's process id and removed by lab_cleanup, which the
# suite runs on EXIT, INT and TERM.
#
#   lab_init            -- checks the tools, makes the bridge; returns 77 with a message if it cannot
#   lab_host NAME [MS JITTER LOSS_PER_MILLE]
#                       -- a host on the bridge at $(lab_addr NAME); MS and JITTER delay each
#                          direction of its link, LOSS drops that share of its TCP packets
#   lab_exec NAME CMD.. -- runs CMD inside the host
#   lab_spawn NAME LOG CMD..
#                       -- starts CMD in the background inside the host; its pid is LAB_PID, and
#                          lab_cleanup ends it if it is still running
#   lab_cut NAME / lab_mend NAME
#                       -- drops every packet to and from the host, and lets them through again
#   lab_cleanup         -- ends what was started and removes every namespace
#
# Addresses come from 198.18.0.0/24, the range set aside for benchmarking networks; the bridge
# has no link to this machine's own network, so nothing sent in the lab leaves it.

LAB_ID="bv$$"
LAB_DIR=""
LAB_SWITCH="${LAB_ID}sw"
LAB_HOSTS=()
LAB_PIDS=()
LAB_TOOLS=()
LAB_HOLD=""
declare -A LAB_ADDRS=()

lab_log() { echo "lab: $*" >&2; }

lab_init() {
    if [[ $(id -u) -ne 0 ]]; then
        echo "skipped: network namespaces need root"
        return 77
    fi
    local tool
    for tool in ip nft vde_switch wirefilter setsid; do
        command -v "$tool" >/dev/null || { echo "skipped: no $tool (see scripts/debian-packages-test.txt)"; return 77; }
    done
    [[ -c /dev/net/tun ]] || { echo "skipped: no /dev/net/tun for the delaying links"; return 77; }
    LAB_DIR=$(mktemp -d "/tmp/netlab-$$-XXXX")
    if ! ip netns add "$LAB_SWITCH" 2>"$LAB_DIR/netns.err"; then
        echo "skipped: network namespaces cannot be made here: $(cat "$LAB_DIR/netns.err")"
        rm -rf "$LAB_DIR"
        LAB_DIR=""
        return 77
    fi
    ip -n "$LAB_SWITCH" link set lo up &&
        ip -n "$LAB_SWITCH" link add br0 type bridge &&
        ip -n "$LAB_SWITCH" link set br0 up || { lab_log "cannot make the bridge"; return 1; }
}

lab_addr() { echo "${LAB_ADDRS[$1]}"; }

# Runs a command in the switch's namespace, where the bridges and the taps are.
lab_sw() { ip netns exec "$LAB_SWITCH" "$@"; }

lab_host() {
    local name="$1" ms="${2:-0}" jitter="${3:-0}" loss="${4:-0}"
    local ns="${LAB_ID}${name}" index=$((${#LAB_HOSTS[@]} + 1))
    local peer="v${index}" addr="198.18.0.$((index + 1))"
    ip netns add "$ns" || return 1
    LAB_HOSTS+=("$ns")
    LAB_ADDRS[$name]="$addr"
    ip -n "$ns" link set lo up &&
        ip link add eth0 netns "$ns" type veth peer name "$peer" netns "$LAB_SWITCH" &&
        ip -n "$ns" addr add "$addr/24" dev eth0 &&
        ip -n "$ns" link set eth0 up &&
        ip -n "$LAB_SWITCH" link set "$peer" up || { lab_log "cannot link $name"; return 1; }
    if ((ms > 0 || jitter > 0)); then
        # The host's link goes onto a bridge of its own with tap A; a vde hub on A passes the
        # packets through wirefilter to tap B, which is on the lab's bridge.
        local hub="h${index}" tap_a="ta${index}" tap_b="tb${index}" sock="$LAB_DIR/vde-$name"
        lab_sw ip link add "$hub" type bridge &&
            lab_sw ip tuntap add dev "$tap_a" mode tap &&
            lab_sw ip tuntap add dev "$tap_b" mode tap &&
            lab_sw ip link set "$peer" master "$hub" &&
            lab_sw ip link set "$tap_a" master "$hub" &&
            lab_sw ip link set "$tap_b" master br0 || { lab_log "cannot make $name's taps"; return 1; }
        local dev
        for dev in "$hub" "$tap_a" "$tap_b"; do lab_sw ip link set "$dev" up || return 1; done
        lab_tool "$LAB_DIR/vde_switch-$name.log" vde_switch --hub --tap "$tap_a" --sock "$sock" ||
            return 1
        local tries=0
        until [[ -S "$sock/ctl" ]]; do
            ((++tries > 50)) && { lab_log "vde_switch for $name never came up"; return 1; }
            sleep 0.1
        done
        local delay="$ms"
        ((jitter > 0)) && delay="$ms+$jitter"
        lab_tool "$LAB_DIR/wirefilter-$name.log" wirefilter -v "$sock:tap://$tap_b" -d "$delay" ||
            return 1
    else
        lab_sw ip link set "$peer" master br0 || return 1
    fi
    if ((loss > 0)); then
        ip netns exec "$ns" nft -f - <<NFT || { lab_log "cannot set $name's loss"; return 1; }
table inet lab_loss {
    chain in { type filter hook input priority 0; meta l4proto tcp numgen random mod 1000 < $loss drop; }
    chain out { type filter hook output priority 0; meta l4proto tcp numgen random mod 1000 < $loss drop; }
}
NFT
    fi
}

# Starts a vde tool in the switch's namespace as a child of this script, in a session of its own,
# its standard input a pipe that this script holds open (the tools end when it closes); ended and
# waited for by lab_cleanup.
lab_tool() {
    local log="$1"
    shift
    if [[ -z "${LAB_HOLD:-}" ]]; then
        mkfifo "$LAB_DIR/hold" && exec {LAB_HOLD}<>"$LAB_DIR/hold" || return 1
    fi
    ip netns exec "$LAB_SWITCH" setsid "$@" <&"$LAB_HOLD" >"$log" 2>&1 &
    LAB_TOOLS+=("$!")
}

lab_exec() {
    local name="$1"
    shift
    ip netns exec "${LAB_ID}${name}" "$@"
}

lab_spawn() {
    local name="$1" log="$2"
    shift 2
    ip netns exec "${LAB_ID}${name}" "$@" </dev/null >"$log" 2>&1 &
    LAB_PID=$!
    LAB_PIDS+=("$LAB_PID")
}

lab_cut() {
    ip netns exec "${LAB_ID}$1" nft -f - <<'NFT'
table inet lab_cut {
    chain in { type filter hook input priority -10; iifname "eth0" drop; }
    chain out { type filter hook output priority -10; oifname "eth0" drop; }
}
NFT
}

lab_mend() { ip netns exec "${LAB_ID}$1" nft delete table inet lab_cut; }

# Waits up to SECONDS for PID to end; returns 1 if it is still running.
lab_wait_gone() {
    local pid="$1" seconds="$2" tries=0
    while kill -0 "$pid" 2>/dev/null; do
        ((++tries > seconds * 10)) && return 1
        sleep 0.1
    done
}

lab_cleanup() {
    local pid ns
    for pid in "${LAB_PIDS[@]}"; do
        kill -TERM "$pid" 2>/dev/null
    done
    for pid in "${LAB_PIDS[@]}"; do
        lab_wait_gone "$pid" 5 || kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    # wirefilter first, then the switches it is plugged into.
    local i
    for ((i = ${#LAB_TOOLS[@]} - 1; i >= 0; i--)); do
        pid="${LAB_TOOLS[i]}"
        kill -TERM "$pid" 2>/dev/null
        lab_wait_gone "$pid" 5 || kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    LAB_PIDS=()
    LAB_TOOLS=()
    [[ -n "$LAB_HOLD" ]] && exec {LAB_HOLD}>&-
    LAB_HOLD=""
    for ns in "${LAB_HOSTS[@]}"; do
        ip netns del "$ns" 2>/dev/null
    done
    LAB_HOSTS=()
    [[ -n "$LAB_DIR" ]] && ip netns del "$LAB_SWITCH" 2>/dev/null
    # LAB_KEEP=DIR keeps what the lab wrote (logs, recordings) there, to look at after a failure.
    [[ -n "$LAB_DIR" && -n "${LAB_KEEP:-}" ]] && cp -a "$LAB_DIR/." "$LAB_KEEP/" 2>/dev/null
    [[ -n "$LAB_DIR" ]] && rm -rf "$LAB_DIR"
    LAB_DIR=""
}
