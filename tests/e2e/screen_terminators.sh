#!/bin/sh
# Full screen, terminating characters (fixture input_terminators.z5): a
# key of the story's list (up, down, F1, keypad 0, a click) ends a line
# read at once, with the line typed so far, and is what the read gives;
# other function keys do what they do in the line; with 255 in the list
# every function key ends it.
set -u
. "$SOURCE/tests/e2e/lib/screen.sh"
start "'$QUIB' '$STORIES/input_terminators.z5'"
await ">" "the first prompt"
keys -l no
keys Up
await "> no[129] no" "Up"
keys f F1
await "> f[133] f" "F1"
keys KP5 KP0
await "> 5[145] 5" "keypad 0"
keys -l x
keys F2 Enter
await "[13] x" "F2 and Enter"
keys -l all
keys Enter
await "[13] all"
keys g F12
await "> g[144] g" "F12, with every function key listed"
keys -l quit
keys Enter
await "ended 0, modes kept" "the end"
finish
