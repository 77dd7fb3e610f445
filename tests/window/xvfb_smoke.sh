#!/bin/sh
# Runs the game on a virtual display: the window opens and shows something (the key help), and
# SIGTERM ends the program at once with 255. Skips (77) when the virtual display tools are missing.
game="$1"
for tool in xvfb-run xdotool import convert; do
    command -v "$tool" >/dev/null 2>&1 || { echo "no $tool: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/inside.sh" <<'INSIDE'
game="$1"; work="$2"
"$game" >"$work/out" 2>"$work/err" </dev/null &
pid=$!
timeout 20 xdotool search --sync --name '^BrimVOLT$' >/dev/null || { kill -9 $pid; echo "no window"; exit 1; }
# The key help is up once the window shows anything but black.
lit=0
for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
    import -window root "$work/shot.png" 2>/dev/null
    lit=$(convert "$work/shot.png" -colorspace Gray -format '%[fx:maxima>0.5]' info: 2>/dev/null)
    [ "$lit" = 1 ] && break
    sleep 0.25
done
kill -TERM $pid
wait $pid
code=$?
[ "$lit" = 1 ] || { echo "the window stayed black"; exit 1; }
[ "$code" -eq 255 ] || { echo "exit code $code after SIGTERM, expected 255"; cat "$work/err"; exit 1; }
exit 0
INSIDE
xvfb-run -a -s "-screen 0 1600x1200x24" sh "$work/inside.sh" "$game" "$work"
