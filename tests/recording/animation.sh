#!/usr/bin/env bash
# scripts/make-animation.sh turns the README's recording into an animated WebP of the span asked
# for, from the runner it is given.
set -uo pipefail
headless="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
command -v webpinfo >/dev/null || { echo "no webpinfo: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
BRIM_HEADLESS="$headless" "$here/scripts/make-animation.sh" "$here/docs/pictures/match.rec" \
    "$work/a.webp" --every 100 --from 1500 --to 3000 --scale 50 || exit 1
info=$(webpinfo -summary "$work/a.webp") || exit 1
grep -q "Animation: 1" <<<"$info" || { echo "not animated"; exit 1; }
grep -q "Canvas size 320 x 240" <<<"$info" || { echo "not scaled: $info"; exit 1; }
frames=$(grep -c "^Chunk ANMF" <<<"$(webpinfo "$work/a.webp")")
((frames >= 2 && frames <= 15)) || { echo "$frames frames for 15 pictures"; exit 1; }
echo "animated: $frames frames"

# A recording that cannot be read is said in one line, with the reason, before anything runs.
for missing in "$work/none.rec" "$work"; do
    BRIM_HEADLESS="$headless" "$here/scripts/make-animation.sh" "$missing" "$work/b.webp" \
        2>"$work/err" && { echo "made an animation of $missing"; exit 1; }
    [[ $(wc -l <"$work/err") == 1 ]] && grep -q "cannot read the recording $missing: " "$work/err" ||
        { echo "for $missing: $(cat "$work/err")"; exit 1; }
done
