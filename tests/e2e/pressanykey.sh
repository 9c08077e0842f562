#!/bin/sh
# A story that waits for a single key before anything else goes on after
# the key (it prints the code of each new key), and quits on Q.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
needs_shared
story="$SHARED/stories/pressanykey/pressanykey.z5"
printf 'x\n' | timeout 60 "$QUIB" "$story" > one.out 2> one.err
rc=$?
[ $rc -eq 0 ] || fail "exit status $rc after one key and the end of input: $(cat one.err)"
grep -q "^Press any key" one.out || fail "no greeting"
grep -q "^120$" one.out || fail "the key x was not taken: $(tail -3 one.out)"

# Enter, space and the cursor keys are ignored; another key shows once.
printf '\n \n\033[A\n\033[B\nk\nk\nq\n' | timeout 60 "$QUIB" "$story" > keys.out 2> keys.err
rc=$?
[ $rc -eq 0 ] || fail "exit status $rc after q: $(cat keys.err)"
[ "$(grep -c '^[0-9][0-9]*$' keys.out)" -eq 1 ] && grep -q "^107$" keys.out ||
    fail "keys: $(sed -n '/Press Q to quit/,$p' keys.out)"
finish
