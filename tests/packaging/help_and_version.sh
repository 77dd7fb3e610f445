#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# --help and --version of each command: on standard output, nothing on standard error, exit 0;
# the version is the project's; every option the help lists is in the command's manual page.
# Arguments: the project version, then pairs of a command and its manual page.
version="$1"
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "$*"
    status=1
}
while [ $# -ge 2 ]; do
    command="$1" page="$2"
    shift 2
    name=$(basename "$command")
    "$command" --help >"$work/out" 2>"$work/err"
    code=$?
    [ $code -eq 0 ] || fail "$name --help ended with $code"
    [ ! -s "$work/err" ] || fail "$name --help wrote to standard error: $(cat "$work/err")"
    head -n 1 "$work/out" | grep -q "^usage: $name " || fail "$name --help: no usage line"
    for option in $(grep -o -- '^  --[a-z-]*' "$work/out"); do
        # The page writes the option's hyphens as \-.
        pattern=$(printf '%s' "$option" | sed 's/-/\\-/g')
        grep -qF -- "$pattern" "$page" || fail "$name: $option is missing from $(basename "$page")"
    done
    "$command" --version >"$work/out" 2>"$work/err"
    code=$?
    [ $code -eq 0 ] || fail "$name --version ended with $code"
    [ "$(cat "$work/out")" = "$name $version" ] ||
        fail "$name --version says \"$(cat "$work/out")\", not \"$name $version\""
    [ ! -s "$work/err" ] || fail "$name --version wrote to standard error"
    if [ -w /dev/full ]; then
        "$command" --help >/dev/full 2>/dev/null && fail "$name --help into a full disk ended with 0"
    fi
done
exit $status
