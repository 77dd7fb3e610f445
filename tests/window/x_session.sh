# A virtual display session for tests of the windowed game; sourced by bash scripts.
#
#   xs_need_tools                 exits 77 (skipped) unless Xvfb, xdotool and ImageMagick are here
#   xs_start_x [SCREEN]           starts Xvfb on a free display (SCREEN default 1600x1200x24); sets
#                                 DISPLAY, XS_XVFB_PID and XS_WORK (a scratch folder); an EXIT trap
#                                 then stops everything (xs_stop_x)
#   xs_stop_x                     ends the game if still running, stops Xvfb, removes XS_WORK
#   xs_start_game GAME [ARG...]   starts GAME in the background from the current folder, standard
#                                 input from /dev/null, output in $XS_WORK/game.out and game.err;
#                                 sets XS_GAME_PID (extra environment: prefix the call, VAR=x ...)
#   xs_wait_window [SECONDS]      waits (default 20 s) for the game's window and gives it the
#                                 keyboard focus; sets XS_WINDOW
#   xs_type TEXT                  types TEXT as real X key events (XTEST), one press per character
#   xs_key KEYSYM...              presses and releases each X key (Return, Escape, KP_5, F10, ...)
#   xs_answer STEP...             each STEP typed and followed by Return, or sleep:S waits S seconds
#   xs_capture OUT.png [WxH]      the window's picture, cut out of its black bars as the game
#                                 places it and scaled back (nearest neighbour) to WxH, by default
#                                 640x480 (640x400 for the text console)
#   xs_diff A.png B.png [REGION...]
#                                 prints the number of pixels that differ. REGION WxH+X+Y compares
#                                 only inside it (one such region); -WxH+X+Y leaves that rectangle
#                                 out (any number)
#   xs_expect SHOT.png [SECONDS] [REGION...]
#                                 captures the window again and again (at SHOT's size) until it
#                                 matches SHOT with zero differing pixels, or SECONDS (default 10)
#                                 pass; prints the last count, returns 1 when it never matched.
#                                 The capture is left in $XS_WORK/last.png
#   xs_wait_exit [SECONDS]        waits (default 10 s) for the game to end; sets XS_GAME_CODE;
#                                 returns 1, after killing it, when it did not end in time
#   xs_headless HEADLESS OUTDIR   runs the headless runner (from the current folder) on the script
#                                 read from standard input, shots into OUTDIR; returns its code
#
# Every function returns non-zero on failure and says why on standard error.

XS_SCREEN_DEFAULT=1600x1200x24
XS_CONVERT=$(command -v convert-im6.q16 || command -v convert)
XS_COMPARE=$(command -v compare-im6.q16 || command -v compare)
XS_IMPORT=$(command -v import-im6.q16 || command -v import)

xs_need_tools() {
    local tool
    for tool in Xvfb xdotool "$XS_CONVERT" "$XS_COMPARE" "$XS_IMPORT"; do
        if [ -z "$tool" ] || ! command -v "$tool" >/dev/null 2>&1; then
            echo "missing ${tool:-ImageMagick}: skipped"
            exit 77
        fi
    done
}

xs_start_x() {
    local screen=${1:-$XS_SCREEN_DEFAULT}
    XS_WORK=$(mktemp -d)
    trap xs_stop_x EXIT
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$XS_WORK/display" \
        >"$XS_WORK/xvfb.log" 2>&1 &
    XS_XVFB_PID=$!
    local i
    for ((i = 0; i < 200; i++)); do
        [ -s "$XS_WORK/display" ] && break
        kill -0 "$XS_XVFB_PID" 2>/dev/null || break
        sleep 0.05
    done
    if [ ! -s "$XS_WORK/display" ]; then
        echo "Xvfb did not start:" >&2
        cat "$XS_WORK/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$(head -n1 "$XS_WORK/display")"
}

xs_stop_x() {
    if [ -n "${XS_GAME_PID:-}" ] && kill -0 "$XS_GAME_PID" 2>/dev/null; then
        kill -9 "$XS_GAME_PID" 2>/dev/null
        wait "$XS_GAME_PID" 2>/dev/null
    fi
    XS_GAME_PID=
    if [ -n "${XS_XVFB_PID:-}" ]; then
        kill "$XS_XVFB_PID" 2>/dev/null
        wait "$XS_XVFB_PID" 2>/dev/null
    fi
    XS_XVFB_PID=
    [ -n "${XS_WORK:-}" ] && { [ -n "${XS_KEEP:-}" ] && cp -r "$XS_WORK" "$XS_KEEP"; rm -rf "$XS_WORK"; }
    XS_WORK=
}

xs_start_game() {
    "$@" </dev/null >"$XS_WORK/game.out" 2>"$XS_WORK/game.err" &
    XS_GAME_PID=$!
}

xs_wait_window() {
    local seconds=${1:-20} i
    XS_WINDOW=
    for ((i = 0; i < seconds * 20; i++)); do
        XS_WINDOW=$(xdotool search --onlyvisible --pid "$XS_GAME_PID" --name '^BrimVOLT' \
            2>/dev/null | head -n1)
        [ -n "$XS_WINDOW" ] && break
        if ! kill -0 "$XS_GAME_PID" 2>/dev/null; then
            echo "the game ended before its window showed:" >&2
            cat "$XS_WORK/game.err" >&2
            return 1
        fi
        sleep 0.05
    done
    if [ -z "$XS_WINDOW" ]; then
        echo "no window within $seconds s" >&2
        return 1
    fi
    xdotool windowfocus --sync "$XS_WINDOW" 2>/dev/null || xdotool windowfocus "$XS_WINDOW"
}

xs_type() {
    xdotool type --delay 30 -- "$1"
}

xs_key() {
    xdotool key --delay 30 -- "$@"
}

xs_answer() {
    local step
    for step in "$@"; do
        case $step in
            sleep:*) sleep "${step#sleep:}" ;;
            *) xs_type "$step" && xs_key Return ;;
        esac
    done
}

# The picture's place in a window of WIDTH x HEIGHT, as the game puts it: the largest 4:3 area,
# or a whole multiple of 640x480 when that is at least 85 % as tall.
xs_picture_rect() {
    local width=$1 height=$2 w h factor
    w=$((width < height * 4 / 3 ? width : height * 4 / 3))
    h=$((w * 3 / 4))
    factor=$((width / 640 < height / 480 ? width / 640 : height / 480))
    if ((factor >= 1 && factor * 480 * 100 >= h * 85)); then
        w=$((factor * 640))
        h=$((factor * 480))
    fi
    echo "${w}x${h}+$(((width - w) / 2))+$(((height - h) / 2))"
}

xs_capture() {
    local out=$1 size=${2:-640x480} WIDTH HEIGHT X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$XS_WINDOW" 2>/dev/null)"
    if [ -z "${WIDTH:-}" ]; then
        echo "cannot read the window's size" >&2
        return 1
    fi
    "$XS_IMPORT" -window "$XS_WINDOW" "$XS_WORK/window.png" 2>/dev/null || {
        echo "cannot capture the window" >&2
        return 1
    }
    "$XS_CONVERT" "$XS_WORK/window.png" -crop "$(xs_picture_rect "$WIDTH" "$HEIGHT")" +repage \
        -sample "${size}!" -alpha off "$out"
}

# Copies PNG A into OUT with the regions applied (see xs_diff).
xs_masked() {
    local in=$1 out=$2 region keep= args=()
    shift 2
    for region in "$@"; do
        if [ "${region:0:1}" = - ]; then
            region=${region:1}
            local w=${region%%x*} rest=${region#*x}
            local h=${rest%%+*} xy=${rest#*+}
            local x=${xy%%+*} y=${xy#*+}
            args+=(-fill magenta -draw "rectangle $x,$y $((x + w - 1)),$((y + h - 1))")
        else
            keep=$region
        fi
    done
    [ -n "$keep" ] && args+=(-crop "$keep" +repage)
    "$XS_CONVERT" "$in" -alpha off "${args[@]}" "$out"
}

xs_diff() {
    local a=$1 b=$2 count
    shift 2
    xs_masked "$a" "$XS_WORK/diff-a.png" "$@" || return 1
    xs_masked "$b" "$XS_WORK/diff-b.png" "$@" || return 1
    count=$("$XS_COMPARE" -metric AE "$XS_WORK/diff-a.png" "$XS_WORK/diff-b.png" null: 2>&1)
    # Pictures of different sizes do not compare: count every pixel.
    case $count in
        '' | *[!0-9]*) count=$("$XS_CONVERT" "$a" -format '%[fx:w*h]' info:) ;;
    esac
    echo "$count"
}

xs_expect() {
    local shot=$1 seconds=${2:-10} size count=unknown start
    shift 2 2>/dev/null || shift $#
    size=$("$XS_CONVERT" "$shot" -format '%wx%h' info:) || return 1
    start=$(date +%s%N)
    while :; do
        if xs_capture "$XS_WORK/last.png" "$size"; then
            count=$(xs_diff "$shot" "$XS_WORK/last.png" "$@")
            [ "$count" = 0 ] && { echo 0; return 0; }
        fi
        (($(date +%s%N) - start > seconds * 1000000000)) && break
        sleep 0.1
    done
    echo "$count"
    return 1
}

xs_wait_exit() {
    local seconds=${1:-10} i
    for ((i = 0; i < seconds * 20; i++)); do
        if ! kill -0 "$XS_GAME_PID" 2>/dev/null; then
            wait "$XS_GAME_PID"
            XS_GAME_CODE=$?
            XS_GAME_PID=
            return 0
        fi
        sleep 0.05
    done
    echo "the game did not end within $seconds s" >&2
    kill -9 "$XS_GAME_PID" 2>/dev/null
    wait "$XS_GAME_PID" 2>/dev/null
    XS_GAME_CODE=
    XS_GAME_PID=
    return 1
}

xs_headless() {
    local headless=$1 outdir=$2
    mkdir -p "$outdir"
    "$headless" --keys - --out "$outdir" >"$outdir/headless.out" 2>"$outdir/headless.err"
}
