#!/usr/bin/env bash
# Builds what is missing and runs every test: the CTest suite of build/, then each further suite
# in tests/suites/ (other builds of the same sources: sanitizers, fuzzers, the browser), in the
# order of their names. Arguments go to the CTest suite.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/scripts/setup.sh" --tests || exit 1

passed=0
failed=0
skipped=0
# A suite passes with 0 and is skipped with 77 (it cannot run here: not root, a tool missing).
run_suite() {
  local name="$1" code
  shift
  echo "== $name"
  "$@"
  code=$?
  if ((code == 0)); then
    passed=$((passed + 1))
  elif ((code == 77)); then
    skipped=$((skipped + 1))
    echo "== $name skipped"
  else
    failed=$((failed + 1))
    echo "== $name FAILED"
  fi
}

run_suite ctest bash -c 'cd "$1/build" && shift && ctest --output-on-failure -j "$(nproc)" "$@"' \
  _ "$here" "$@"
for suite in "$here"/tests/suites/*.sh; do
  [[ -e "$suite" ]] || continue
  run_suite "$(basename "$suite" .sh)" bash "$suite"
done

echo "suites: $passed passed, $failed failed, $skipped skipped"
((failed == 0))
