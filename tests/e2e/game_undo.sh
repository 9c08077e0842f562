#!/bin/sh
# Undo in the bundled story (version 5; version 3 has no undo): a taken key
# goes back on its hook, the score and the turn count go back with it, and
# so does the evening's clock, so dusk falls again on the same turn.
set -u
. "$SOURCE/tests/e2e/lib/game.sh"
count() { grep -cF -- "$2" "$1"; }

# Dusk falls at the end of the fifth turn: here the turn that takes the key.
printf 'wait\nwait\nwait\nwait\ntake key\nundo\nlook\ninventory\nscore\ntake key\nscore\n' |
    "$QUIB" "$STORIES/lighthouse.z5" > undo.out 2>&1
status=$?
[ $status -eq 0 ] || fail "exit status $status"
has undo.out "[Previous turn undone.]"
sed -n '/^>look/,/^>inventory/p' undo.out > after_undo.out
has after_undo.out "On the hook is a brass key."
sed -n '/^>inventory/,/^>score/p' undo.out > inventory.out
has inventory.out "You're carrying nothing."
has undo.out "You have so far scored 0 out of a possible 50, in 6 turns."
has undo.out "You have so far scored 5 out of a possible 50, in 7 turns."
[ "$(count undo.out "Dusk is coming on fast.")" -eq 2 ] ||
    fail "dusk fell $(count undo.out "Dusk is coming on fast.") times, not twice"
[ "$(count undo.out "[The score has just gone up by five points.]")" -eq 2 ] ||
    fail "the key did not score again after the undo"

finish
