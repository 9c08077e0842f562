#!/bin/sh
# The gntests menu with scripted keys: the input-codes test names each key
# the console sends (Enter 13, the cursor keys 129 to 132, Backspace and
# Delete 8), the header, accents and colour tests run, and 0 exits.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
needs_shared
play gntests 60 "$SHARED/stories/gntests/gntests.z5" \
    '3\n\n\033[A\n\033[B\n\033[D\n\033[C\n\177\n\033[3~\nabc\n \n2\n \n \n5\n \n4\n \n0\n'
sed -n '/^Keyboard input code testing/,/^32/p' gntests.out > codes.out
printf '%s\n' "13 return" "129 cursor up" "130 cursor down" "131 cursor left" "132 cursor right" \
    "8 delete" "8 delete" "97 character 'a'" > codes.want
grep -v "^Keyboard\|^(Press\|^$\|^32" codes.out | cmp -s codes.want - ||
    fail "input codes: $(cat codes.out)"
grep -q "^Accented characters test" gntests.out || fail "accents test not run"
grep -q "^Interpreter declarations:" gntests.out || fail "header test not run"
grep -q "Colour" gntests.out || fail "colour test not run"
finish
