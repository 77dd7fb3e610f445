#!/bin/bash
# The windowed game on a virtual display, driven only by real X key events, against the headless
# runner given the same keys: help, the delay echo, Print Screen, the menu (below its random
# title), the complaint, a two-player match to its outcome, the farewell and exit 0, each with zero
# differing pixels; the crash tones as heard (SDL's disk audio driver) at their pitch and 50 ms
# long, with silence elsewhere; and --tones-log and --final-shot as the headless runner writes them.
#   end_to_end.sh GAME HEADLESS TONE_FINDER     (run in the folder with the data files)
set -u
game=$1 headless=$2 tone_finder=$3
here=$(dirname "$0")
source "$here/x_session.sh"
xs_need_tools
xs_start_x || exit 1

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# Waits for the window to show the headless shot NAME (outside REGIONs).
expect() {
    local name=$1 count
    shift
    count=$(xs_expect "$XS_WORK/h/$name.png" 15 "$@") || {
        fail "$name: $count pixels differ"
        cp "$XS_WORK/last.png" "$XS_WORK/failed-$name.png"
        return 1
    }
    echo "ok: $name"
}

# No keys reach the cycles: the match and its outcome do not depend on when things happen.
xs_headless "$headless" "$XS_WORK/h" <<'SCRIPT'
shot help
type 10
wait 10
shot echo
key Enter
wait 300
shot menu
type 7
key Enter
wait 300
shot complaint
key Enter
wait 300
type 2
key Enter
wait 30000
shot outcome
key Enter
wait 300
type 5
key Enter
wait 300
shot farewell
key Enter
SCRIPT
[ -s "$XS_WORK/h/farewell.png" ] || { echo "the headless run failed"; cat "$XS_WORK/h/headless.err"; exit 1; }

title='-640x40+0+0'  # the menu's title is drawn in a random font and colour
home="$XS_WORK/home"
mkdir -p "$home/Pictures"
HOME=$home XDG_CONFIG_HOME= XDG_PICTURES_DIR= SDL_AUDIODRIVER=disk \
    SDL_DISKAUDIOFILE="$XS_WORK/audio.raw" \
    xs_start_game "$game" --tones-log "$XS_WORK/tones.log" --final-shot "$XS_WORK/final.png"
xs_wait_window || exit 1

expect help
# Print Screen saves the picture as shown (the blinking cursor may be in it) and types nothing.
xs_key Print
for _ in $(seq 50); do
    shot=$(ls "$home/Pictures"/brimvolt-*.png 2>/dev/null | head -n1)
    [ -n "$shot" ] && break
    sleep 0.1
done
if [ -z "$shot" ]; then
    fail "Print Screen saved nothing in $home/Pictures"
else
    count=$(xs_diff "$shot" "$XS_WORK/h/help.png" -8x8+272+56)
    [ "$count" = 0 ] || fail "screenshot: $count pixels differ from the help screen"
    case $(xdotool getwindowname "$XS_WINDOW") in
        *"$shot"*) echo "ok: screenshot, named in the title" ;;
        *) fail "the title does not tell where the screenshot went: $(xdotool getwindowname "$XS_WINDOW")" ;;
    esac
    # It is also told over the picture, at its bottom (seen in full screen too), for a moment.
    cursor=-8x8+272+56 bottom=-640x80+0+320
    for _ in $(seq 10); do
        xs_capture "$XS_WORK/noticed.png" 640x400 || break
        up=$(xs_diff "$XS_WORK/noticed.png" "$XS_WORK/h/help.png" "$cursor")
        ((up > 0)) && break
        sleep 0.1
    done
    elsewhere=$(xs_diff "$XS_WORK/noticed.png" "$XS_WORK/h/help.png" "$cursor" "$bottom")
    if ((up > 200 && elsewhere == 0)); then
        echo "ok: screenshot, told over the picture"
    else
        fail "the notice over the picture: $up pixels differ, $elsewhere outside its place"
    fi
    count=$(xs_expect "$XS_WORK/h/help.png" 5 "$cursor") ||
        fail "the notice over the picture stays ($count pixels differ)"
fi
xs_type 10
expect echo
xs_key Return
expect menu "$title"
xs_type 7
xs_key Return
expect complaint
xs_key Return
sleep 0.3
xs_type 2
xs_key Return
expect outcome "$title"
xs_key Return
sleep 0.3
xs_type 5
xs_key Return
expect farewell
xs_key Return
if xs_wait_exit 10; then
    [ "$XS_GAME_CODE" = 0 ] || fail "exit code $XS_GAME_CODE, expected 0"
else
    fail "the game did not end after the farewell"
fi
count=$(xs_diff "$XS_WORK/final.png" "$XS_WORK/h/final.png")
[ "$count" = 0 ] || fail "--final-shot: $count pixels differ from the headless final shot"

# The tones: in the log as the headless runner writes them, and as heard.
expected=$(awk '$2 == "on" { on = $1; hz = $3 } $2 == "off" { print hz, $1 - on }' "$XS_WORK/h/tones.log")
logged=$(awk '$2 == "on" { on = $1; hz = $3 } $2 == "off" { print hz, $1 - on }' "$XS_WORK/tones.log")
[ -n "$expected" ] || fail "the headless run logged no tones"
[ "$logged" = "$expected" ] || fail "--tones-log: got $(echo $logged), expected $(echo $expected)"
grep -Evq '^[0-9]+ (on [0-9]+|off)$' "$XS_WORK/tones.log" && fail "--tones-log: a line of another form"
heard=$("$tone_finder" "$XS_WORK/audio.raw")
echo "heard (start ms, length ms, Hz):"
echo "$heard"
judged=$(echo "$heard" | awk '
    $1 == "noise" { print "noise"; next }
    { hz = ($3 > 110) ? 120 : 100
      if ($3 < hz * 0.97 || $3 > hz * 1.03) { print "pitch", $3; next }
      if ($2 < 49 || $2 > 51) { print "length", $2; next }
      print hz, 50 }')
[ "$judged" = "$expected" ] || fail "heard $(echo $judged), expected $(echo $expected) (each 50 ms ± 1)"

((failures == 0)) || { echo "$failures failures"; exit 1; }
echo "all screens, tones and files as the headless runner's"
