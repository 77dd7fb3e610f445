#!/usr/bin/env bash
# Whether two builds' computer players press the very same keys: plays fixed seeded matches at
# tick delay 0 on each build's headless runner (two hard, hard against normal both ways, four hard,
# four of mixed levels, easy against normal), records them and compares the recordings byte for
# byte. For a change meant to make the bots cheaper without changing their play. Run by hand:
#
#   scripts/bot-same-keys.sh [-j JOBS] OLD_BUILD [NEW_BUILD]     (NEW_BUILD defaults to build)
#
# Prints the number of matches and every one that differs; exits 1 when any differs or fails.
set -euo pipefail

jobs=6
while getopts "j:" option; do
    case $option in
        j) jobs=$OPTARG ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
(($# >= 1 && $# <= 2)) || { echo "usage: scripts/bot-same-keys.sh [-j JOBS] OLD_BUILD [NEW_BUILD]" >&2; exit 2; }
old=$(cd "$1" && pwd)
new=$(cd "${2:-build}" && pwd)
for b in "$old" "$new"; do
    [[ -x $b/bin/brimvolt-headless ]] || { echo "no $b/bin/brimvolt-headless: build first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/brim-same-keys.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf 'type 0\nkey Enter\ntype 2\nkey Enter\n' >"$work/two.keys"
printf 'type 0\nkey Enter\ntype 4\nkey Enter\n' >"$work/four.keys"

# One match a line: NAME KEYS BOT-OPTIONS...
{
    for s in $(seq 1 16); do echo "hard-hard-$s two --bot 1:hard --bot 2:hard --bot-seed $s"; done
    for s in 1 2 3; do echo "hard-normal-$s two --bot 1:hard --bot 2:normal --bot-seed $s"; done
    for s in 1 2 3; do echo "normal-hard-$s two --bot 1:normal --bot 2:hard --bot-seed $s"; done
    for s in 1 2 3 4 5 6; do
        echo "four-hard-$s four --bot 1:hard --bot 2:hard --bot 3:hard --bot 4:hard --bot-seed $s"
    done
    for s in 1 2; do
        echo "four-mixed-$s four --bot 1:hard --bot 2:normal --bot 3:easy --bot 4:normal --bot-seed $s"
    done
    for s in 1 2; do echo "easy-normal-$s two --bot 1:easy --bot 2:normal --bot-seed $s"; done
} >"$work/matches"

# A match ends in the outcome screen, where the keys run out (status 3); the recording is the
# bots' every key.
play() {
    local build=$1 name=$2 keys=$3
    shift 3
    (cd "$build/bin" && ./brimvolt-headless --keys "$WORK/$keys.keys" --max-ms 400000 \
        --record "$WORK/$(basename "$build")-$BUILDNO-$name.rec" "$@" >/dev/null 2>&1) || true
}
export -f play
export WORK=$work
BUILDNO=old xargs -P "$jobs" -L 1 bash -c "play '$old' \"\$@\"" _ <"$work/matches"
BUILDNO=new xargs -P "$jobs" -L 1 bash -c "play '$new' \"\$@\"" _ <"$work/matches"

differ=0
count=0
while read -r name _; do
    count=$((count + 1))
    a="$work/$(basename "$old")-old-$name.rec"
    b="$work/$(basename "$new")-new-$name.rec"
    if [[ ! -s $a || ! -s $b ]]; then
        echo "$name: no recording"
        differ=$((differ + 1))
    elif ! cmp -s "$a" "$b"; then
        echo "$name: the keys differ"
        differ=$((differ + 1))
    fi
done <"$work/matches"
echo "$count matches, $differ differ"
((differ == 0))
