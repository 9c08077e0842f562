#!/bin/sh
# Lines in the console: a piped line is echoed after the prompt, a line
# longer than the story allows is cut (and echoed as kept), a CR before
# the line end is dropped, and a last line without a line end still counts.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
options=""
check() {   # check NAME STORY INPUT EXPECTED-LINE...
    name=$1 story=$2 input=$3
    shift 3
    printf "$input" | timeout 30 "$QUIB" $options "$STORIES/$story" > "$name.out" 2> "$name.err"
    rc=$?
    [ $rc -eq 0 ] || fail "$name: exit status $rc: $(cat "$name.err")"
    for want in "$@"; do
        grep -qxF -- "$want" "$name.out" || fail "$name: no line \"$want\" in: $(cat "$name.out")"
    done
}
check echo input_read.z3 'n\nTake Lamp\n' "mode? n" "Take Lamp" \
    "result 0 [take lamp] words 2: 1:take=take 6:lamp=lamp"
check cut input_read.z3 's\nabcdefghij\n' "abcd" "result 0 [abcd] words 1: 1:abcd=0" "guard 170 170"
check cut5 input_read.z5 's\nabcdefghij\n' "abcde" "result 13 count 5 [abcde] words 1: 2:abcde=0"
check crlf input_read.z5 'n\r\nTake Lamp\r\n' "result 13 count 9 [take lamp] zero words 2: 2:take=take 7:lamp=lamp"
check partial input_read.z5 'n\nTake Lamp' "result 13 count 9 [take lamp] zero words 2: 2:take=take 7:lamp=lamp"
check empty input_read.z5 'n\n\n' "result 13 count 0 [] zero words 0:"
# On a screen 11 columns wide at most 10 characters are kept.
options="-c 11"
check width input_read.z5 'n\nabcdefghijklmnopqrstuvwxyz\n' "abcdefghij"
options=""
# A key is the first character of a line; Enter alone is 13.
check keys input_read.z5 'k\nxyz\nk\n\n' "key 120" "key 13"
finish
