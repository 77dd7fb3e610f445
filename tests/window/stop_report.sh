#!/bin/bash
# A stop's report stays in the window until a key or the window closing, and the process then
# exits with the program's code: the graphics kernel's error (no driver file) and the runtime
# error 106 (a delay that is not a number), each compared with the headless runner's final shot.
# After Ctrl-Break the window closes at once with 255.
#   stop_report.sh GAME HEADLESS     (run in the folder with the data files)
set -u
game=$(realpath "$1") headless=$(realpath "$2")
source "$(dirname "$0")/x_session.sh"
xs_need_tools
xs_start_x || exit 1
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# CASE FOLDER TEXT CODE: types TEXT and Enter at the delay prompt, run in FOLDER.
stop_case() {
    local name=$1 folder=$2 text=$3 code=$4 count
    (cd "$folder" && printf 'type %s\nkey Enter\n' "$text" |
        xs_headless "$headless" "$XS_WORK/$name")
    pushd "$folder" >/dev/null || return
    xs_start_game "$game"
    popd >/dev/null || return
    xs_wait_window || { fail "$name: no window"; return; }
    xs_type "$text"
    xs_key Return
    if count=$(xs_expect "$XS_WORK/$name/final.png" 10); then
        echo "ok: $name: the report shows"
    else
        fail "$name: $count pixels differ from the headless final shot"
    fi
    sleep 0.5
    kill -0 "$XS_GAME_PID" 2>/dev/null || fail "$name: the window did not wait for a key"
    xs_key space
    if xs_wait_exit 5; then
        [ "$XS_GAME_CODE" = "$code" ] || fail "$name: exit code $XS_GAME_CODE, expected $code"
    else
        fail "$name: a key did not close the window"
    fi
}
mkdir -p "$XS_WORK/no-driver"
stop_case bgi-error "$XS_WORK/no-driver" 10 1
stop_case runtime-error . abc 106

# Ctrl-Break at the delay prompt: "^C", and the window goes at once.
xs_start_game "$game"
xs_wait_window || exit 1
xs_type 1
xs_key ctrl+Pause
if xs_wait_exit 5; then
    [ "$XS_GAME_CODE" = 255 ] || fail "Ctrl-Break: exit code $XS_GAME_CODE, expected 255"
    [ "$(cat "$XS_WORK/game.out")" = $'^C\r' ] || fail "Ctrl-Break: standard output $(cat -A "$XS_WORK/game.out")"
else
    fail "Ctrl-Break: the window stayed"
fi
((failures == 0)) && echo "ok: stops"
((failures == 0))
