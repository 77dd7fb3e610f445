#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# In full screen, where there is no title bar, Print Screen's notice shows over the picture, at
# its bottom, for a moment; the saved picture is the game's alone.
#   fullscreen_notice.sh GAME HEADLESS     (run in the folder with the data files)
set -u
game=$1 headless=$2
source "$(dirname "$0")/x_session.sh"
xs_need_tools
# Full screen is the window manager's to give.
command -v openbox >/dev/null || { echo "skipped: no openbox"; exit 77; }
xs_start_x 1024x768x24 || exit 1
fail() {
    echo "FAIL: $*"
    exit 1
}
# A window manager of no key bindings of its own (its default takes Print Screen).
cat >"$XS_WORK/rc.xml" <<'RC'
<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc"><keyboard/><mouse/></openbox_config>
RC
openbox --sm-disable --config-file "$XS_WORK/rc.xml" >"$XS_WORK/openbox.log" 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null; wait $wm 2>/dev/null; xs_stop_x' EXIT
sleep 0.5
printf 'shot help\n' | xs_headless "$headless" "$XS_WORK/h"
mkdir -p "$XS_WORK/home"
HOME=$XS_WORK/home XDG_CONFIG_HOME= XDG_PICTURES_DIR= SDL_AUDIODRIVER=none \
    xs_start_game "$game"
xs_wait_window || exit 1
cursor=-8x8+272+56 bottom=-640x80+0+320
count=$(xs_expect "$XS_WORK/h/help.png" 15 "$cursor") || fail "no help screen ($count pixels differ)"
xs_key alt+Return
for _ in $(seq 50); do
    eval "$(xdotool getwindowgeometry --shell "$XS_WINDOW" 2>/dev/null)"
    [[ "${WIDTH:-}x${HEIGHT:-}" == 1024x768 ]] && break
    sleep 0.1
done
[[ "${WIDTH:-}x${HEIGHT:-}" == 1024x768 ]] || fail "the window is not full screen: ${WIDTH:-}x${HEIGHT:-}"
count=$(xs_expect "$XS_WORK/h/help.png" 15 "$cursor") || fail "no help in full screen ($count differ)"

xs_key Print
up=0
for _ in $(seq 20); do
    xs_capture "$XS_WORK/noticed.png" 640x400 || exit 1
    up=$(xs_diff "$XS_WORK/noticed.png" "$XS_WORK/h/help.png" "$cursor")
    ((up > 0)) && break
    sleep 0.1
done
elsewhere=$(xs_diff "$XS_WORK/noticed.png" "$XS_WORK/h/help.png" "$cursor" "$bottom")
((up > 200 && elsewhere == 0)) ||
    fail "the notice in full screen: $up pixels differ, $elsewhere outside its place"
shot=$(ls "$XS_WORK/home"/brimvolt-*.png 2>/dev/null | head -n1)
[[ -n "$shot" ]] || fail "Print Screen saved nothing in the home folder (no pictures folder)"
count=$(xs_diff "$shot" "$XS_WORK/h/help.png" "$cursor")
[[ $count == 0 ]] || fail "the saved picture is not the game's alone: $count pixels differ"
count=$(xs_expect "$XS_WORK/h/help.png" 5 "$cursor") || fail "the notice stays ($count pixels differ)"
echo "ok: the notice shows in full screen, goes, and is not in the saved picture"
