#!/bin/sh
# A transcript of the bundled story, in versions 5 and 3: the story's text
# and each typed command after its prompt, no status line, no style codes,
# complete up to the last text; a save made meanwhile holds the transcript
# bit clear, and the transcript goes on after it.
set -u
. "$SOURCE/tests/e2e/lib/game.sh"

for v in 5 3; do
    scr=game$v.scr
    sav=script$v.sav
    rm -f $scr $sav
    printf 'script\n%s\nread note\ntake key\nsave\n%s\nnorth\nunscript\nlook\nquit\ny\n' $scr $sav |
        "$QUIB" "$STORIES/lighthouse.z$v" > script$v.out 2>&1
    status=$?
    [ $status -eq 0 ] || fail "z$v exit status $status"
    [ -f $scr ] || { fail "z$v wrote no transcript"; continue; }

    has $scr "Start of a transcript of"
    has $scr "In Uncle Abernathy's careful hand:"
    has $scr "Taken."
    has $scr "A windswept patch of cropped grass"
    for command in "read note" "take key" "save" "north" "unscript"; do
        grep -qxF ">$command" $scr || fail "z$v transcript lacks the line >$command"
    done
    # The status line shows the score and the turns; the story's own text
    # never says "Score:".
    grep -q "Score:\|Moves:\|Turns:" $scr && fail "z$v transcript holds the status line"
    strange=$(LC_ALL=C tr -d '\n\040-\176' < $scr | wc -c)
    [ "$strange" -eq 0 ] || fail "z$v transcript holds $strange bytes outside 32-126 and newline"
    [ "$(tail -n 1 $scr)" = "End of transcript." ] ||
        fail "z$v transcript ends with: $(tail -n 1 $scr)"
    [ "$(tail -c 1 $scr | od -An -tu1 | tr -d ' ')" = 10 ] ||
        fail "z$v transcript does not end with a newline"
    grep -q "^>look" $scr && fail "z$v transcript goes on after unscript"

    # Header byte 17 is at 2048 + 17 in the save file.
    flags=$(od -An -tu1 -j 2065 -N1 $sav | tr -d ' ')
    [ -n "$flags" ] && [ $((flags % 2)) -eq 0 ] ||
        fail "z$v save file's transcript bit is set (flags byte $flags)"
done

finish
