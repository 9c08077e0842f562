#!/bin/sh
# Full screen, mouse clicks (fixture screen_mouse.z5, whose file asks for
# the mouse): the terminal reports them, so the header keeps the bit; a
# click at a cell is key 254 with the cell's column and row in the header
# extension, a double click 253, and a click ends a line read that lists
# it. Plain mode has no mouse: the bit is cleared.
set -u
. "$SOURCE/tests/e2e/lib/screen.sh"
# click ROW COLUMN [COUNT]: the terminal's report of COUNT clicks of the
# first button there (press and release, in the X10 encoding), at once.
click() {
    press=$(printf '\033[M %b%b' "\\$(printf '%03o' $((32 + $2)))" "\\$(printf '%03o' $((32 + $1)))")
    release=$(printf '\033[M#%b%b' "\\$(printf '%03o' $((32 + $2)))" "\\$(printf '%03o' $((32 + $1)))")
    sequence=""
    for i in $(seq "${3:-1}"); do sequence="$sequence$press$release"; done
    keys -l "$sequence"
}
start "'$QUIB' '$STORIES/screen_mouse.z5'"
await "Key:" "the first key"
await "mouse yes words 3" "the mouse kept"
click 2 7
await "key 254 at 7 2" "a click in the upper window"
click 5 1 2
await "key 253 at 1 5" "a double click"
keys l
await "Line:" "the line read"
keys -l ab
click 9 12
await "Line: abline 254 at 12 9" "a click that ends the line"
keys q
await "ended 0, modes kept" "the end"

printf 'q\n' | "$QUIB" "$STORIES/screen_mouse.z5" > plain.out 2>&1
grep -q "mouse no words 3" plain.out || fail "plain mode kept the mouse: $(cat plain.out)"
finish
