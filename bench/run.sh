#!/bin/sh
# Usage: bench/run.sh INTERPRETER [START_STORY [STORY...]]
# Times every benchmark story (median of hyperfine runs, output to /dev/null)
# and counts its host instructions with callgrind; with START_STORY (a story
# that quits at once, the fixture minimal.z5), the start-up from start to
# quit as well, and then each further STORY.
set -u
interp=$1
start_story=${2:-}
[ $# -ge 2 ] && shift 2 || shift $#
here=$(cd "$(dirname "$0")" && pwd)
stories=${BENCH_DIR:-$here/../../shared/bench}
printf '%-20s %12s %16s\n' story median_s instructions
for story in "$stories"/*.z3 "$stories"/*.z5 "$stories"/*.z8 $start_story "$@"; do
  name=$(basename "$story")
  median=-
  if command -v hyperfine >/dev/null 2>&1; then
    json=$(mktemp)
    hyperfine -N -w 1 -r 5 --export-json "$json" --output=null "$interp $story" >/dev/null 2>&1 &&
      median=$(sed -n 's/.*"median": *\([0-9.]*\).*/\1/p' "$json" | head -n 1)
    rm -f "$json"
  fi
  count=-
  if command -v valgrind >/dev/null 2>&1; then
    count=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$interp" "$story" </dev/null 2>&1 >/dev/null |
      sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
  fi
  printf '%-20s %12s %16s\n' "$name" "$median" "$count"
done
