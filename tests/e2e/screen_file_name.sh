#!/bin/sh
# The file-name prompt in full screen: a name longer than the row is never
# cut at the screen's edge; the line scrolls, showing the end being typed,
# and the save goes to the whole name. The default, inside the current
# directory, is offered from there.
set -u
. "$SOURCE/tests/e2e/lib/screen.sh"
mkdir -p games
cp "$STORIES/save_game.z5" games/story.z5
# 160 characters: a directory of 100 and a file name of 55 and ".sav".
directory=$(printf '%0100d' 0 | tr 0 d)
file=$(printf '%055d' 0 | tr 0 f)x.sav
name=$directory/$file
mkdir -p "$directory"
start "cd '$WORK' && '$QUIB' '$WORK/games/story.z5'"
await "Save fixture" "the story"
keys -l inc
keys Enter
await "counter 1"
keys -l save
keys Enter
await '(Default is "games/story.sav"):' "the default from the current directory"
keys -l "$name"
# The row shows the end of the name, after what scrolled away.
await "ffx.sav" "the end of the name"
[ -z "$(screen | grep -F "$directory")" ] || fail "the whole name on one row: $(screen)"
keys Enter
await "save=1 a=11 b=22 pulled=33 counter 1" "the save"
[ -s "$name" ] || fail "no save under the whole name: $(ls "$directory")"
[ -z "$(ls | grep -v -e '^games$' -e "^$directory\$" -e '^tmux' -e '^run.sh$')" ] || fail "other files: $(ls)"
keys -l quit
keys Enter
await "ended 0, modes kept" "the end"
finish
