#!/bin/sh
# The transcript bit: the story sets it twice, once with a key read in
# between and once without, and clears it with output stream -2 between.
# The transcript holds AAAABBBB twice, and the name is asked only once.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
needs_shared
rm -f scriptbit.scr
# The file name, then a key for each of the story's three key reads.
play scriptbit 60 "$SHARED/stories/scriptbit/scriptbit.z5" 'scriptbit.scr\nx\ny\nz\n'
[ -f scriptbit.scr ] || { echo "scriptbit: no transcript"; exit 1; }
[ "$(grep -c '^AAAABBBB$' scriptbit.scr)" -eq 2 ] || fail "transcript: $(cat scriptbit.scr)"
[ "$(grep -c 'Enter a file name\.' scriptbit.out)" -eq 1 ] || fail "the name was asked more than once"
# The line that was being shown when the prompt came is shown once.
[ "$(grep -c 'AAAA' scriptbit.out)" -eq 4 ] && [ "$(grep -c '^AAAABBBB$' scriptbit.out)" -eq 2 ] ||
    fail "screen: $(cat scriptbit.out)"
grep -q "^Above should appear 'AAAABBBB'\.$" scriptbit.scr || fail "the story's closing line is missing from the transcript"
! grep -q "Enter a file name\|scriptbit\.scr" scriptbit.scr || fail "the prompt reached the transcript"
finish
