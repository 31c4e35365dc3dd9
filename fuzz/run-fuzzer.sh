#!/usr/bin/env bash
# run-fuzzer.sh <binary> <corpus dir> <seconds>: replays every input of the checked-in corpus
# once, then explores for <seconds> with new inputs kept in a scratch directory (the checked-in
# corpus is not touched). ctest runs it with a short exploration; a long run is the same command
# with more seconds (see the README). A crashing input is kept in ./fuzz-artifacts of the working
# directory.
set -u
bin=$1 corpus=$2 seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/new"
if [ -d "$corpus" ]; then cp -r "$corpus/." "$work/new/"; fi
options=(-rss_limit_mb=2048 -timeout=10 -artifact_prefix="$work/")

keep_artifacts() {
    mkdir -p fuzz-artifacts
    cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* fuzz-artifacts/ 2>/dev/null
}

# The corpus first, each input once, however long that takes.
echo "replaying $(find "$work/new" -type f | wc -l) inputs of $corpus"
"$bin" "${options[@]}" -runs=0 "$work/new"
rc=$?
if [ $rc -ne 0 ]; then
    keep_artifacts
    exit $rc
fi

# Then new inputs, for the time given.
"$bin" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 "$work/new"
rc=$?
if [ $rc -ne 0 ]; then keep_artifacts; fi
exit $rc
