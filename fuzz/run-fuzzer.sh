#!/usr/bin/env bash
# run-fuzzer.sh <binary> <corpus dir> <seconds> [<runs>]: runs every input of the checked-in
# corpus once, then explores for <seconds> with new inputs kept in a scratch directory (the
# checked-in corpus is not touched), or until <runs> inputs have run if that comes first; 0
# seconds runs the corpus only. It is one fuzzer process: libFuzzer runs the
# whole seed corpus before it starts the clock of its exploration, however long the corpus
# takes. ctest runs it with a short exploration; a long run is the same command with more
# seconds (see the README). A crashing input is kept in ./fuzz-artifacts of the working
# directory.
set -u
bin=$1 corpus=$2 seconds=$3 runs=${4:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/new"
if [ -d "$corpus" ]; then cp -r "$corpus/." "$work/new/"; fi
options=(-rss_limit_mb=2048 -timeout=10 -artifact_prefix="$work/")
# libFuzzer counts its time in whole seconds and stops only once more than <seconds> have gone:
# a run of 1 s lasts 2. A number of runs ends a fast target's short run sooner, and such a run
# does not name the functions its inputs newly reach (naming them starts the symbolizer, which
# costs more than the run).
if [ "$runs" -gt 0 ]; then options+=(-runs="$runs" -print_funcs=0); fi

echo "running $(find "$work/new" -type f | wc -l) inputs of $corpus, then new inputs for ${seconds} s" \
    "$([ "$runs" -gt 0 ] && echo "or $runs runs")"
if [ "$seconds" -gt 0 ]; then
    "$bin" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 "$work/new"
else
    "$bin" "${options[@]}" -runs=0 "$work/new"
fi
rc=$?
if [ $rc -ne 0 ]; then
    mkdir -p fuzz-artifacts
    cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* fuzz-artifacts/ 2>/dev/null
fi
exit $rc
