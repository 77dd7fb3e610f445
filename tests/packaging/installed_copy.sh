#!/bin/sh
# Installs the build into a scratch prefix and runs the installed headless runner from another
# directory, with paths relative to that directory: it must find its data files in the installed
# data folder, write where it was told relative to where it was started, and draw exactly what
# the build tree's copy draws. Also checks that every installed piece is where desktops look.
set -eu
build="$1"
bin="$build/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null

for file in games/brimvolt games/brimvolt-headless \
    share/brimvolt/EGAVGA.BGI share/brimvolt/TRIP.CHR share/brimvolt/LITT.CHR \
    share/brimvolt/SANS.CHR \
    share/applications/org.brimvolt.BrimVOLT.desktop \
    share/metainfo/org.brimvolt.BrimVOLT.metainfo.xml \
    share/icons/hicolor/16x16/apps/brimvolt.png share/icons/hicolor/256x256/apps/brimvolt.png \
    share/icons/hicolor/scalable/apps/brimvolt.svg \
    share/man/man6/brimvolt.6.gz share/man/man6/brimvolt-headless.6.gz \
    share/doc/brimvolt/README.md share/doc/brimvolt/recording-format.md \
    share/doc/brimvolt/faults.md share/doc/brimvolt/copyright share/doc/brimvolt/changelog.gz; do
    [ -e "$work/prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done

# The menu entry starts the installed command.
grep -qx "Exec=$work/prefix/games/brimvolt" \
    "$work/prefix/share/applications/org.brimvolt.BrimVOLT.desktop" ||
    { echo "the menu entry does not start $work/prefix/games/brimvolt"; exit 1; }

# A short match (player 1 turns into player 2's trail) with its tone, then leave: exit 0.
cat >"$work/keys" <<'KEYS'
type 10
key Enter
wait 200
type 2
key Enter
wait 30
type f
wait 2000
shot outcome
key Enter
wait 200
type 5
key Enter
wait 200
key Enter
KEYS
mkdir "$work/player"
cp "$work/keys" "$work/player/my keys"
(cd "$work/player" && "$work/prefix/games/brimvolt-headless" --keys "my keys" --out "shots/run 1") ||
    { echo "the installed runner failed with $?"; exit 1; }
[ -f "$work/player/shots/run 1/outcome.pix" ] || { echo "no shot where it was asked for"; exit 1; }
[ ! -e "$work/prefix/share/brimvolt/shots" ] || { echo "wrote into the data folder"; exit 1; }

(cd "$bin" && ./brimvolt-headless --keys "$work/keys" --out "$work/reference") >/dev/null
cmp "$work/reference/outcome.pix" "$work/player/shots/run 1/outcome.pix"
cmp "$work/reference/tones.log" "$work/player/shots/run 1/tones.log"
