#!/usr/bin/env bash
# The whole CTest suite again, every target built with AddressSanitizer and
# UndefinedBehaviorSanitizer (the "asan" preset), in build-asan/ beside the player's build/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$here/tests/sanitizers/environment.sh"

echo "Building with the sanitizers into build-asan/"
cmake --preset asan -S "$here" >/dev/null
ninja -C "$here/build-asan" --quiet
# A build that is not instrumented would pass for the wrong reason.
# (grep reads all of nm's output: with -q it could quit early and fail the pipe.)
if ! nm "$here/build-asan/bin/brimvolt-headless" | grep -c __asan_init >/dev/null; then
    echo "build-asan/bin/brimvolt-headless is not instrumented" >&2
    exit 1
fi
cd "$here/build-asan"
ctest --output-on-failure -j "$(nproc)"
