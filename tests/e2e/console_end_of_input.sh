#!/bin/sh
# The end of standard input ends the run as the story's quit would: exit
# status 0, the pending output shown (here the prompt the story printed
# before the read), the transcript and the command record complete. It
# never hangs, whatever the story was waiting for.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
# ends NAME STORY INPUT TAIL: the output ends with TAIL and the line end
# that closes every run.
ends() {
    printf "$3" | timeout 30 "$QUIB" "$STORIES/$2" > "$1.out" 2> "$1.err"
    rc=$?
    [ $rc -eq 0 ] || fail "$1: exit status $rc: $(cat "$1.err")"
    [ ! -s "$1.err" ] || fail "$1: $(cat "$1.err")"
    [ "$(tail -c 1 "$1.out" | od -An -c | tr -d ' ')" = '\n' ] || fail "$1: no line end at the end"
    body=$(cat "$1.out")
    case "$body" in
        *"$4") ;;
        *) fail "$1: ends with \"$(printf '%s' "$body" | tail -c 20)\", not \"$4\"" ;;
    esac
}
rm -f exists.sav eof.scr eof.rec
: > exists.sav
ends line input_read.z3 'n\nTake Lamp\n' 'mode? '
ends nothing input_read.z5 '' 'mode? '
ends in_a_read input_read.z5 'n\n' 'mode? n'
ends key input_read.z5 'k\n' 'mode? k'
ends timed_key input_read.z5 'c\n' 'mode? c'
ends file_name save_game.z5 'save\n' '"): '
ends overwrite save_game.z5 'save\nexists.sav\n' 'Proceed? (Y/N) '
ends transcript save_game.z5 'script\neof.scr\ninc\n' '>'
ends record save_game.z5 'record\neof.rec\ninc\nTake Lamp\n' '>'
[ "$(cat eof.scr)" = "bit set
>inc
counter 1
>" ] || fail "transcript: $(cat eof.scr)"
[ "$(cat eof.rec)" = "inc
Take Lamp" ] || fail "record: $(cat eof.rec)"
[ ! -s exists.sav ] || fail "the declined save wrote the file"

# Standard input open with no data until it closes: the read waits, then ends.
sleep 1 | timeout 30 "$QUIB" "$STORIES/input_read.z5" > wait.out 2>&1
rc=$?
[ $rc -eq 0 ] || fail "open input: exit status $rc"
[ "$(cat wait.out)" = "mode? " ] || fail "open input: $(cat wait.out)"
finish
