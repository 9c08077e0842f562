#!/bin/sh
# Full screen, a line read while the upper window is selected (fixture
# screen_upper_line.z5): it is typed at the upper window's cursor, after
# the prompt there, and stays there; the lower window's rows are left as
# they were; pre-loaded text the story printed starts the line.
set -u
. "$SOURCE/tests/e2e/lib/screen.sh"
start "'$QUIB' '$STORIES/screen_upper_line.z5'"
await "Name:" "the prompt"
keys -l bo
await "Name: bo" "the typing"
expect_row 3 "         Name: bo"
for r in 6 7 30; do expect_row $r ""; done
keys -l b
keys Enter
await "got [bob]" "the line"
expect_row 3 "         Name: bob"
await "Key: F" "the second prompt"
keys -l 1
await "Key: F1" "the pre-loaded line"
keys Enter
await "got [F1]"
expect_row 2 "Key: F1"
await "lower" "the lower window"
expect_row 6 "lower"
keys x
await "ended 0, modes kept" "the end"
finish
