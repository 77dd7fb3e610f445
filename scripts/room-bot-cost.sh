#!/usr/bin/env bash
# What a room with computer players costs its server: runs the room's own process as the server
# starts it (brimvolt-server --room NAME PATH BOTS SEED new, its socket at descriptor 3, in the
# data files' folder), answers its prompts as the room's owner would (delay 10, four players),
# and samples the process's CPU time from /proc (schedstat) over a span of the match. The server's own share
# (passing the room's lines on to its clients) is apart and not in the figure. Prints the share
# of one core; a figure it could not measure is an error.
#
#   scripts/room-bot-cost.sh [SECONDS] [BOTS]    (after a build into build/)
#
# SECONDS is the span (default 10); BOTS the room's bots as the server names them (default
# 1:hard,2:hard,3:hard,4:hard; 1:hard,2:hard,3:hard leaves cycle 4 to a person who never presses
# a key, and who soon crashes).
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$here/build/bin"
span=${1:-10}
bots=${2:-1:hard,2:hard,3:hard,4:hard}
[[ "$span" =~ ^[0-9]+$ && "$span" -ge 1 && "$span" -le 120 ]] || {
  echo "usage: scripts/room-bot-cost.sh [SECONDS] [BOTS]   (1 to 120 seconds)" >&2
  exit 2
}
[[ "$bots" =~ ^[1-4]:[a-z]+(,[1-4]:[a-z]+)*$ ]] || {
  echo "room-bot-cost: BOTS is like 1:hard,2:hard,3:hard,4:hard" >&2
  exit 2
}
[[ -x "$bin/brimvolt-server" ]] || { echo "room-bot-cost: no $bin/brimvolt-server: build first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brim-room-cost.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The driver stands in for the server: a socket pair, the room's end at descriptor 3. It reads
# every line the room writes (a room whose socket fills waits for it), and sends the owner's keys
# as the server passes them on: "key SEAT OWNER KEY", seat 0 and owner 1.
python3 - "$bin" "$work" "$span" "$bots" <<'EOF'
import os, socket, sys, threading, time

bin_dir, work, span, bots = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
record = os.path.join(work, "room.rec")
os.chdir(bin_dir)  # the room reads its data files from its current directory
pid = os.posix_spawn(
    os.path.join(bin_dir, "brimvolt-server"),
    ["brimvolt-server", "--room", "cost", record, bots, "29", "new"],
    os.environ,
    file_actions=[(os.POSIX_SPAWN_DUP2, theirs.fileno(), 3)],  # ours closes at exec
)
theirs.close()

def fail(text):
    print("room-bot-cost: " + text, file=sys.stderr)
    try:
        os.kill(pid, 15)
    except ProcessLookupError:
        pass
    sys.exit(1)

# The room's lines, counted: its bots' keys say the match runs.
counts = {"lines": 0, "bot keys": 0}
def drain():
    rest = b""
    while True:
        data = ours.recv(65536)
        if not data:
            return
        rest += data
        *lines, rest = rest.split(b"\n")
        counts["lines"] += len(lines)
        counts["bot keys"] += sum(1 for line in lines if b" bot:" in line)
threading.Thread(target=drain, daemon=True).start()

# Answers: delay 10, Enter; four players, Enter (the BIOS key: scan code, character).
keys = {"0": "0B30", "1": "0231", "4": "0534", "Enter": "1C0D"}
def press(*names):
    for name in names:
        ours.sendall(("key 0 1 %s\n" % keys[name]).encode())
        time.sleep(0.05)
time.sleep(0.5)
press("1", "0", "Enter")
time.sleep(0.5)
press("4", "Enter")
deadline = time.monotonic() + 10
while counts["bot keys"] == 0:
    if time.monotonic() > deadline:
        fail("the match did not start (%d lines from the room)" % counts["lines"])
    time.sleep(0.1)

def cpu_ns():
    # Every thread's time on a processor, in nanoseconds (/proc's clock ticks are too coarse).
    total = 0
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
    except FileNotFoundError:
        fail("the room process ended during the span")
    return total

time.sleep(1)  # past the match's first ticks
before, keys_before, start = cpu_ns(), counts["bot keys"], time.monotonic()
time.sleep(span - 0.1)
keys_late = counts["bot keys"]
time.sleep(0.1)
after, end = cpu_ns(), time.monotonic()
time.sleep(0.9)
# Still in the match at the span's end (its outcome screen would cost next to nothing).
if counts["bot keys"] <= keys_late:
    fail("the match ended during the span; a shorter span measures it")
os.kill(pid, 15)
os.waitpid(pid, 0)

secs = end - start
print("room with bots %s: %.2f %% of a core (%.2f s of CPU over %.1f s; %d bot keys)" % (
    bots, 100 * (after - before) / 1e9 / secs, (after - before) / 1e9, secs,
    counts["bot keys"] - keys_before))
with open("/proc/loadavg") as f:
    print("load average %s on %d cores" % (" ".join(f.read().split()[:3]), os.cpu_count()))
EOF
