#!/bin/sh
# Replaying the transcript that is being written, under any spelling of
# its name, is refused with a message: each replayed line would go into
# the transcript and be read again, without end. The story sees no
# playback (the keyboard answers), and the transcript ends as usual.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
story=$STORIES/save_game.z5
rm -rf live && mkdir -p live/sub
ln -s "$WORK/live/game.scr" live/link.scr
# Enough text first that the transcript is on disk however it is buffered.
text='long\nlong\nlong\nlong\nlong\nlong\nlong\nlong\nlong\nlong\n'
for spelling in live/game.scr ./live/game.scr live/sub/../game.scr live/link.scr; do
    rm -f live/game.scr
    play replay 20 "$story" "script\nlive/game.scr\ninc\n${text}replay\n$spelling\nshow\nquit\n"
    grep -qx "Cannot replay $spelling: it is being written" replay.out ||
        fail "$spelling: no refusal: $(tail -c 300 replay.out)"
    grep -q "^>show$" replay.out && grep -qx "counter 1" replay.out || fail "$spelling: the keyboard did not answer"
    [ "$(grep -c '^>inc$' live/game.scr)" -eq 1 ] || fail "$spelling: the transcript holds inc more than once"
    grep -qx ">quit" live/game.scr || fail "$spelling: the transcript did not go on"
done

# A file that is not the transcript replays, also while one is written.
printf 'inc\ninc\n' > live/commands.rec
play other 20 "$story" 'script\nlive/game.scr\ny\nreplay\nlive/commands.rec\nshow\nquit\n'
grep -qx "counter 2" other.out || fail "another file did not replay: $(tail -c 300 other.out)"
finish
