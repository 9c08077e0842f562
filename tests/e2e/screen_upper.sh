#!/bin/sh
# Full screen, the upper window (fixture screen_upper.z5, version 5): text
# placed with set_cursor in its styles, wrapping from the end of a row and
# clipped on the window's last row; a quote box drawn in a window that grows
# and shrinks again, with the lower text beside it left in place; the same
# box drawn again after the lower window scrolled it away; "[MORE]" after a
# page of the real height, in reverse video, going on at any key; and
# erase_window 1 blanking the upper window only.
set -u
. "$SOURCE/tests/e2e/lib/screen.sh"
esc=$(printf '\033')
has_attribute() {   # has_attribute N SGR TEXT: row N shows TEXT in that attribute
    screen -e | sed -n "${1}p" | grep -qF "$esc[${2}m$3" ||
        fail "row $1 lacks '$3' with attribute $2: $(screen -e | sed -n "${1}p" | cat -v)"
}
start "'$QUIB' '$STORIES/screen_upper.z5'"
await "Key:" "the first step"
expect_row 1 "  Title bar"
has_attribute 1 7 "  Title bar"
expect_row 2 "         bold$(printf '%81s' '')wrappi"
has_attribute 2 1 bold
expect_row 3 "ng$(printf '%27s' '')italic$(printf '%61s' '')clip"
has_attribute 3 3 italic
expect_row 4 "lower 1"
expect_row 13 "lower 10"
expect_row 14 "Key:"

keys x
await "after the box" "the quote box"
expect_row 6 "lower 3"
expect_row 7 "lower 4$(printf '%32s' '')+--------+"
expect_row 8 "lower 5$(printf '%32s' '')| quote  |"
expect_row 9 "lower 6$(printf '%32s' '')+--------+"
has_attribute 8 7 "| quote  |"
expect_row 10 "lower 7"
expect_row 2 "         bold$(printf '%81s' '')wrappi"

# Thirty lines: a page is the 26 rows below the upper window less one.
keys x
await "[MORE]" "the page"
expect_row 30 "[MORE]"
has_attribute 30 7 "[MORE]"
expect_row 4 "Key:"
expect_row 5 "scroll 1"
expect_row 29 "scroll 25"
# The box is drawn on rows 7 to 9 again; the line after it scrolls it up
# with the lower window's text, now that the upper window is 3 rows.
keys z
await "the box again" "the box drawn again"
expect_row 6 "scroll 8$(printf '%31s' '')+--------+"
expect_row 7 "scroll 9$(printf '%31s' '')| quote  |"
expect_row 8 "scroll 10$(printf '%30s' '')+--------+"
expect_row 1 "  Title bar"

keys x
await "upper erased" "erase_window 1"
for r in 1 2 3; do expect_row $r ""; done
expect_row 4 "scroll 8$(printf '%31s' '')+--------+"
keys x
await "ended 0, modes kept" "the end"
finish
