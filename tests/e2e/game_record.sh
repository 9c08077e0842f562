#!/bin/sh
# Recording commands in the bundled story and replaying them in a fresh run
# gives the same transcript, in versions 5 and 3; the record holds exactly
# the commands typed. On a terminal, replayed text makes no "[MORE]" pause.
set -u
. "$SOURCE/tests/e2e/lib/game.sh"

# Long replies on purpose (the note, rooms), so that a small screen pages.
commands="read note
take key
take kipper
open drawer
take matches
north
east
look
inventory
recording off"

for v in 5 3; do
    story=$STORIES/lighthouse.z$v
    rec=game$v.rec
    rm -f $rec rec$v.scr play$v.scr tty$v.out

    printf 'script\nrec%s.scr\nrecording on\n%s\n%s\nunscript\nquit\ny\n' $v $rec "$commands" |
        "$QUIB" "$story" > rec$v.out 2>&1
    status=$?
    [ $status -eq 0 ] || fail "z$v recording run exit status $status"
    has rec$v.out "[Command recording on.]"
    printf '%s\n' "$commands" > expected$v.rec
    cmp -s expected$v.rec $rec || fail "z$v record file differs: $(diff expected$v.rec $rec)"

    printf 'script\nplay%s.scr\nreplay\n%s\nunscript\nquit\ny\n' $v $rec |
        "$QUIB" "$story" > play$v.out 2>&1
    status=$?
    [ $status -eq 0 ] || fail "z$v playback run exit status $status"
    has play$v.out "[Replaying commands.]"
    grep -q "\[MORE\]" play$v.out && fail "z$v: [MORE] during playback"

    # The transcripts agree but for the command that started it all.
    sed 's/^>recording on$/>START/; s/^\[Command recording on\.\]$/[START]/' rec$v.scr > rec$v.cmp
    sed 's/^>replay$/>START/; s/^\[Replaying commands\.\]$/[START]/' play$v.scr > play$v.cmp
    has play$v.cmp "In Uncle Abernathy's careful hand:"
    has play$v.cmp "You open the drawer, revealing a tin of matches."
    has play$v.cmp ">inventory"
    cmp -s rec$v.cmp play$v.cmp ||
        fail "z$v transcripts of recording and playback differ: $(diff rec$v.cmp play$v.cmp | head -20)"

    # On a terminal of eight lines in plain mode (-p), the long opening
    # pages with "[MORE]" (each pause takes one of the blank lines), the
    # replay does not.
    if command -v script > /dev/null 2>&1; then
        printf '\n\n\n\n\n\n\n\nreplay\n%s\nquit\ny\n' $rec > tty$v.in
        script -qec "'$QUIB' -p -l 8 '$story'" /dev/null < tty$v.in > tty$v.out 2>&1
    fi
    if grep -q "THE LIGHTHOUSE KEEPER" tty$v.out 2> /dev/null; then
        sed -n '/\[Replaying commands\.\]/,$p' tty$v.out > tty$v.replay
        grep -q "\[MORE\]" tty$v.out || fail "z$v: no [MORE] on an eight-line terminal at all"
        has tty$v.replay "You open the drawer, revealing a tin of matches."
        grep -q "\[MORE\]" tty$v.replay && fail "z$v: [MORE] during playback on a terminal"
    else
        echo "note: no terminal could be made with script(1); the terminal check is skipped"
    fi
done

finish
