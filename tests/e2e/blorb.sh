#!/bin/sh
# The console on Blorb files: the story inside plays, saves beside the
# Blorb under its name, restores in a second process, verifies and
# restarts, from the first chunk and from a later one; the same save
# restores in the story file itself; a Blorb with no story is refused.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
has() { grep -qF -- "$2" "$1" || fail "$1 lacks: $2"; }
# shows FILE N...: the lines after each >show in FILE, in order, are "counter N"...
shows() {
    f=$1; shift
    got=$(grep -A1 -x '>show' "$f" | grep '^counter' | tr '\n' ' ')
    [ "$got" = "$(printf 'counter %s ' "$@")" ] || fail "$f: after show '$got', expected counters $*"
}

for v in 3 5 8; do
    for layout in first later; do
        name=blorb_${layout}_z$v
        cp "$STORIES/$name.zblorb" .
        printf 'inc\ninc\nsave\n\nquit\n' | "$QUIB" $name.zblorb > $name.1.out 2> $name.1.err
        rc=$?
        [ $rc -eq 0 ] || fail "$name: first run status $rc: $(cat $name.1.err)"
        has $name.1.out "Blorb fixture, version $v"
        has $name.1.out "(Default is \"$name.sav\"): "
        [ -s $name.sav ] || fail "$name: no $name.sav"

        printf 'restore\n\nshow\nverify\nrestart\nshow\nquit\n' | "$QUIB" $name.zblorb > $name.2.out 2> $name.2.err
        rc=$?
        [ $rc -eq 0 ] || fail "$name: second run status $rc: $(cat $name.2.err)"
        has $name.2.out "pulled=33 counter 2"
        has $name.2.out "verify ok"
        grep -c "^Blorb fixture, version $v" $name.2.out | grep -qx 2 || fail "$name: restart did not start again"
        shows $name.2.out 2 0

        # The save is the story's: the story file restores it.
        cp "$STORIES/blorb_game.z$v" plain.z$v
        printf 'restore\n%s\nshow\nquit\n' $name.sav | "$QUIB" plain.z$v > $name.3.out 2>&1
        shows $name.3.out 2
    done
done

"$QUIB" "$STORIES/resources.blorb" < /dev/null > resources.out 2> resources.err
rc=$?
[ $rc -eq 1 ] || fail "resources.blorb: status $rc"
has resources.err "Fatal error: No story in this Blorb file: it holds only resources"
grep -q "Wrong game or version" resources.err && fail "resources.blorb: Wrong game or version"

finish
