#!/usr/bin/env bash
# run-fuzzer.sh <binary> <corpus dir> <seconds>: replays the checked-in corpus, then explores for
# a few seconds with new inputs kept in a scratch directory (the checked-in corpus is not touched).
# A crashing input is kept in ./fuzz-artifacts of the test's working directory.
set -u
bin=$1 corpus=$2 seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/new"
if [ -d "$corpus" ]; then cp -r "$corpus/." "$work/new/"; fi
"$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/new"
rc=$?
if [ $rc -ne 0 ]; then
    mkdir -p fuzz-artifacts
    cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* fuzz-artifacts/ 2>/dev/null
fi
exit $rc
