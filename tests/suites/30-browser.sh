#!/usr/bin/env bash
# The game's web page end to end: builds the site (with and without the data files) and plays it
# in headless Chromium through Playwright, against brimvolt-headless runs of the same keys.
# Needs emscripten, esbuild and chromium (scripts/debian-packages-test.txt, installed by the
# set-up) and playwright-core (tests/browser/package-lock.json, installed here with npm ci).
# site_test.mjs checks the site around the page: its service worker, load failures and
# compressed serving. welcome_test.mjs checks the way in: the start view, leaving the game by
# keyboard, loading, the pads, the end panel, the kept recording and axe-core in every screen.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$here"

[[ -x build/bin/brimvolt-headless ]] || scripts/setup.sh --tests
for tool in em++ esbuild chromium; do
  if ! command -v "$tool" >/dev/null; then
    echo "30-browser: $tool is missing; scripts/setup.sh --tests installs it (as root)" >&2
    exit 1
  fi
done

echo "Installing playwright-core (npm ci)"
(cd tests/browser && npm ci --no-audit --no-fund --silent)

scripts/build-web.sh --without-data-files --out build-web/site-without-data
scripts/build-web.sh
node tests/browser/page_test.mjs
node tests/browser/site_test.mjs
node tests/browser/welcome_test.mjs
