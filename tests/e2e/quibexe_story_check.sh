#!/bin/sh
# quibexe makes no game that could not start: a story the interpreter
# refuses before its first instruction (its version, its header, the story
# inside a Blorb) is refused with the interpreter's own message, and no
# game is left behind. A version 7 story is packed and plays.
set -u
. "$SOURCE/tests/e2e/lib/quibexe.sh"
setbyte=$BUILD/setbyte

# A story file of each kind the interpreter refuses.
cp "$STORIES/minimal.z5" v0.z5 && "$setbyte" v0.z5 0 0
cp "$STORIES/minimal.z5" v9.z5 && "$setbyte" v9.z5 0 9
cp "$STORIES/minimal.z6" v6.z6
cp "$STORIES/minimal.z5" flag.z5 && "$setbyte" flag.z5 1 1
head -c 40 "$STORIES/minimal.z5" >header.z5
head -c 1000 "$STORIES/minimal.z5" >short.z5
cp "$STORIES/minimal.z5" globals.z5 && "$setbyte" globals.z5 12 254
cp "$QUIB" program.z5
# Blorbs: the story (at 0x2c) of version 6, and longer than its chunk.
cp "$STORIES/blorb_first_z5.zblorb" v6.zblorb && "$setbyte" v6.zblorb 44 6
cp "$STORIES/blorb_first_z5.zblorb" long.zblorb && "$setbyte" long.zblorb 70 127

for story in v0.z5 v9.z5 v6.z6 flag.z5 header.z5 short.z5 globals.z5 program.z5 v6.zblorb long.zblorb; do
    game=${story%.*}.exe
    "$QUIB" -p "$story" </dev/null >quib.out 2>quib.err
    [ $? -eq 1 ] || fail "$story: the interpreter plays it"
    message=$(sed -n 's/^Fatal error: //p' quib.err)
    [ -n "$message" ] || fail "$story: no message from the interpreter: $(cat quib.err)"
    run "$QX" "$story" "$QUIB"
    expect_rc 1 "$story"
    printf 'Error: story file %s cannot be played: %s\n\nProgram aborted.\n' "$story" "$message" >expected_err
    cmp -s err expected_err || fail "$story: stderr '$(cat err)', expected '$(cat expected_err)'"
    [ ! -e "$game" ] || fail "$story: $game made"
    [ -z "$(ls "$game".* 2>/dev/null)" ] || fail "$story: left: $(ls "$game".*)"
done

# Version 7 is played, so it is packed.
cp "$STORIES/minimal.z7" seven.z7
run "$QX" seven.z7 "$QUIB"
expect_rc 0 "version 7"
expect_in out "Done!" "version 7"
./seven.exe </dev/null >seven.out 2>seven.err || fail "version 7 game: $(cat seven.err)"
expect_in seven.out "Hello from version 7." "version 7 game"

finish
