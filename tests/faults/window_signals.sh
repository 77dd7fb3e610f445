#!/bin/bash
# SIGINT, SIGTERM and SIGHUP (a closed terminal) reach the windowed game while it reads a key (the
# key help's delay prompt) and while it waits (a match at 300 ms a tick): it ends at once with 255,
# its final shot written whole. With no audio device at all
# the game plays on silently and still logs its tones.
#   window_signals.sh GAME     (run in the folder with the data files)
set -u
game=$1
source "$(dirname "$0")/../window/x_session.sh"
xs_need_tools

failures=0
fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}
# CASE SIGNAL KEYS...: starts the game as from a terminal (neither signal ignored), types the
# keys (each followed by Enter; sleep:S waits), then sends SIGNAL.
signal_at() {
    local name=$1 sig=$2
    shift 2
    xs_start_x || exit 1
    rm -f "$XS_WORK/final.png"
    SDL_AUDIODRIVER=none xs_start_game env --default-signal=INT,TERM,HUP "$game" \
        --tones-log "$XS_WORK/tones.log" --final-shot "$XS_WORK/final.png"
    xs_wait_window || exit 1
    sleep 0.3
    xs_answer "$@"
    if ! kill -0 "$XS_GAME_PID" 2>/dev/null; then
        fail "$name: the game ended before SIG$sig"
    else
        kill -"$sig" "$XS_GAME_PID"
        if ! xs_wait_exit 5; then
            fail "$name: still running 5 s after SIG$sig"
        elif [ "$XS_GAME_CODE" != 255 ]; then
            fail "$name: exit code $XS_GAME_CODE after SIG$sig, expected 255"
        elif [ "$(tail -c 8 "$XS_WORK/final.png" 2>/dev/null | head -c 4)" != IEND ]; then
            fail "$name: no whole final shot after SIG$sig"
        else
            echo "ok: $name (SIG$sig)"
        fi
    fi
    LAST_TONES=$(cat "$XS_WORK/tones.log" 2>/dev/null)
    LAST_ERRORS=$(cat "$XS_WORK/game.err" 2>/dev/null)
    xs_stop_x
}

signal_at "key read" INT
signal_at "key read" TERM
signal_at "wait" INT 300 sleep:0.5 2 sleep:1
signal_at "wait" TERM 300 sleep:0.5 2 sleep:1
signal_at "key read" HUP
signal_at "wait" HUP 300 sleep:0.5 2 sleep:1
# No audio device: a two-player match at 1 ms a tick ends in crashes whose tones are logged.
signal_at "no audio device" TERM 1 sleep:0.5 2 sleep:3
grep -q " on 1[0-4]0$" <<<"$LAST_TONES" || fail "no audio device: no crash tone logged"
[[ $(grep -c "no sound, playing silently" <<<"$LAST_ERRORS") == 1 ]] ||
    fail "no audio device: not said once on standard error: $LAST_ERRORS"
((failures == 0))
