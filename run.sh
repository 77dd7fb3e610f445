#!/usr/bin/env bash
# Builds what is missing and starts the game in its window.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/scripts/setup.sh"
cd "$here/build/bin"
exec ./brimvolt "$@"
