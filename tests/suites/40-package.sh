#!/usr/bin/env bash
# The Debian package, end to end: CPack makes it from build/, lintian finds nothing wrong with it
# (any error or warning fails; the informational tags it may leave are the ones packaging/README.md
# lists), it is installed on this machine, the installed commands are run from another directory,
# and it is removed again, leaving the machine as it was found. Needs root; skipped (77) otherwise, or when the package is installed
# already (a player's copy is not ours to replace).
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$here/build"

if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: installing a package needs root"
    exit 77
fi
if [[ $(dpkg-query -W -f='${Status}' brimvolt 2>/dev/null) == *"ok installed"* ]]; then
    echo "skipped: brimvolt is installed on this machine already"
    exit 77
fi
for tool in cpack dpkg-shlibdeps lintian; do
    command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
# shellcheck source=../window/x_session.sh
source "$here/tests/window/x_session.sh"
xs_need_tools
command -v xprop >/dev/null || { echo "skipped: no xprop"; exit 77; }

fail() {
    echo "$*" >&2
    exit 1
}

xs_start_x || exit 1
installed=false
cleanup() {
    xs_stop_x
    if $installed; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=600 brimvolt \
            </dev/null >/dev/null 2>&1 || echo "could not remove the package" >&2
    fi
    rm -rf "$work"
}
work=$(mktemp -d)
trap cleanup EXIT

# The package carries the web page when it has been built; build it here so that it does.
if [[ ! -f "$here/build-web/site/index.html" ]]; then
    "$here/scripts/build-web.sh" || fail "the web page does not build"
fi
# The build folder may have been configured before the page was there: install rules are
# read at install time, so nothing needs configuring again.

echo "making the package"
(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(echo "$work"/deb/brimvolt_*.deb)
[[ -f "$deb" ]] || fail "no package made"
control=$(dpkg-deb -f "$deb")
grep -q '^Section: games$' <<<"$control" || fail "not in section games: $control"
grep -q '^Depends: .*libsdl2-2.0-0' <<<"$control" || fail "no dependency on SDL: $control"

echo "checking it with lintian"
lintian -I -E --pedantic --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
(($? < 2)) || { cat "$work/lintian.log"; fail "lintian could not check the package"; }
grep -v '^running with root privileges' "$work/lintian.log" >"$work/tags"
if grep -q '^[EW]: ' "$work/tags"; then
    cat "$work/tags"
    fail "lintian finds errors or warnings in the package"
fi
# Every tag left is explained in packaging/README.md (a line starting with the tag's name in
# backticks).
while read -r _ _ tag _; do
    grep -q "^| \`$tag\`" "$here/packaging/README.md" ||
        fail "lintian's tag $tag is not explained in packaging/README.md"
done < <(grep '^[A-Z]: ' "$work/tags")

echo "installing it"
installed=true
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 "$deb" \
    </dev/null >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "the package does not install"; }
# A player's PATH holds /usr/games; root's may not.
[[ ":$PATH:" == *:/usr/games:* ]] || PATH="$PATH:/usr/games"
[[ $(command -v brimvolt) == /usr/games/brimvolt ]] || fail "brimvolt is not the installed command"
[[ $(command -v brimvolt-headless) == /usr/games/brimvolt-headless ]] ||
    fail "brimvolt-headless is not the installed command"
entry=/usr/share/applications/org.brimvolt.BrimVOLT.desktop
grep -qx 'Exec=/usr/games/brimvolt' "$entry" || fail "the menu entry does not start /usr/games/brimvolt"
[[ -f /usr/share/doc/brimvolt/recording-format.md ]] || fail "the documents are not installed"
zcat /usr/share/man/man6/brimvolt.6.gz | grep -q '/usr/share/doc/brimvolt/recording-format.md' ||
    fail "the manual page does not cite the installed documents"

# The player's own directory, with a space in its name; every path below is relative to it.
player="$work/a player"
mkdir -p "$player"
cd "$player" || exit 1

echo "running the installed brimvolt-headless"
printf 'shot help\ntype 10\nkey Enter\nwait 200\ntype 7\nkey Enter\nwait 200\nshot complaint\n' \
    >"keys here"
brimvolt-headless --keys "keys here" --out "shots" >/dev/null 2>&1
code=$?
[[ $code == 3 ]] || fail "the installed runner ended with $code, not 3 (waiting for a key)"
[[ -f shots/help.png && -f shots/complaint.pix ]] || fail "the runner's shots are missing"
(cd "$build/bin" && ./brimvolt-headless --keys "$player/keys here" --out "$work/reference") \
    >/dev/null 2>&1
cmp -s shots/complaint.pix "$work/reference/complaint.pix" ||
    fail "the installed runner draws otherwise than the build's"

echo "running the installed brimvolt-server"
# From the player's directory, with no --site: the server serves the installed page.
[[ -f /usr/share/brimvolt/site/index.html ]] || fail "the package does not install the web page"
brimvolt-server --listen 127.0.0.1:0 --rooms-dir "$work/rooms" 2>"$work/server.log" &
server_pid=$!
port=""
for _ in $(seq 50); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log" | head -n 1)
    [[ -n "$port" ]] && break
    sleep 0.1
done
[[ -n "$port" ]] || { kill "$server_pid"; fail "the installed server does not listen: $(cat "$work/server.log")"; }
page_ok=true
curl -sf --max-time 5 "http://127.0.0.1:$port/den" -o "$work/page.html" || page_ok=false
kill -TERM "$server_pid"
wait "$server_pid"
$page_ok || fail "the installed server does not answer a room's page"
cmp -s "$work/page.html" /usr/share/brimvolt/site/index.html ||
    fail "the installed server does not serve the installed page"

echo "running the installed brimvolt"
xs_start_game brimvolt --tones-log "tones here.log"
xs_wait_window || exit 1
# Docks match the window to its menu entry by the window's class.
class=$(xprop -id "$XS_WINDOW" WM_CLASS | sed -n 's/.*= "[^"]*", "\([^"]*\)"$/\1/p')
wanted=$(sed -n 's/^StartupWMClass=//p' "$entry")
[[ -n "$class" && "$class" == "$wanted" ]] ||
    fail "the window's class \"$class\" is not the menu entry's StartupWMClass \"$wanted\""
count=$(xs_expect shots/help.png 10) || fail "the window never showed the help ($count pixels differ)"
# The window's icon is the installed 64x64 icon, pixel for pixel (as 0xAARRGGBB numbers).
xprop -notype -id "$XS_WINDOW" -f _NET_WM_ICON 32c ' = $0+' _NET_WM_ICON |
    sed 's/^[^=]*= *//; s/, */\n/g' | awk 1 >"$work/icon.window"
{
    echo 64
    echo 64
    "$XS_CONVERT" /usr/share/icons/hicolor/64x64/apps/brimvolt.png -depth 8 txt:- |
        sed -n 's/.* #\([0-9A-Fa-f]\{6\}\).*/\1/p' |
        while read -r rgb; do echo $((16#FF$rgb)); done
} >"$work/icon.installed"
cmp -s "$work/icon.window" "$work/icon.installed" || fail "the window's icon is not the installed one"
xs_type 10
xs_key Return
sleep 0.3
xs_type 7
xs_key Return
count=$(xs_expect shots/complaint.png 10) ||
    fail "the window never showed the complaint ($count pixels differ)"
kill -TERM "$XS_GAME_PID"
xs_wait_exit 10 || exit 1
[[ $XS_GAME_CODE == 255 ]] || fail "brimvolt ended with $XS_GAME_CODE after SIGTERM, not 255"
[[ -f "tones here.log" ]] || fail "the tones log is not where it was asked for"
echo "the package installs, runs from anywhere and is removed again"
