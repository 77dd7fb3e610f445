#!/usr/bin/env bash
# Every data file the program reads, each damaged in every way in turn, in a copy of the data
# folder: the driver file's faults all end the program as a missing driver file does (status 1 and
# the graphics kernel's report), a font file's faults all fall back as a missing font does (the
# game goes on with font 0), and nothing hangs or crashes. A file that cannot be read is tried as
# the user "nobody" when this runs as root, who may read every file.
# Usage: data_files.sh HEADLESS BINDIR SANITIZED(0|1)
set -uo pipefail
headless="$1"
bindir="$2"
sanitized="$3"
work=$(mktemp -d)
chmod 755 "$work"
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL $1"
    failures=$((failures + 1))
}

cat >"$work/menu.keys" <<'KEYS'
type 10
key Enter
wait 300
shot menu
type 5
key Enter
wait 300
key Enter
KEYS

# run CASE FILE FAULT: a fresh data folder with FILE damaged by FAULT; the run's status and output
# are left in $work/CASE/.
run() {
    local name="$1" file="$2" fault="$3" dir="$work/$1"
    mkdir -p "$dir/data" "$dir/out"
    chmod 777 "$dir/out"
    cp "$bindir"/EGAVGA.BGI "$bindir"/*.CHR "$dir/data/"
    local target="$dir/data/$file" as=() limit="" program="$headless"
    case "$fault" in
        intact) ;;
        missing) rm "$target" ;;
        empty) : >"$target" ;;
        truncated) truncate -s $(($(stat -c %s "$target") / 2)) "$target" ;;
        oversized) truncate -s $((1024 * 1024 + 1)) "$target" ;;
        huge) truncate -s $((4 * 1024 * 1024 * 1024)) "$target"; limit=3000000 ;;
        corrupt) printf 'X' | dd of="$target" conv=notrunc status=none ;;
        directory) rm "$target" && mkdir "$target" ;;
        fifo) rm "$target" && mkfifo "$target" ;;
        unreadable)
            chmod 000 "$target"
            if [[ $(id -u) -eq 0 ]]; then
                as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
                # The build may sit where nobody may not go (under /root): a copy of the runner.
                [[ -x "$work/runner" ]] || cp "$headless" "$work/runner"
                program="$work/runner"
            fi
            ;;
    esac
    (
        cd "$dir/data" || exit 99
        [[ -n "$limit" ]] && ulimit -v "$limit"
        exec timeout 20 "${as[@]}" "$program" --keys "$work/menu.keys" --out "$dir/out"
    ) >"$dir/stdout" 2>"$dir/stderr"
    echo $? >"$dir/status"
}

faults=(missing empty truncated oversized corrupt directory fifo unreadable)
# An address-space limit and the sanitizers' shadow memory do not go together.
((sanitized)) || faults+=(huge)

run intact EGAVGA.BGI intact
[[ $(cat "$work/intact/status") == 0 ]] || fail "intact files: status $(cat "$work/intact/status")"

for fault in "${faults[@]}"; do
    run "driver-$fault" EGAVGA.BGI "$fault"
done
for file in TRIP.CHR LITT.CHR SANS.CHR; do
    for fault in "${faults[@]}"; do
        run "$file-$fault" "$file" "$fault"
    done
done

report="BGI Error: Graphics not initialized (use InitGraph)"
for fault in "${faults[@]}"; do
    dir="$work/driver-$fault"
    [[ $(cat "$dir/status") == 1 ]] || fail "driver file $fault: status $(cat "$dir/status"), want 1"
    grep -qF "$report" "$dir/stdout" || fail "driver file $fault: no kernel report"
    cmp -s "$dir/stdout" "$work/driver-missing/stdout" || fail "driver file $fault: other output"
done
for file in TRIP.CHR LITT.CHR SANS.CHR; do
    for fault in "${faults[@]}"; do
        dir="$work/$file-$fault"
        [[ $(cat "$dir/status") == 0 ]] || fail "$file $fault: status $(cat "$dir/status"), want 0"
        cmp -s "$dir/out/menu.pix" "$work/$file-missing/out/menu.pix" ||
            fail "$file $fault: the menu is not the one without the file"
    done
done
# The menu's processor label is drawn in the triplex font: without it, in font 0.
cmp -s "$work/TRIP.CHR-missing/out/menu.pix" "$work/intact/out/menu.pix" &&
    fail "the menu without TRIP.CHR looks as with it"

((failures == 0)) && echo "all ${#faults[@]} faults of the 4 data files behave as a missing file"
((failures == 0))
