#!/bin/sh
# No temporary file is left by a save that a signal ends. The save is held
# at the moment its new file is written and not yet renamed (the library
# hold_fsync, preloaded, stops it in fsync and says so through a FIFO), and
# then signalled: in plain mode SIGTERM and SIGHUP remove the new file
# before the program ends, and an earlier save at the name stays. After a SIGKILL the
# new file stays, and the next save to that name removes it, but not the
# new file of a save that is still being written (its writer holds a lock
# on it), nor another file named like it. Full screen's own handler lets a save finish and then ends the
# program: the save is whole, and nothing is left.
set -u
. "$SOURCE/tests/e2e/lib/screen.sh"
story=$STORIES/save_game.z5
hold=$BUILD/libhold_fsync.so
[ -f "$hold" ] || { fail "no $hold"; finish; }
# A sanitizer build's program has its runtime first; the library comes
# before it here, and holds nothing of its own.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0"
export ASAN_OPTIONS
temporaries() { ls | grep -x "$1\.bequib-[0-9a-f]\{6\}"; }
# held NAME TARGET: a save to TARGET, answering y to the overwrite
# question, held in fsync; its process is $pid.
held() {
    rm -f hold.fifo && mkfifo hold.fifo
    printf 'inc\nsave\n%s\ny\nquit\n' "$2" > "$1.in"
    QUIB_TEST_HOLD_FSYNC=$WORK/hold.fifo LD_PRELOAD=$hold "$QUIB" "$story" < "$1.in" > "$1.out" 2>&1 &
    pid=$!
    timeout 30 head -c 1 hold.fifo > /dev/null || fail "$1: the save was never held: $(cat "$1.out")"
    [ -n "$(temporaries "$2")" ] || fail "$1: no new file while the save is held: $(ls)"
}

for case in TERM:15 HUP:1; do
    signal=${case%:*}
    printf 'an earlier save\n' > $signal.sav
    held $signal $signal.sav
    kill -$signal $pid
    wait $pid
    rc=$?
    [ $rc -eq $((128 + ${case#*:})) ] || fail "$signal: exit status $rc: $(cat $signal.out)"
    [ -z "$(temporaries $signal.sav)" ] || fail "$signal: left: $(temporaries $signal.sav)"
    [ "$(cat $signal.sav)" = "an earlier save" ] || fail "$signal: the earlier save changed"
done

# Full screen: a terminal made by tmux.
rm -f hold.fifo && mkfifo hold.fifo
cat > held.sh <<END
echo \$\$ > '$WORK/screen.pid'
cd '$WORK' && exec env QUIB_TEST_HOLD_FSYNC='$WORK/hold.fifo' LD_PRELOAD='$hold' '$QUIB' '$story'
END
start "sh '$WORK/held.sh'"
await "Save fixture" "the story in full screen"
keys -l save
keys Enter
await "Enter a file name." "the prompt in full screen"
keys -l screen.sav
keys Enter
timeout 30 head -c 1 hold.fifo > /dev/null || fail "full screen: the save was never held: $(screen)"
[ -n "$(temporaries screen.sav)" ] || fail "full screen: no new file while the save is held: $(ls)"
kill -TERM "$(cat screen.pid)"
# Its handler lets the save finish, then ends the program of the signal.
await "ended 143, modes kept" "the end of full screen"
[ -z "$(temporaries screen.sav)" ] || fail "full screen: left: $(temporaries screen.sav)"
play reference 30 "$story" 'save\nreference.sav\nquit\n'
[ -s screen.sav ] && [ "$(wc -c < screen.sav)" -eq "$(wc -c < reference.sav)" ] || fail "full screen: the save is not whole"
stop_tmux

held killed game.sav
kill -KILL $pid
wait $pid
stale=$(temporaries game.sav)
[ -n "$stale" ] || fail "SIGKILL left no new file (the test held no save)"
held living game.sav
living_pid=$pid
living=$(temporaries game.sav | grep -v -x -F "$stale")
[ -n "$living" ] || fail "the second held save has no new file of its own"
printf 'a backup of the player\n' > game.sav.202601
play next 30 "$story" 'inc\nsave\ngame.sav\nquit\n'
[ -s game.sav.202601 ] || fail "a file of the player's beside the save was removed"
grep -q "^save=1 " next.out || fail "the next save failed: $(cat next.out)"
[ ! -e "$stale" ] || fail "the stale file $stale is still there"
[ -e "$living" ] || fail "the living save's file $living was removed"
kill -TERM $living_pid
wait $living_pid
[ -z "$(temporaries game.sav)" ] || fail "left at the end: $(temporaries game.sav)"
finish
