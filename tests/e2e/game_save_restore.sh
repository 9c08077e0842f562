#!/bin/sh
# The walkthrough split by a save, a quit and a restore in a second process
# still wins, in versions 5 and 3; the save file is the 2048-byte stack image
# and the dynamic memory, and a save of the other build is refused.
set -u
. "$SOURCE/tests/e2e/lib/game.sh"
word() {  # word FILE OFFSET: the big-endian word at OFFSET
    set -- $(od -An -tu1 -j "$2" -N2 "$1")
    echo $(($1 * 256 + $2))
}

walk=$SOURCE/games/walkthrough.txt
split=10    # the commands before the save: in the yard, the ship in sight

for v in 5 3; do
    story=$STORIES/lighthouse.z$v
    sav=mid$v.sav
    echo "an older file" > $sav      # so the save asks before overwriting it

    { head -n $split "$walk"; printf 'save\n%s\ny\nquit\ny\n' $sav; } |
        "$QUIB" "$story" > first$v.out 2>&1
    status=$?
    [ $status -eq 0 ] || fail "z$v first run exit status $status"
    has first$v.out "Enter a file name."
    has first$v.out "You are about to write over an existing file."
    has first$v.out "Proceed? (Y/N) "
    grep -q '^Ok\.' first$v.out || fail "z$v: the save did not report Ok."
    grep -q "Wrong\|failed" first$v.out && fail "z$v: $(grep "Wrong\|failed" first$v.out)"

    dynamic=$(word "$story" 14)
    size=$(wc -c < $sav)
    [ "$size" -eq $((2048 + dynamic)) ] ||
        fail "z$v save file is $size bytes, not 2048 + $dynamic"
    sp=$(word $sav 0)
    [ "$sp" -ge 1 ] && [ "$sp" -le 1020 ] || fail "z$v stack pointer word $sp"
    [ "$(word $sav 2050)" -eq "$(word "$story" 2)" ] ||
        fail "z$v saved memory does not hold the release number at byte 2"

    { printf 'restore\n%s\n' $sav; tail -n +$((split + 1)) "$walk"; } |
        "$QUIB" "$story" > second$v.out 2>&1
    status=$?
    [ $status -eq 0 ] || fail "z$v second run exit status $status"
    grep -q '^Ok\.' second$v.out || fail "z$v: the restore did not report Ok."
    has second$v.out "You unlock the oak door."
    has second$v.out "*** You have won ***"
    has second$v.out "In that game you scored 50 out of a possible 50, in 23 turns."
done

# Each build refuses the other's save file and plays on from where it was.
for v in 5 3; do
    other=mid$((8 - v)).sav
    printf 'restore\n%s\ntake key\n' $other | "$QUIB" "$STORIES/lighthouse.z$v" > wrong$v.out 2>&1
    status=$?
    [ $status -eq 0 ] || fail "z$v restoring the other build's save: exit status $status"
    # The version-3 file is too short for the other story, the version-5
    # file too long.
    grep -q "^Wrong game or version\|^Read from SAVE file failed" wrong$v.out ||
        fail "z$v did not say why the restore was refused"
    grep -q "^Restore failed\." wrong$v.out || fail "z$v: the story saw no failed restore"
    grep -A3 "^>take key" wrong$v.out | grep -q "^Taken\." ||
        fail "z$v play did not go on after the refused restore"
done

finish
