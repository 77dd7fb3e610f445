#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The README's command blocks, run as written: each block is listed in blocks.txt, beside this
# script, as run (with its exit code and the files it leaves) or skipped (with the reason); a
# block not listed, or listed but gone from the README, fails.
#   readme_blocks.sh SOURCE BUILD
set -uo pipefail
source_dir=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
list="$here/blocks.txt"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

mkdir "$work/blocks"
mapfile -t names < <(awk -v dir="$work/blocks" -f "$here/extract_blocks.awk" "$source_dir/README.md")
# name -> "run: ..." or "skip: ..." from the list
declare -A what
while IFS= read -r line; do
    case $line in
        "block: "*) name=${line#block: } ;;
        "run: "* | "skip: "*)
            [[ -n "${name:-}" ]] && what[$name]=$line
            name=
            ;;
    esac
done <"$list"

declare -A seen
for i in "${!names[@]}"; do
    name=${names[$i]}
    seen[$name]=1
    block="$work/blocks/$(printf 'block-%03d' $((i + 1)))"
    entry=${what[$name]:-}
    case $entry in
        "skip: "*)
            echo "skipped: $name (${entry#skip: })"
            continue
            ;;
        "run: "*) ;;
        *)
            fail "README block \"$name\" is not in $(basename "$list"): add it, as run or skip"
            continue
            ;;
    esac
    read -r -a expected <<<"${entry#run: }"
    # A fresh copy of the tree's root: the build's commands and data files, the scripts and docs.
    root="$work/root-$i"
    mkdir -p "$root/build/bin" "$root/home"
    for file in "$build"/bin/*; do ln -s "$file" "$root/build/bin/"; done
    ln -s "$source_dir/scripts" "$root/scripts"
    ln -s "$source_dir/docs" "$root/docs"
    (cd "$root" && HOME="$root/home" timeout 300 bash -e -o pipefail "$block") \
        </dev/null >"$work/out-$i" 2>&1
    code=$?
    if [[ $code != "${expected[0]}" ]]; then
        fail "\"$name\" ended with $code, not ${expected[0]}:"
        sed 's/^/    /' "$work/out-$i"
        continue
    fi
    missing=
    for file in "${expected[@]:1}"; do
        [[ -s "$root/$file" ]] || missing+=" $file"
    done
    if [[ -n $missing ]]; then
        fail "\"$name\" left no$missing"
    else
        echo "ok: $name (exit $code)"
    fi
done
for name in "${!what[@]}"; do
    [[ -n "${seen[$name]:-}" ]] || fail "$(basename "$list") names a block the README no longer has: $name"
done
((failures == 0))
