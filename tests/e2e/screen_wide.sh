#!/bin/sh
# Full screen, East Asian wide characters (fixture screen_wide.z5): two
# columns each in the lower window's wrap and two cells of the upper
# window, where one that would take the last column starts the next row,
# and a character written over its right half blanks it.
set -u
. "$SOURCE/tests/e2e/lib/screen.sh"
wide=中
start "'$QUIB' '$STORIES/screen_wide.z5'" 80 24
await "Key:" "the story"
expect_row 1 "$(printf '%77s' '')$wide"
expect_row 2 "${wide}x"
expect_row 3 " y"
row4="abc"
for i in $(seq 38); do row4="$row4$wide"; done
expect_row 4 "$row4"
expect_row 5 "$wide$wide"
keys x
await "ended 0, modes kept" "the end"
finish
