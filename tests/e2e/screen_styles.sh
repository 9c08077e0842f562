#!/bin/sh
# Full screen, what the terminal shows (fixture window.z5's "#y" and "#h",
# unicode_output and unicode_input): each style and their combination,
# the story's colours, italic as underline on a terminal without italic,
# the header's flags for what the terminal can do (colour only without
# -m), and characters beyond ASCII both ways: in UTF-8 as themselves, in
# the C locale as their ASCII substitutes.
set -u
. "$SOURCE/tests/e2e/lib/screen.sh"
esc=$(printf '\033')
styled() {   # styled SGR TEXT: TEXT in that attribute somewhere on the screen
    screen -e | grep -qF "$esc[$1m$2" || fail "'$2' not with $1: $(screen -e | grep -F "$2" | cat -v)"
}
styles() {   # styles OPTIONS TERM ITALIC-SGR FLAGS
    start "TERM=$2 '$QUIB' $1 '$STORIES/window.z5'"
    await "Fixture 5" "the start with $2 $1" || return
    keys "#y" Enter "#h" Enter
    await "flags $4 rows 30 cols 100" "the flags with $2 $1"
    styled 1 bold
    styled "$3" italic
    styled 7 reverse
    styled "1;$3" bolditalic
    if [ "$1" = -m ]; then
        screen -e | grep -F redgreen | grep -qF "$esc[31m" && fail "colour with -m: $(screen -e | grep -F redgreen | cat -v)"
    else
        styled "31m$esc[42" redgreen
        styled "7m$esc[34m$esc[47" reverseblue
    fi
    screen | grep -qxF "plain bold italic reverse fixed bolditalic redgreen reverseblue end" ||
        fail "the styled line: $(screen | grep -F plain)"
    keys "#q" Enter
    await "ended 0, modes kept" "the end with $2 $1"
}
# Flags 157: colour, bold, italic, fixed pitch and timed input.
styles "" tmux-256color 3 157
styles "" screen 4 157
styles -m tmux-256color 3 156

start "'$QUIB' '$STORIES/unicode_output.z5'"
await "<w>[]" "accented text"
for want in "<s>[café naïve Straße «»]" "<u>[é☺A?œ]" "<c>[3,3,1,0,0,1,]"; do
    screen | grep -qxF "$want" || fail "UTF-8: no line $want: $(screen)"
done
# The upper window's row, over the first line of lower text: only the
# cells written change.
screen | sed -n 1p | grep -q "^<dZürichÖ" || fail "the upper window: $(screen | sed -n 1p)"
keys Enter
await "ended 0, modes kept"
start "LC_ALL=C '$QUIB' '$STORIES/unicode_output.z5'"
await "<w>[]" "accented text in the C locale"
for want in "<s>[cafe naive Strasse <<>>]" "<u>[e?A?oe]" "<c>[3,3,0,0,0,0,]"; do
    screen | grep -qxF "$want" || fail "C locale: no line $want: $(screen)"
done
screen | sed -n 1p | grep -q "^<dZuerich" || fail "the upper window in the C locale: $(screen | sed -n 1p)"
keys Enter
await "ended 0, modes kept"

start "'$QUIB' '$STORIES/unicode_input.z5'"
keys "examine CAFÉ" Enter
await "<w>[examine café]" "typed accents"
screen | grep -qxF "examine CAFÉ" || fail "the typed line: $(screen | head -3)"
screen | grep -qxF "<b>[101 120 97 109 105 110 101 32 99 97 102 170]" || fail "the buffer: $(screen | head -3)"
keys quit Enter
await "ended 0, modes kept"
finish
