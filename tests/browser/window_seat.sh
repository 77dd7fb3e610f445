#!/bin/bash
# A window seated in a room, for the page's online test: starts Xvfb and the window with the
# arguments given, prints "ready" once the window is up, then follows standard input, a line at
# a time: "key KEYSYM..." presses X keys, "sleep S" waits. At the end of its input it waits for
# the window to end and exits with the window's code (77: no Xvfb, xdotool or ImageMagick).
#   window_seat.sh GAME ARG...     (run in the folder with the data files)
set -u
game=$(realpath "$1")
shift
source "$(dirname "$0")/../window/x_session.sh"
xs_need_tools
trap 'exit 143' TERM INT
xs_start_x || exit 1
xs_start_game "$game" "$@"
xs_wait_window || exit 1
echo ready
while read -r verb args; do
    case $verb in
        key) xs_key $args ;;
        sleep) sleep "$args" ;;
    esac
done
xs_wait_exit 20 || exit 1
cat "$XS_WORK/game.err" >&2
exit "$XS_GAME_CODE"
