#!/usr/bin/env bash
# Win rates of computer players against each other, from seeded headless matches at tick delay 0,
# run side by side. Run by hand after a build:
#
#   scripts/bot-win-rates.sh [-n MATCHES] [-j JOBS] [-b BUILD] [--cap TICKS]              # all
#   scripts/bot-win-rates.sh [-n MATCHES] [-j JOBS] [-b BUILD] [--cap TICKS] A B [PLAYERS]  # a row
#
# A and B are levels (random, easy, normal, hard) or a player's own program, exec=COMMAND (a
# level of another build: exec=OTHER/build/tools/bin/brimvolt-level-bot LEVEL). Each
# row plays MATCHES seeded matches (default 400). A against B is seat-balanced: with two players A
# is cycle 1 at odd seeds and cycle 2 at even ones; with four, A holds cycles 1 and 3 at odd seeds
# and 2 and 4 at even ones. A row of one level against itself counts the wins of each cycle
# instead. Draws (every cycle crashed) and matches still running at the cap (--cap, default 20,000
# ticks) are counted apart. Beside the share of the decided matches stands the share of all matches
# that ran to the cap, both with their 95 % (Wilson) intervals; when fewer than a third of the
# matches were decided, the row says so: its share rests on few games, and a longer cap may help.
set -euo pipefail

matches=400
jobs=6
build=build
cap=20000
# --cap TICKS, anywhere before the levels.
options=()
while (($# > 0)); do
    case $1 in
        --cap)
            [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || { echo "--cap wants a number of ticks" >&2; exit 2; }
            cap=$2
            shift 2
            ;;
        --cap=*)
            cap=${1#--cap=}
            [[ $cap =~ ^[1-9][0-9]*$ ]] || { echo "--cap wants a number of ticks" >&2; exit 2; }
            shift
            ;;
        *)
            options+=("$1")
            shift
            ;;
    esac
done
set -- ${options[@]+"${options[@]}"}
while getopts "n:j:b:" option; do
    case $option in
        n) matches=$OPTARG ;;
        j) jobs=$OPTARG ;;
        b) build=$OPTARG ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
build=$(cd "$build" && pwd)
tool="$build/tools/bin/brimvolt-bot-match"
[[ -x $tool ]] || { echo "no $tool: build first (ninja -C $build)" >&2; exit 1; }

# One match: prints "SEED WINNER" (WINNER a cycle, 0 for a draw, cap for the tick cap).
play() {
    local seed=$1 seat level args=()
    for ((seat = 1; seat <= PLAYERS; seat++)); do
        if [[ $SAME == 1 ]] || (((seat + seed) % 2 == 0)); then level=$A; else level=$B; fi
        args+=(--bot "$seat:$level")
    done
    local line
    line=$(cd "$BUILD/bin" &&
        "$TOOL" --players "$PLAYERS" --max-ticks "$CAP" "${args[@]}" --bot-seed "$seed") ||
        line="winner error"
    set -- $line
    echo "$seed $2"
}
export -f play

header() {
    printf '%-28s %2s %5s %6s %6s %5s %6s  %-27s %s\n' pairing pl games won lost draws capped \
        'won of decided [95 %]' 'capped of all [95 %]'
    echo "(cap $cap ticks)"
}

# A row: A against B (or one level on every seat) in PLAYERS-player matches.
row() {
    local a=$1 b=$2 players=$3 same=0
    [[ $a == "$b" ]] && same=1
    local results
    results=$(A=$a B=$b PLAYERS=$players SAME=$same BUILD=$build TOOL=$tool CAP=$cap \
        bash -c "seq 1 $matches | xargs -P $jobs -I{} bash -c 'play {}'")
    awk -v a="$a" -v b="$b" -v players="$players" -v same="$same" '
        function wilson(k, n,   p, z, c, h) {
            if (n == 0) return "-";
            z = 1.96; p = k / n; c = (p + z*z/(2*n)) / (1 + z*z/n);
            h = z * sqrt(p*(1-p)/n + z*z/(4*n*n)) / (1 + z*z/n);
            return sprintf("%5.1f %% [%4.1f, %4.1f]", 100*p, 100*(c-h), 100*(c+h));
        }
        { games++ }
        $2 == "cap" { capped++; next }
        $2 == "error" { errors++; next }
        $2 == 0 { draws++; next }
        {
            decided++; seatWins[$2]++;
            # Whether the winning cycle was A s: A sits where seat + seed is even.
            if (same || ($2 + $1) % 2 == 0) won++; else lost++;
        }
        END {
            name = same ? a " x" players : a " vs " b;
            cappedShare = wilson(capped + 0, games - errors);
            if (same) {
                line = "";
                for (s = 1; s <= players; s++)
                    line = line sprintf("  cycle %d %s", s, wilson(seatWins[s] + 0, decided));
                printf "%-28s %2d %5d %6s %6s %5d %6d %s  capped %s\n", name, players, games, "-",
                    "-", draws, capped, line, cappedShare;
            } else {
                printf "%-28s %2d %5d %6d %6d %5d %6d  %-27s %s\n", name, players, games, won, lost,
                    draws, capped, wilson(won + 0, decided), cappedShare;
            }
            if (3 * decided < games - errors)
                printf "  warning: only %d of %d matches decided: the share of decided rests on " \
                    "few games (a longer --cap?)\n", decided, games - errors;
            if (errors) printf "  (%d matches failed to run)\n", errors;
        }' <<<"$results"
}

header
if (($# >= 2)); then
    row "$1" "$2" "${3:-2}"
    exit 0
fi
for level in hard normal easy; do row "$level" "$level" 2; done
for level in hard normal; do row "$level" "$level" 4; done
row hard normal 2
row normal easy 2
row easy random 2
row hard random 2
row hard normal 4
