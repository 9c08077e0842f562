#!/bin/sh
# Praxix, the public unit test of the Z-machine, run with "all" then
# "quit", reports every test group passed. Its groups for revisions 1.1
# and 1.2 of the standard stop at once, as the header claims revision 0.0.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
needs_shared
play praxix 120 "$SHARED/stories/praxix/praxix.z5" 'all\nquit\n'
grep -q "^All tests passed\.$" praxix.out ||
    fail "not every group passed: $(grep -i -B3 'fail' praxix.out | head -20)"
[ "$(grep -c '^Passed\.$' praxix.out)" -eq 16 ] || fail "$(grep -c '^Passed\.$' praxix.out) groups passed, not 16"
grep -q "^Goodbye\.$" praxix.out || fail "quit did not say goodbye"
! grep -q "MORE" praxix.out || fail "a [MORE] prompt in piped output"
finish
