#!/bin/sh
# A program started with standard input, output or error closed opens
# /dev/null in their place before anything else, so that no file it opens
# later takes one of those numbers: the story is not read as commands, a
# game is not written into by progress messages. A closed standard input
# is then just the end of input.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
story=$STORIES/save_game.z5

# The story file read as commands would show as "unknown [...]" replies.
ends_at_once() {   # ends_at_once NAME PROGRAM...: stdin closed
    name=$1
    shift
    timeout 30 "$@" <&- > "$name.out" 2> "$name.err"
    rc=$?
    [ $rc -eq 0 ] || fail "$name: exit status $rc: $(cat "$name.err")"
    [ "$(cat "$name.out")" = "Save fixture
>" ] || fail "$name: $(head -c 300 "$name.out")"
}
ends_at_once quib "$QUIB" "$story"
rm -f game.exe && cp "$story" game.dat
"$BUILD/quibexe" game.dat "$QUIB" > /dev/null 2>&1 || fail "making game.exe"
ends_at_once standalone ./game.exe

# Closed descriptors: once the story is open, they are /dev/null (poll
# PID's descriptors until FILE is open in it, at most 30 seconds; then
# check them).
standard_is_null() {   # standard_is_null NAME PID FILE DESCRIPTORS
    tries=0
    until ls -l "/proc/$2/fd" 2> /dev/null | grep -qF "$3"; do
        tries=$((tries + 1))
        [ $tries -lt 300 ] || { fail "$1: $3 never opened"; return; }
        kill -0 "$2" 2> /dev/null || { fail "$1: ended before opening $3"; return; }
        sleep 0.1
    done
    for fd in $4; do
        target=$(readlink "/proc/$2/fd/$fd" 2> /dev/null)
        [ "$target" = /dev/null ] || fail "$1: descriptor $fd is '$target'"
    done
}
rm -f wait.fifo && mkfifo wait.fifo
exec 3<> wait.fifo      # a writer that never writes: the story waits
"$QUIB" "$story" < wait.fifo >&- 2>&- &
pid=$!
standard_is_null quib_output $pid save_game.z5 '1 2'
kill $pid 2> /dev/null
wait $pid 2> /dev/null
exec 3>&-

if [ -x "$BUILD/BeQuib" ]; then
    XDG_STATE_HOME=$PWD/state QT_QPA_PLATFORM=offscreen "$BUILD/BeQuib" "$story" <&- >&- 2>&- &
    pid=$!
    standard_is_null window $pid save_game.z5 '0 1 2'
    kill $pid 2> /dev/null
    wait $pid 2> /dev/null
fi

# quibexe with standard input and error closed: its warning about an
# empty story (extracted from a hand-made game whose story is its version
# byte alone) does not land in the story file, opened after the game.
magic16='Quib/magic'' (kra)'
printf '%s\000\024\000\000\001' "$magic16" > made.exe
"$BUILD/quibexe" -x made.exe <&- > quibexe.out 2>&-
rc=$?
[ $rc -eq 0 ] || fail "quibexe without standard error: exit status $rc"
printf '\001' | cmp -s - made.z1 || fail "quibexe without standard error: the story differs"
finish
