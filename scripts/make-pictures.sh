#!/usr/bin/env bash
# Makes the README's pictures again: each docs/pictures/NAME.keys script runs through the
# headless runner and its shot NAME becomes docs/pictures/NAME.png.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[[ -x "$here/build/bin/brimvolt-headless" ]] || "$here/scripts/setup.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$here/build/bin"
for keys in "$here"/docs/pictures/*.keys; do
  name="$(basename "$keys" .keys)"
  # The clock picks the menu's random title; this one gives a readable font and colour.
  ./brimvolt-headless --keys "$keys" --out "$work/$name" --clock 12:00:07 >/dev/null 2>&1 || true
  cp "$work/$name/$name.png" "$here/docs/pictures/$name.png"
  echo "docs/pictures/$name.png"
done
# The animation of a four-player match, from the recording of a session played in the window.
"$here/scripts/make-animation.sh" "$here/docs/pictures/match.rec" "$here/docs/pictures/match.webp" \
  --from 1480 --to 7400
