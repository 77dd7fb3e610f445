#!/usr/bin/env bash
# An installed copy whose data folder is missing, lacks a file or cannot be read: the program does
# what it does without that file (the graphics kernel's report and exit 1 for the driver file, the
# fallback font for a font file) with the same output, and one line on standard error names the
# file and the folder. It never falls back to data files in the folder it was started from.
# Usage: installed_layout.sh BUILD_DIR
set -uo pipefail
build="$(realpath "$1")"
work=$(mktemp -d)
chmod 755 "$work"
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL $1"
    failures=$((failures + 1))
}
cmake --install "$build" --prefix "$work/prefix" >/dev/null || exit 1
data="$work/prefix/share/brimvolt"
runner=$(find "$work/prefix" -name brimvolt-headless -type f | head -n1)
[[ -d "$data" && -x "$runner" ]] || { echo "not installed where expected; skipped"; exit 77; }
printf 'type 10\nkey Enter\nwait 300\nshot menu\ntype 5\nkey Enter\nwait 300\nkey Enter\n' >"$work/menu.keys"
# Started from a folder that holds every data file: none of them may be used.
mkdir "$work/here" "$work/out"
chmod 777 "$work/out"
cp "$build"/bin/EGAVGA.BGI "$build"/bin/*.CHR "$work/here/"
run() {
    local name=$1
    shift
    (cd "$work/here" && "$@" "$runner" --keys "$work/menu.keys" --out "$work/out/$name") \
        >"$work/$name.stdout" 2>"$work/$name.stderr"
    echo $? >"$work/$name.status"
}
run intact
mv "$data/TRIP.CHR" "$work/TRIP.CHR"
run no-font
mv "$work/TRIP.CHR" "$data/TRIP.CHR"
mv "$data" "$work/moved"
run no-folder
mv "$work/moved" "$data"
as=()
[[ $(id -u) -eq 0 ]] && as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
chmod 000 "$data"
run unreadable "${as[@]}"
chmod 755 "$data"
# The driver file missing from the build tree's folder: the output the program gives without it.
mkdir "$work/empty"
(cd "$work/empty" && "$build/bin/brimvolt-headless" --keys "$work/menu.keys" --out "$work/reference") \
    >"$work/reference.stdout" 2>/dev/null

[[ $(cat "$work/intact.status") == 0 && ! -s "$work/intact.stderr" ]] ||
    fail "intact: status $(cat "$work/intact.status"), $(cat "$work/intact.stderr")"
[[ $(cat "$work/no-font.status") == 0 ]] || fail "no font: status $(cat "$work/no-font.status")"
[[ $(cat "$work/no-font.stderr") == "headless: cannot read the data file TRIP.CHR in $data: No such file or directory" ]] ||
    fail "no font: $(cat "$work/no-font.stderr")"
for case in no-folder:"No such file or directory" unreadable:"Permission denied"; do
    name=${case%%:*} why=${case#*:}
    [[ $(cat "$work/$name.status") == 1 ]] || fail "$name: status $(cat "$work/$name.status"), want 1"
    cmp "$work/$name.stdout" "$work/reference.stdout" || fail "$name: the program's output differs"
    [[ $(head -n1 "$work/$name.stderr") == "headless: cannot read the data file EGAVGA.BGI in $data: $why" ]] ||
        fail "$name: $(cat "$work/$name.stderr")"
done
((failures == 0)) && echo "installed layout: each file that cannot be read named with its folder"
((failures == 0))
