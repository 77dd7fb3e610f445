#!/usr/bin/env bash
# Win rates of the computer players against each other, from seeded headless matches at tick
# delay 0, run side by side. Run by hand after a build: scripts/bot-win-rates.sh [MATCHES] [BUILD]
# Each pairing plays MATCHES matches (default 200), the stronger side on cycle 1 in half of
# them and on cycle 2 in the other half; draws (every cycle crashed) and matches still running
# at the 20,000-tick cap are counted apart.
set -euo pipefail

matches=${1:-200}
build=$(cd "${2:-build}" && pwd)
tool="$build/tools/bin/brimvolt-bot-match"
[[ -x $tool ]] || { echo "no $tool: build first (ninja -C $build)" >&2; exit 1; }
jobs=$(nproc)

play() {  # strong weak seed -> "W" (strong won), "L", "D" (draw) or "C" (cap)
    local strong=$1 weak=$2 seed=$3 mine theirs line
    if ((seed % 2)); then mine=1 theirs=2; else mine=2 theirs=1; fi
    line=$(cd "$build/bin" && "$tool" --players 2 --bot "$mine:$strong" --bot "$theirs:$weak" \
        --bot-seed "$seed")
    case $line in
        "winner cap"*) echo C ;;
        "winner 0 "*) echo D ;;
        "winner $mine "*) echo W ;;
        *) echo L ;;
    esac
}
export -f play
export build tool

printf '%-16s %6s %6s %6s %6s %9s %9s\n' pairing won lost draws capped 'won/all' 'won/decided'
for pairing in easy:random normal:easy hard:normal hard:random; do
    strong=${pairing%%:*} weak=${pairing##*:}
    results=$(seq 1 "$matches" | xargs -P "$jobs" -I{} bash -c "play $strong $weak {}")
    won=$(grep -c W <<<"$results" || true)
    lost=$(grep -c L <<<"$results" || true)
    draws=$(grep -c D <<<"$results" || true)
    capped=$(grep -c C <<<"$results" || true)
    decided=$((won + lost))
    printf '%-16s %6d %6d %6d %6d %8.1f%% %8.1f%%\n' "$strong-$weak" "$won" "$lost" "$draws" \
        "$capped" "$(awk "BEGIN{print 100*$won/$matches}")" \
        "$(awk "BEGIN{print $decided ? 100*$won/$decided : 0}")"
done
