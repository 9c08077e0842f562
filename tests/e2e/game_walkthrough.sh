#!/bin/sh
# The bundled story played from its command file wins with full marks in
# versions 5 and 3; waiting instead lets the timed ship strike the rock.
set -u
. "$SOURCE/tests/e2e/lib/game.sh"

for v in 5 3; do
    story=$STORIES/lighthouse.z$v
    out=walk$v.out
    "$QUIB" "$story" < "$SOURCE/games/walkthrough.txt" > $out 2> walk$v.err
    status=$?
    [ $status -eq 0 ] || fail "z$v walkthrough exit status $status: $(cat walk$v.err)"
    [ -s walk$v.err ] && fail "z$v walkthrough wrote to stderr: $(cat walk$v.err)"
    has $out "Night has fallen. Far out to the south-west a ship's lights"
    has $out "The ship's lights are closer now."
    has $out "The light gathers in the lens"
    has $out "*** You have won ***"
    has $out "In that game you scored 50 out of a possible 50, in 23 turns."
    grep -q "Fatal error" $out walk$v.err && fail "z$v walkthrough: fatal error"

    # Forty turns of waiting: the ship comes, and nobody lights the lamp.
    out=wait$v.out
    i=0
    while [ $i -lt 40 ]; do echo wait; i=$((i + 1)); done | "$QUIB" "$story" > $out 2>&1
    status=$?
    [ $status -eq 0 ] || fail "z$v waiting exit status $status"
    has $out "A terrible grinding carries up from the rocks"
    has $out "*** The ship is lost ***"
    has $out "In that game you scored 0 out of a possible 50, in 40 turns."
    grep -q "You have won" $out && fail "z$v: won by waiting"
done

finish
