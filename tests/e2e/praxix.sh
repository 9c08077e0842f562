#!/bin/sh
# Praxix, the public unit test of the Z-machine, run with "all" then
# "quit", reports every test group passed. Its groups for revisions 1.1
# and 1.2 of the standard stop at once, as the header claims revision 0.0.
set -u
mkdir -p "$WORK"
cd "$WORK" || exit 1
status=0
fail() {
    echo "praxix: $1"
    status=1
}
printf 'all\nquit\n' | timeout 120 "$QUIB" "$SHARED/stories/praxix/praxix.z5" > praxix.out 2> praxix.err
rc=$?
[ $rc -eq 0 ] || fail "exit status $rc: $(cat praxix.err)"
grep -q "^All tests passed\.$" praxix.out ||
    fail "not every group passed: $(grep -i -B3 'fail' praxix.out | head -20)"
[ "$(grep -c '^Passed\.$' praxix.out)" -eq 16 ] || fail "$(grep -c '^Passed\.$' praxix.out) groups passed, not 16"
grep -q "^Goodbye\.$" praxix.out || fail "quit did not say goodbye"
! grep -q "MORE" praxix.out || fail "a [MORE] prompt in piped output"
exit $status
