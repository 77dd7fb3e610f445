#!/usr/bin/env bash
# The whole scripted game of whole_game.keys under valgrind's memcheck: any memory error, and any
# definite or indirect leak, fails the run (status 99); the game itself must end with 0, having
# shown its outcome, its complaint and its farewell. Skipped (77) without valgrind.
# Usage: memcheck.sh HEADLESS   (run in the folder with the data files)
set -uo pipefail
headless="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if ! command -v valgrind >/dev/null; then
    echo "valgrind is missing (scripts/debian-packages-test.txt)"
    exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
    --log-file="$out/memcheck.log" \
    "$headless" --keys "$here/whole_game.keys" --out "$out/run" >"$out/stdout" 2>"$out/stderr"
code=$?
fail() {
    echo "$1"
    tail -40 "$out/memcheck.log"
    exit 1
}
((code != 99)) || fail "memcheck found errors or leaks"
((code == 0)) || fail "the game ended with $code, not 0"
for shot in outcome.pix complaint.pix farewell.txt; do
    [[ -s "$out/run/$shot" ]] || fail "the run never reached its $shot shot"
done
grep -q "Esperai pela Brim" "$out/run/farewell.txt" || fail "no farewell on the screen"
grep -q "ERROR SUMMARY: 0 errors" "$out/memcheck.log" || fail "memcheck reports errors"
exit 0
