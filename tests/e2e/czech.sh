#!/bin/sh
# The public conformance story CZECH, in every version it is built for,
# runs to its end with no failed test. The header-information lines differ
# from interpreter to interpreter and are not compared.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
needs_shared
for v in 3 4 5 8; do
    story="$SHARED/stories/czech/czech.z$v"
    out="$WORK/czech.z$v.out"
    "$QUIB" "$story" < /dev/null > "$out" 2> "$WORK/czech.z$v.err"
    rc=$?
    [ $rc -eq 0 ] || fail "z$v: exit status $rc: $(cat "$WORK/czech.z$v.err")"
    grep -q "Didn't crash: hooray!" "$out" || fail "z$v: did not reach its end"
    grep -q "Failed: 0," "$out" || fail "z$v: $(grep 'Failed:' "$out" || echo 'no summary')"
    grep -q "^Passed: [0-9]" "$out" || fail "z$v: no \"Passed:\" line"
    grep -q "^Performed [0-9]* tests\.$" "$out" || fail "z$v: no \"Performed\" line"
    # Every test group of the published output is reached.
    for group in Jumps Variables Arithmetic "Logical ops" Memory Subroutines Objects \
                 "Indirect Opcodes" Misc "Header" "Print opcodes"; do
        if grep -q "^$group" "$SHARED/stories/czech/czech.out$v" && ! grep -q "^$group" "$out"; then
            fail "z$v: group \"$group\" missing"
        fi
    done
    # The print tests are judged by eye; they must read as published.
    sed -n '/^Print opcodes/,/^Last test: quit!/p' "$SHARED/stories/czech/czech.out$v" | tr -d '\r' > "$WORK/czech.z$v.want"
    sed -n '/^Print opcodes/,/^Last test: quit!/p' "$out" > "$WORK/czech.z$v.got"
    cmp -s "$WORK/czech.z$v.want" "$WORK/czech.z$v.got" ||
        fail "z$v: print tests differ: $(diff "$WORK/czech.z$v.want" "$WORK/czech.z$v.got" | head -10)"
done
finish
