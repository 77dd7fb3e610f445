#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang and the sanitizers, in build-fuzz/, and
# runs them all at once for FUZZ_SECONDS each (30 by default), each starting from its seed corpus
# in tests/fuzz/corpus/ (copied: new inputs stay in build-fuzz/). An input that breaks a property
# or trips a sanitizer is kept in build-fuzz/findings/ and fails the suite.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$here/tests/sanitizers/environment.sh"
seconds="${FUZZ_SECONDS:-30}"
build="$here/build-fuzz"

if ! command -v clang++ >/dev/null; then
    echo "clang++ is missing (scripts/debian-packages-test.txt)" >&2
    exit 77
fi
echo "Building the fuzz targets into build-fuzz/"
CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRIM_FUZZ=ON -DBRIM_SANITIZE=ON -DBRIM_WINDOW=OFF -DBRIM_TESTS=OFF -DBRIM_BENCH=OFF \
    >/dev/null || exit 1
ninja -C "$build" --quiet || exit 1

targets=()
for corpus in "$here"/tests/fuzz/corpus/*/; do
    targets+=("$(basename "$corpus")")
done
rm -rf "$build/findings" "$build/fuzz-logs"
mkdir -p "$build/findings" "$build/fuzz-logs"
echo "Fuzzing ${targets[*]} for ${seconds} s each, all at once"
# In bin/: the whole-program target reads the data files from its current directory.
cd "$build/bin" || exit 1
pids=()
for name in "${targets[@]}"; do
    work="$build/fuzz-corpus/$name"
    mkdir -p "$work"
    cp -n "$here/tests/fuzz/corpus/$name/"* "$work/"
    "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/findings/$name-" "$work" \
        >"$build/fuzz-logs/$name.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    name="${targets[$i]}"
    wait "${pids[$i]}"
    code=$?
    log="$build/fuzz-logs/$name.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    if ((code == 0)); then
        echo "  $name: ${runs:-?} runs in ${seconds} s"
    else
        echo "  $name: FAILED (status $code); the input is in build-fuzz/findings/"
        grep -E "property failed|ERROR|SUMMARY" "$log" | head -5
        failed=1
    fi
done
exit "$failed"
