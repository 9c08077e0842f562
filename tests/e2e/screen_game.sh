#!/bin/sh
# Full screen, a whole-screen game (fixture screen_game.z5): everything is
# drawn in the upper window, and single keys move an "@" inside a frame,
# without Enter: the cursor keys one cell at a time, never through the
# frame; q quits and the terminal is as it was.
set -u
. "$SOURCE/tests/e2e/lib/screen.sh"
at() {   # at X Y: the marker is at X, Y and nowhere else
    r=$(($2 + 2)) c=$(($1 + 1))
    line=$(screen | sed -n "${r}p")
    [ "$(printf '%s' "$line" | cut -c "$c")" = "@" ] || fail "no @ at $1,$2: $(screen | head -12)"
    [ "$(screen | grep -o '@' | wc -l)" -eq 1 ] || fail "more than one @: $(screen | head -12)"
}
start "'$QUIB' '$STORIES/screen_game.z5'"
await "at 5,3 keys 0" "the game"
[ "$(screen | sed -n 2p)" = "+------------------+" ] || fail "the frame: $(screen | head -12)"
[ "$(screen | sed -n 11p)" = "+------------------+" ] || fail "the frame: $(screen | head -12)"
at 5 3
keys Up Up
await "at 5,1 keys 2"
at 5 1
keys Up Left
await "at 4,1 keys 4" "the top of the frame"
at 4 1
keys Right Right Right Down
await "at 7,2 keys 8"
at 7 2
for i in 1 2 3 4 5 6 7 8 9; do keys Down; done
await "at 7,8 keys 17" "the bottom of the frame"
at 7 8
# Nothing was printed in the lower window.
[ -z "$(screen | sed -n '12,30p' | tr -d ' \n')" ] || fail "text below the frame: $(screen)"
keys q
await "ended 0, modes kept" "the end"
finish
