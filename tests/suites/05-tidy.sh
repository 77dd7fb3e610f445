#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over the project's own sources (not the generated
# ones), on the compile commands of build/; any finding fails. In parallel, one job a core (at
# most eight; BRIM_TIDY_JOBS says otherwise): a few minutes on two cores.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$here"

if ! command -v run-clang-tidy >/dev/null; then
  echo "05-tidy: run-clang-tidy is missing; scripts/setup.sh --tests installs it (as root)" >&2
  exit 1
fi
[[ -f build/compile_commands.json ]] || scripts/setup.sh --tests
# The generated sources (build id, glyph tables) and headers (build id) are made under build/.
folders=$(git ls-files '*.cpp' '*.h' | cut -d/ -f1 | sort -u | paste -sd'|')
ours="^$here/($folders)/"
jobs=${BRIM_TIDY_JOBS:-$(nproc)}
((jobs > 8)) && jobs=8
start=$SECONDS
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# GCC's own warning options in the compile commands are unknown to clang: not a finding.
if run-clang-tidy -quiet -p build -j "$jobs" -header-filter="$ours" \
  -extra-arg=-Wno-unknown-warning-option "$ours" >"$log" 2>&1; then
  echo "05-tidy: clean, in $((SECONDS - start)) s with $jobs jobs"
else
  sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '(warning|error):' | sort -u || cat "$log"
  echo "05-tidy: clang-tidy has findings (.clang-tidy says which checks run)" >&2
  exit 1
fi
