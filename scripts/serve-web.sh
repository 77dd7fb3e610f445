#!/usr/bin/env bash
# Builds the web site (scripts/build-web.sh) and serves it on this machine only:
#   scripts/serve-web.sh [PORT]     then open http://localhost:PORT/ (default 8000)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
port="${1:-8000}"
"$here/scripts/build-web.sh"
echo "Serving build-web/site/ on http://localhost:$port/ (Ctrl+C stops)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$here/build-web/site"
