#!/bin/bash
# What the windowed game costs, measured under a virtual display (Xvfb; no graphics card, so this
# is the software path every such machine takes), beside the targets. Run by hand, not in CI:
#     scripts/bench-window.sh [build-folder]
# It plays the game with real X key events: the delay prompt, the menu, a two-player match at a
# delay of 10 (no keys: both cycles run straight into the wall), and reads from /proc the CPU time
# of the whole process over a fixed span of each and its peak memory; times the launch to the
# help screen and a key to its echo at the prompt; and, with SDL's disk audio driver, measures
# the length of each crash tone heard.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build}")
game=$build/bin/brimvolt
probe=$build/bench/bin/window_launch_probe
tone_finder=$build/tests/bin/tone_finder
for file in "$game" "$probe" "$tone_finder"; do
    [ -x "$file" ] || { echo "missing $file: build first (ninja -C $build)"; exit 1; }
done
source "$here/tests/window/x_session.sh"
xs_need_tools
cd "$build/bin" || exit 1

# CPU time of every thread of the game so far, in nanoseconds.
cpu_ns() {
    local task total=0 run rest
    for task in /proc/"$XS_GAME_PID"/task/*/schedstat; do
        read -r run rest <"$task" 2>/dev/null || continue
        total=$((total + run))
    done
    echo "$total"
}
# Percent of one core the game used over the next SECONDS.
cpu_over() {
    local a b t0 t1
    a=$(cpu_ns)
    t0=$(date +%s%N)
    sleep "$1"
    b=$(cpu_ns)
    t1=$(date +%s%N)
    awk -v c=$((b - a)) -v t=$((t1 - t0)) 'BEGIN { printf "%.2f", 100 * c / t }'
}
median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

xs_start_x || exit 1
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

echo "launch to the help screen and a key to its echo, 9 runs ..."
launches=()
echoes=()
for _ in 1 2 3 4 5 6 7 8 9; do
    { read -r launched; read -r echoed; } < <("$probe" --key "$game" 2>/dev/null)
    launches+=("$launched")
    echoes+=("$echoed")
    sleep 0.2
done
launch=$(printf '%s\n' "${launches[@]}" | median)
echo_ms=$(printf '%s\n' "${echoes[@]}" | median)

echo "CPU at the prompt, in the menu and in a match ..."
xs_start_game "$game"
xs_wait_window || exit 1
sleep 1
prompt=$(cpu_over 10)
xs_type 10
xs_key Return
sleep 1
menu=$(cpu_over 10)
xs_type 2
xs_key Return
sleep 0.3
match=$(cpu_over 4)  # the match lasts about five seconds
sleep 2
peak=$(awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' /proc/"$XS_GAME_PID"/status)
kill "$XS_GAME_PID"
xs_wait_exit 5 >/dev/null

echo "the crash tones as heard, 3 matches ..."
tones=()
for run in 1 2 3; do
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$XS_WORK/audio.raw" xs_start_game "$game"
    xs_wait_window || exit 1
    sleep 0.3
    xs_type 10
    xs_key Return
    sleep 0.5
    xs_type 2
    xs_key Return
    sleep 7
    kill "$XS_GAME_PID"
    xs_wait_exit 5 >/dev/null
    while read -r _ length hz; do
        tones+=("$(printf '%s ms at %.0f Hz' "$length" "$hz")")
    done < <("$tone_finder" "$XS_WORK/audio.raw")
done

printf '\n| what | measured | target |\n|---|---|---|\n'
printf '| CPU of the whole process, 2-player match at delay 10 | %s %% | under 3 %% |\n' "$match"
printf '| CPU at the delay prompt | %s %% | under 0.5 %% |\n' "$prompt"
printf '| CPU in the menu waiting for a key | %s %% | about 0.15 %% |\n' "$menu"
printf '| peak memory (VmHWM) | %s MB | under 60 MB |\n' "$peak"
printf '| launch to the help screen shown | %s ms median (%s) | under 100 ms |\n' "$launch" \
    "$(echo "${launches[@]}" | tr ' ' ',')"
printf '| a key to its echo on the display (xdotool start-up included) | %s ms median (%s) | within one refresh (17 ms) |\n' \
    "$echo_ms" "$(echo "${echoes[@]}" | tr ' ' ',')"
printf '| crash tones of 50 ms as heard | %s | 50 ms ± 1 ms, every tone |\n' \
    "$(printf '%s; ' "${tones[@]}" | sed 's/; $//')"
