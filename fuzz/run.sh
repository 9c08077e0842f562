#!/bin/sh
# Runs a fuzz target for a while: fuzz/run.sh TARGET [SECONDS] [-- libFuzzer flags]
# TARGET is story, restore or record; SECONDS defaults to 600. The build
# is build-fuzz beside this script's directory (QUIB_FUZZ_BUILD changes
# it); story seeds come from ../shared and the test fixtures of build/
# (QUIB_FUZZ_STORIES changes that). The corpus grows in
# BUILD/fuzz/corpus/TARGET; crashes, hangs and leaks land in
# BUILD/fuzz/artifacts/TARGET/.
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: run.sh story|restore|record [seconds] [-- flags]}
shift
seconds=600
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
    seconds=$1
    shift
fi
[ $# -gt 0 ] && [ "$1" = "--" ] && shift
build=${QUIB_FUZZ_BUILD:-$source/build-fuzz}
shared=$(cd "$source/.." && pwd)/shared
stories=${QUIB_FUZZ_STORIES:-$source/build/stories}

program=$build/fuzz_$target
[ -x "$program" ] || { echo "no $program: build it first (see fuzz/README.md)" >&2; exit 2; }
corpus=$build/fuzz/corpus/$target
seeds=$build/fuzz/seeds/$target
artifacts=$build/fuzz/artifacts/$target
mkdir -p "$corpus" "$seeds" "$artifacts"

# Seeds are links to the stories, not copies.
case $target in
story)
    max_len=100000
    for f in "$shared"/stories/*/*.z[1-8] "$shared"/bench/*.z[1-8] "$stories"/*.z[1-8] "$build"/stories/*.z[1-8] \
             "$stories"/*.zblorb "$stories"/*.blorb; do
        [ -f "$f" ] || continue
        ln -sf "$f" "$seeds/$(basename "$(dirname "$f")")-$(basename "$f")"
    done ;;
restore)
    max_len=8192
    "$build/fuzz_seeds" "$seeds"
    for f in "$source"/fuzz/seeds/restore/*; do
        ln -sf "$f" "$seeds/$(basename "$f")"
    done ;;
record)
    max_len=4096
    for f in "$source"/fuzz/seeds/record/*; do
        ln -sf "$f" "$seeds/$(basename "$f")"
    done ;;
*)
    echo "unknown target $target" >&2
    exit 2 ;;
esac
regressions=$source/fuzz/corpus-regressions/$target
[ -d "$regressions" ] || regressions=$seeds

exec "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=$max_len -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$@" "$corpus" "$seeds" "$regressions"
