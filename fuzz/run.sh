#!/usr/bin/env bash
# Builds the fuzz targets with clang (the fuzz preset) and runs each one for
# a bounded time. Fails on any finding; the input that found it is left in
# the findings directory named below, ready to become a regression test.
#
#   fuzz/run.sh [seconds per target, default 60]
#   FUZZ_BUILD_DIR=build-fuzz (default: the preset's folder)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}
targets=(fuzz_conversion fuzz_answers fuzz_row_skip fuzz_utf8_row_skip fuzz_directory_reader)

cmake --preset fuzz -B "$build"
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

findings="$build/findings"
mkdir -p "$findings"
status=0
for target in "${targets[@]}"; do
    # New inputs go to a scratch corpus; the seeds in the tree stay as committed.
    scratch=$(mktemp -d)
    echo "== $target: $seconds s"
    if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$findings/$target-" "$scratch" "fuzz/corpus/$target"; then
        echo "== $target: FINDING, input kept in $findings/" >&2
        status=1
    fi
    rm -rf "$scratch"
done
exit "$status"
