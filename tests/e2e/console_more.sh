#!/bin/sh
# "[MORE]" in the console: piped output of text longer than many screens
# never shows it and never waits; on a terminal the pause shows and waits
# for Enter (run on a pseudo-terminal with script(1), when present, in
# plain mode: -p; full screen has tests of its own). A story that prints
# "[MORE]" itself gets the key it then reads.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
printf 'long\nlong\nquit\n' | timeout 30 "$QUIB" -l 10 "$STORIES/save_game.z5" > piped.out 2> piped.err
rc=$?
[ $rc -eq 0 ] || fail "piped: exit status $rc: $(cat piped.err)"
! grep -q "MORE" piped.out || fail "piped: a [MORE] prompt"
[ "$(grep -c '^line [0-9]*$' piped.out)" -eq 120 ] || fail "piped: $(grep -c '^line' piped.out) lines of 120"
grep -qx "line 60" piped.out || fail "piped: no line 60"

# A story that prints "[MORE]" itself and reads a key gets the key.
printf 'm\nx\n' | timeout 30 "$QUIB" "$STORIES/screen_more.z5" > story.out 2> story.err
grep -qx '\[MORE\]' story.out && grep -qx 'key 120' story.out || fail "the story's [MORE]: $(cat story.out)"

if command -v script > /dev/null 2>&1; then
    # Sixty lines on a screen of ten: six pauses, each answered by Enter;
    # then one more line for the story's own command read.
    (printf 'long\n'; for i in 1 2 3 4 5 6; do printf '\n'; done; printf 'show\nquit\n') |
        timeout 30 script -qec "$QUIB -p -l 10 $STORIES/save_game.z5" /dev/null > tty.out 2> tty.err
    rc=$?
    [ $rc -eq 0 ] || fail "terminal: exit status $rc: $(cat tty.err)"
    [ "$(grep -c 'MORE' tty.out)" -eq 6 ] || fail "terminal: $(grep -c 'MORE' tty.out) pauses, not 6"
    grep -q "^line 60" tty.out || fail "terminal: no line 60"
    grep -q "counter 0" tty.out || fail "terminal: the show command was lost"
    ! grep -q "unknown" tty.out || fail "terminal: an Enter for a pause went to the story"
fi
finish
