#!/bin/sh
# Full screen, version 3 (fixture window.z3): the status line is row 1, in
# reverse video across the terminal's 100 columns, with the fields where
# the width puts them; the header gives the terminal's size; text wraps at
# the width. After the terminal is resized, the header has the new size,
# the status line is drawn for the new width, the lower window keeps its
# latest lines in view and new text wraps at the new width; text shown
# before is left as it was.
set -u
. "$SOURCE/tests/e2e/lib/screen.sh"
esc=$(printf '\033')
# status_line WIDTH: row 1 is the status line for WIDTH columns.
status_line() {
    want=$(printf ' %-*s Score: %-8s Moves: %-7s' $(($1 - 32)) Kitchen 3 7)
    got=$(screen -N | sed -n 1p)
    [ "$got" = "$want" ] || fail "status line for $1 columns: '$got', not '$want'"
    # Reverse video from column 1 to the last, and nothing else.
    attributes=$(screen -e -N | sed -n 1p)
    [ "$attributes" = "$esc[7m$want" ] ||
        fail "status line not in reverse video across the width: $(printf '%s' "$attributes" | cat -v)"
}
start "'$QUIB' '$STORIES/window.z3'"
await "Fixture 3" "the start"
status_line 100
# Version 3 writes from the bottom row up.
[ "$(screen | sed -n 30p)" = ">" ] || fail "the prompt is not on row 30: $(screen)"
keys "#h" Enter
await "flags 32 rows 30 cols 100" "the header's size"
keys "#l" Enter
await "paragraph wrap where the window is full." "the paragraph"
# Twelve sentences of 57 characters wrapped at 100 columns: 7 lines, each
# within the width and ended at a word.
screen | sed -n '/^got3 \[#l\]/,/^>$/p' | sed '1d;$d' > wrapped
[ "$(wc -l < wrapped)" -eq 7 ] || fail "the paragraph in $(wc -l < wrapped) lines, not 7: $(cat wrapped)"
awk 'length > 100 || (NR < 7 && length < 90)' wrapped | grep -q . && fail "lines of the paragraph: $(cat wrapped)"
cp wrapped wrapped-before

resize 60 20
await " Kitchen                      Score: 3" "the status line for 60 columns"
status_line 60
# The prompt, the last line, is still the last row.
[ "$(screen | sed -n 20p)" = ">" ] || fail "the prompt is not on row 20 after the resize: $(screen)"
keys "#h" Enter
await "flags 32 rows 20 cols 60" "the header's new size"
keys "#l" Enter
# The screen is brought up to date when the console waits for a key: the
# echo of #l shows with all the paragraph and the next prompt.
await "got3 [#l] 2 13" "the paragraph again"
screen | sed -n '/^got3 \[#l\]/,/^>$/p' | sed '1d;$d' > wrapped
[ "$(wc -l < wrapped)" -eq 12 ] || fail "the paragraph at 60 columns in $(wc -l < wrapped) lines, not 12: $(cat wrapped)"
awk 'length > 60' wrapped | grep -q . && fail "lines longer than 60: $(cat wrapped)"

resize 100 30
await " Kitchen                                                              Score: 3" "the status line for 100 columns again"
status_line 100
keys "#q" Enter
await "ended 0, modes kept" "the end"
finish
