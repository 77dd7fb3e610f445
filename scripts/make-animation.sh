#!/usr/bin/env bash
# Turns a recording into an animated WebP: the headless runner replays it and writes a picture
# every few program milliseconds, and img2webp joins them (identical pictures in a row become one
# longer frame).
#
#   scripts/make-animation.sh RECORDING OUT.webp [--every MS] [--from MS] [--to MS] [--scale PERCENT]
#
# --every sets the frame interval (default 40 ms, 25 frames a second); --from and --to keep only
# that span of program time; --scale shrinks the pictures (ImageMagick, averaging, so that a trail
# one pixel wide stays visible, dimmed, rather than falling between the samples). The animation
# plays at the program's own pace.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
usage() { echo "usage: $0 RECORDING OUT.webp [--every MS] [--from MS] [--to MS] [--scale PERCENT]" >&2; exit 2; }
(($# >= 2)) || usage
why=
if [[ ! -e "$1" ]]; then why="no such file"; elif [[ ! -f "$1" || ! -r "$1" ]]; then why="not a readable file"; fi
[[ -z "$why" ]] || { echo "$0: cannot read the recording $1: $why" >&2; exit 2; }
recording="$(realpath "$1")"
out="$(realpath -m "$2")"
shift 2
every=40 from=0 to= scale=100
while (($#)); do
  (($# >= 2)) || usage
  case "$1" in
    --every) every="$2" ;;
    --from) from="$2" ;;
    --to) to="$2" ;;
    --scale) scale="$2" ;;
    *) usage ;;
  esac
  shift 2
done
for n in "$every" "$from" "$scale" ${to:+"$to"}; do [[ "$n" =~ ^[0-9]+$ ]] || usage; done
command -v img2webp >/dev/null || { echo "img2webp is missing: apt-get install webp" >&2; exit 1; }
if ((scale != 100)); then
  command -v convert >/dev/null || { echo "convert is missing: apt-get install imagemagick" >&2; exit 1; }
fi
# BRIM_HEADLESS names another build's runner (its data files beside it).
headless="${BRIM_HEADLESS:-$here/build/bin/brimvolt-headless}"
[[ -x "$headless" ]] || "$here/scripts/setup.sh"
headless="$(realpath "$headless")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$(dirname "$headless")"
# The session's own end (or 3 when the recording stops while the program waits) is fine here.
"$headless" --keys "$recording" --out "$work/frames" --frames "$every" \
  ${to:+--max-ms "$to"} >/dev/null 2>"$work/errors" || true
frames=()
for frame in "$work"/frames/frame-*.png; do
  ms=$((10#$(basename "$frame" .png | cut -d- -f2)))
  ((ms >= from)) || continue
  if ((scale != 100)); then
    convert "$frame" -filter Box -resize "$scale%" "$frame"
  fi
  frames+=("$frame")
done
((${#frames[@]})) || { echo "no frames in that span" >&2; cat "$work/errors" >&2; exit 1; }
img2webp -loop 0 -lossless -d "$every" "${frames[@]}" -o "$out" >/dev/null 2>"$work/errors" ||
  { cat "$work/errors" >&2; exit 1; }
echo "$out: ${#frames[@]} frames of $every ms, $(stat -c %s "$out") bytes"
