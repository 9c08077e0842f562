#!/bin/sh
# -s n in the console: the same seed and the same commands give the same
# game, restart included; another seed draws other numbers.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
for run in a b; do
    printf 'restart\n\n' | timeout 30 "$QUIB" -s 7 "$STORIES/random_draws.z5" > seed7$run.out 2>&1 ||
        fail "-s 7: exit status $?: $(cat seed7$run.out)"
done
printf 'restart\n\n' | timeout 30 "$QUIB" -s 8 "$STORIES/random_draws.z5" > seed8.out 2>&1 ||
    fail "-s 8: exit status $?: $(cat seed8.out)"
[ "$(grep -c '^<r>\[' seed7a.out)" -eq 2 ] || fail "two draws expected: $(cat seed7a.out)"
[ "$(grep '^<r>\[' seed7a.out | sort -u | wc -l)" -eq 1 ] || fail "restart drew others: $(cat seed7a.out)"
cmp -s seed7a.out seed7b.out || fail "same seed, other game: $(diff seed7a.out seed7b.out)"
cmp -s seed7a.out seed8.out && fail "another seed, the same draws: $(cat seed8.out)"
"$QUIB" -s 2>&1 | grep -qF -- "-s n seed the random number generator" || fail "-s missing from the usage text"
finish
