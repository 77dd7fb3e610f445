#!/usr/bin/env bash
# Both executables with their standard descriptors closed or their output pipe gone, and the
# headless runner's script and tone log unreadable: each case ends with its own exit status and a
# message, never a signal or a report written into the wrong file.
# Usage: standard_streams.sh HEADLESS WINDOW|-   (run in the folder with the data files)
set -uo pipefail
headless="$1"
window="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # name, got, want
    if [[ "$2" != "$3" ]]; then
        echo "FAIL $1: got $2, want $3"
        failures=$((failures + 1))
    fi
}

# A number that is not one: the program stops with runtime error 106, reported on standard output.
printf 'type abc\nkey Enter\n' >"$work/bad.keys"

# Standard output closed: the tone log, opened next, must not take descriptor 1.
"$headless" --keys "$work/bad.keys" --out "$work/closed" >&-
check "stdout closed: status" "$?" 106
check "stdout closed: tone log holds no report" "$(grep -c 'Runtime error' "$work/closed/tones.log")" 0

# Standard error closed: the runner's own complaint ("no more keys") must not land in the tone log.
printf 'type 10\nkey Enter\n' >"$work/short.keys"
"$headless" --keys "$work/short.keys" --out "$work/no-stderr" 2>&- >/dev/null
check "stderr closed: status" "$?" 3
check "stderr closed: tone log holds no message" "$(grep -c 'headless' "$work/no-stderr/tones.log")" 0

# A reader that went away: the write fails quietly, the status is the program's.
"$headless" --keys "$work/bad.keys" | (exec 0<&-; sleep 0.5)
check "broken pipe: status" "${PIPESTATUS[0]}" 106

# The script cannot be read: status 2 and a message, never an empty script (status 3).
for case in "stdin closed|--keys -|<&-" "a folder|--keys $work|" "missing|--keys $work/none|"; do
    IFS='|' read -r name args redirect <<<"$case"
    eval "\"\$headless\" $args $redirect 2>\"\$work/err\" >/dev/null"
    check "script $name: status" "$?" 2
    check "script $name: message" "$(grep -c 'cannot read' "$work/err")" 1
done

# A tone log that cannot be created stops the run before it starts.
mkdir -p "$work/blocked/tones.log"
"$headless" --keys "$work/bad.keys" --out "$work/blocked" 2>"$work/err" >"$work/out"
check "tone log: status" "$?" 2
check "tone log: message" "$(grep -c 'tones.log' "$work/err")" 1
check "tone log: the run did not start" "$(wc -c <"$work/out")" 0

# The window without a display, standard error closed: its one-line complaint goes to /dev/null,
# not into the tone log that took descriptor 2.
if [[ "$window" != - ]]; then
    env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 \
        "$window" --tones-log "$work/window-tones.log" 2>&- </dev/null >/dev/null
    check "window, stderr closed: status" "$?" 1
    check "window, stderr closed: tone log" "$(wc -c <"$work/window-tones.log")" 0
fi

((failures == 0))
