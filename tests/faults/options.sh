#!/usr/bin/env bash
# The headless runner's command line: each bad one is refused with its reason and status 2 before
# anything runs; a script or recording that starts with a UTF-8 byte-order mark reads as without.
# Usage: options.sh HEADLESS   (run in the folder with the data files)
set -uo pipefail
headless="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL $1"
    failures=$((failures + 1))
}
printf 'type 0\nkey Enter\nwait 100\nshot help\n' >"$work/ok.keys"
printf 'wait 100\nsay hello\n' >"$work/say.keys"
printf 'free 7\n' >"$work/free.keys"

# ARGUMENTS (one a field, split on ';')|WHAT STANDARD ERROR STARTS WITH
while IFS='|' read -r args message; do
    [[ -z "$args" ]] && continue
    IFS=';' read -r -a argv <<<"$args"
    rm -rf "$work/out"
    "$headless" "${argv[@]}" >"$work/stdout" 2>"$work/stderr"
    code=$?
    what="'${args//;/ }'"
    ((code == 2)) || fail "$what: status $code, want 2"
    [[ $(head -n1 "$work/stderr") == "headless: $message" ]] ||
        fail "$what: '$(head -n1 "$work/stderr")', want 'headless: $message'"
    [[ ! -s "$work/stdout" && ! -e "$work/out" ]] || fail "$what: it ran"
done <<TABLE
--keys;$work/ok.keys;--out;$work/out;--bogus|unknown option --bogus
--bogus;1;--keys;$work/ok.keys|unknown option --bogus
--keys;$work/ok.keys;--out|missing value for --out
--max-ms;18446744073709551616;--out;$work/out|--max-ms takes a number
--max-ms;99999999999999999999999;--out;$work/out|--max-ms takes a number
--max-ms; 5;--out;$work/out|--max-ms takes a number
--max-ms;5 ;--out;$work/out|--max-ms takes a number
--frames; 10;--out;$work/out|--frames takes a number of milliseconds above 0
--frames;18446744073709551616;--out;$work/out|--frames takes a number of milliseconds above 0
--keys;;--out;$work/out|--keys needs a file name
--keys;$work/ok.keys;--record;;--out;$work/out|--record needs a file name
--keys;$work/ok.keys;--final-shot;;--out;$work/out|--final-shot needs a file name
--out;;--keys;$work/ok.keys|--out needs a file name
--keys;$work/say.keys;--out;$work/out|$work/say.keys:2: say, free, owner and bot go with --join
--join;127.0.0.1:1/r;--keys;$work/free.keys;--out;$work/out|$work/free.keys:1: /free takes a cycle, 1 to 4
TABLE

# --help and --version answer wherever an option may stand, after options with a value or none.
while IFS='|' read -r args first; do
    [[ -z "$args" ]] && continue
    IFS=';' read -r -a argv <<<"$args"
    "$headless" "${argv[@]}" >"$work/stdout" 2>"$work/stderr"
    code=$?
    what="'${args//;/ }'"
    ((code == 0)) || fail "$what: status $code, want 0: $(head -n1 "$work/stderr")"
    [[ $(head -n1 "$work/stdout") == "$first"* && ! -s "$work/stderr" ]] ||
        fail "$what: '$(head -n1 "$work/stdout")', want '$first...'"
done <<TABLE
--help|usage: brimvolt-headless
--watch;--help|usage: brimvolt-headless
--join;localhost/r;--watch;--help|usage: brimvolt-headless
--keys;$work/ok.keys;--watch;--version|brimvolt-headless 
--max-ms;5;--help;--bogus|usage: brimvolt-headless
TABLE

# The byte-order mark an editor may put first: the script and a recording made of it run as
# without it.
"$headless" --keys "$work/ok.keys" --out "$work/plain" --record "$work/plain.rec" >/dev/null 2>&1
plain=$?
printf '\xEF\xBB\xBF' | cat - "$work/ok.keys" >"$work/bom.keys"
"$headless" --keys "$work/bom.keys" --out "$work/bom" >/dev/null 2>"$work/bom.err"
code=$?
((code == plain)) || fail "a script with a byte-order mark: status $code, want $plain: $(cat "$work/bom.err")"
cmp -s "$work/plain/help.pix" "$work/bom/help.pix" || fail "a script with a byte-order mark ran otherwise"
printf '\xEF\xBB\xBF' | cat - "$work/plain.rec" >"$work/bom.rec"
"$headless" --keys "$work/bom.rec" --out "$work/bom-replay" >/dev/null 2>"$work/bom.err"
code=$?
((code == plain)) || fail "a recording with a byte-order mark: status $code, want $plain: $(cat "$work/bom.err")"
cmp -s "$work/plain/final.pix" "$work/bom-replay/final.pix" || fail "a recording with a byte-order mark ran otherwise"

((failures == 0)) && echo "options: every bad command line refused with its reason"
((failures == 0))
