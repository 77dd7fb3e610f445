#!/bin/bash
# The display goes away while the game waits (its connection killed, as a force-quit does, or the X
# server gone): the process ends promptly with 255 at the help screen, the menu, in a match, on
# the outcome screen and at the farewell.
#   lost_display.sh GAME     (run in the folder with the data files)
set -u
game=$1
source "$(dirname "$0")/x_session.sh"
xs_need_tools

failures=0
# CASE HOW KEYS...: reaches the state with the keys, then loses the display HOW (client, server).
lose_at() {
    local name=$1 how=$2
    shift 2
    xs_start_x || exit 1
    xs_start_game "$game"
    xs_wait_window || exit 1
    sleep 0.3
    xs_answer "$@"
    if ! kill -0 "$XS_GAME_PID" 2>/dev/null; then
        echo "FAIL: $name: the game ended before the display went"
        failures=$((failures + 1))
        xs_stop_x
        return
    fi
    if [ "$how" = client ]; then
        xdotool windowkill "$XS_WINDOW"
    else
        kill "$XS_XVFB_PID"
    fi
    if ! xs_wait_exit 5; then
        echo "FAIL: $name: still running 5 s after the display went ($how)"
        failures=$((failures + 1))
    elif [ "$XS_GAME_CODE" != 255 ]; then
        echo "FAIL: $name: exit code $XS_GAME_CODE, expected 255 ($how)"
        failures=$((failures + 1))
    else
        echo "ok: $name ($how)"
    fi
    xs_stop_x
}

lose_at help client
lose_at menu server 10 sleep:0.5
lose_at match client 10 sleep:0.5 2 sleep:1
lose_at outcome server 10 sleep:0.5 2 sleep:7  # a match without keys ends in about 5.5 s
lose_at farewell server 10 sleep:0.5 5 sleep:0.5
((failures == 0))
