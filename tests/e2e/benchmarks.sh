# The benchmark stories print their expected result lines and screen text
# (their own check script compares them), with the whole story cached.
. "$SOURCE/tests/e2e/lib/checks.sh"
needs_shared
out=$(TMPDIR="$WORK" sh "$SHARED/bench/check.sh" "$QUIB" 2>&1) || fail "$out"
case "$out" in
    *"20 passed, 0 failed"*) ;;
    *) fail "unexpected summary: $out" ;;
esac
# At 25 rows and 80 columns the status line drawn at a "[MORE]" pause falls
# on the result line, when global 0 holds the checksum, which is no object.
want=$(grep '^bench_text.z3: bench_' "$SHARED/bench/expected.txt" | sed 's/^bench_text.z3: //')
"$QUIB" -l 25 -c 80 "$SHARED/bench/bench_text.z3" </dev/null > text25.out 2> text25.err ||
    fail "bench_text.z3 at 25 rows: exit status $?: $(cat text25.err)"
grep -qxF "$want" text25.out || fail "bench_text.z3 at 25 rows: no result line $want"
finish
