#!/usr/bin/env bash
# Builds the game for the web browser and writes the whole static site into build-web/site/
# (index.html and what it loads). Run from the repository's root.
#
#   scripts/build-web.sh [--without-data-files] [--out DIR]
#
# --without-data-files leaves the data files out of the browser's file system (the program then
# stops with its missing-driver report); --out writes the site elsewhere than build-web/site/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

data_files=ON
site="$here/build-web/site"
while (($#)); do
  case "$1" in
    --without-data-files) data_files=OFF ;;
    --out) site="$(realpath -m "$2")"; shift ;;
    *) echo "usage: scripts/build-web.sh [--without-data-files] [--out DIR]" >&2; exit 2 ;;
  esac
  shift
done

for tool in em++:emscripten esbuild:esbuild; do
  command -v "${tool%%:*}" >/dev/null && continue
  if [[ $(id -u) -eq 0 ]]; then
    echo "Installing Debian package: ${tool#*:}"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      -o DPkg::Lock::Timeout=600 "${tool#*:}" </dev/null >/dev/null
  else
    echo "The web build needs ${tool%%:*}. Install it with:  sudo apt-get install ${tool#*:}" >&2
    exit 1
  fi
done

# The build-time converters run natively; the cross build imports them.
echo "Building the converters into build-web/tools/"
cmake -S . -B build-web/tools -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIM_WINDOW=OFF \
  -DBRIM_HEADLESS=OFF -DBRIM_TESTS=OFF -DBRIM_BENCH=OFF >/dev/null
ninja -C build-web/tools --quiet make_driver psf2glyphs chrfont key_names level_names > >(grep -v "^ninja: no work to do")

echo "Building the program for the browser into build-web/wasm/"
# em++'s JavaScript tools need Debian's acorn, which a Node.js from elsewhere does not look for.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
# The page's build id, which its hello to a room server carries, is the version and the commit,
# as the native build's is: the page plays in rooms of the brimvolt-server built beside it. An
# id given to the native build (BRIM_BUILD_ID_OVERRIDE) is given to the page too.
build_id=()
if [[ -f build/CMakeCache.txt ]] && grep -q '^BRIM_BUILD_ID_OVERRIDE:' build/CMakeCache.txt; then
  build_id=("-DBRIM_BUILD_ID_OVERRIDE=$(sed -n 's/^BRIM_BUILD_ID_OVERRIDE:[A-Z]*=//p' build/CMakeCache.txt)")
fi
emcmake cmake -S . -B build-web/wasm -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel "${build_id[@]}" \
  -DBRIM_NATIVE_TOOLS="$here/build-web/tools/brim-tools.cmake" \
  -DBRIM_BROWSER_DATA_FILES="$data_files" 2> >(grep -v '^configure:' >&2) >/dev/null
ninja -C build-web/wasm --quiet brimvolt-web brimvolt-web-seats > >(grep -v "^ninja: no work to do")

echo "Writing the site into ${site#"$here/"}/"
rm -rf "$site"
mkdir -p "$site"
# Each file as small as it goes: the page's scripts in one, its key table and its levels from the
# program's own.
minify() { esbuild --minify --log-level=warning "$@"; }
cp build-web/wasm/bin/brimvolt{,-seats}.wasm "$site/"
cp docs/pictures/match.png "$site/"  # the start view's picture of a match
for program in brimvolt brimvolt-seats; do
  minify "build-web/wasm/bin/$program.js" --outfile="$site/$program.js"
done
# The loading bar's totals: each build's size.
sizes=$(for wasm in "$site"/*.wasm; do printf '"%s": %s, ' "$(basename "$wasm")" "$(stat -c %s "$wasm")"; done)
sed "s|/\*@SIZES@\*/|$sizes|" hosts/browser/site/loading.js >build-web/loading.js
minify build-web/loading.js --outfile="$site/loading.js"
for script in gamepads online directory; do
  minify "hosts/browser/site/$script.js" --outfile="$site/$script.js"
done
minify hosts/browser/site/page.css --outfile=build-web/page.css
node scripts/minify-html.mjs hosts/browser/site/index.html build-web/page.css "$site/index.html"
build-web/tools/tools/key_names/key_names --js >build-web/keys.js
build-web/tools/tools/level_names/level_names --js >build-web/levels.js
cat build-web/keys.js build-web/levels.js hosts/browser/site/{i18n,view,touch,ui,store,replay,start}.js >build-web/page.js
minify build-web/page.js --outfile="$site/page.js"
# One version for the whole site, written into its service worker; compressed copies beside.
node scripts/finish-site.mjs "$site" hosts/browser/site/sw.js
