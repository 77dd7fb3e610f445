#!/usr/bin/env bash
# Builds the web site (scripts/build-web.sh) and serves it on this machine only:
#   scripts/serve-web.sh [PORT]     then open http://localhost:PORT/ (default 8000)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
port="${1:-8000}"
"$here/scripts/build-web.sh"
echo "Ctrl+C stops the server"
# Each file goes out with its type, compressed where the browser takes it.
exec python3 "$here/scripts/serve-site.py" "$here/build-web/site" "$port"
