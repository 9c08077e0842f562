# The benchmark stories print their expected result lines and screen text
# (their own check script compares them), with the whole story cached.
. "$SOURCE/tests/e2e/lib/checks.sh"
out=$(TMPDIR="$WORK" sh "$SHARED/bench/check.sh" "$QUIB" 2>&1) || fail "$out"
case "$out" in
    *"20 passed, 0 failed"*) ;;
    *) fail "unexpected summary: $out" ;;
esac
finish
