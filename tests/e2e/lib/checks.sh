# Sourced by every end-to-end script. The script runs in a fresh $WORK,
# reports each failed check with fail and ends with finish:
#   fail WHAT   prints "FAIL: NAME: WHAT" (NAME the script's) and counts it;
#   finish      exit status 1 after a failed check, else 0 and
#               "NAME: all checks passed".
#   needs_shared  first thing in a script that plays the shared test material.
e2e_name=$(basename "$0" .sh)
rm -rf "$WORK" && mkdir -p "$WORK" && cd "$WORK" || exit 1
failures=0
fail() {
    echo "FAIL: $e2e_name: $*"
    failures=$((failures + 1))
}
# needs_shared: a script that plays the shared test material ends as
# skipped (status 77) in a build that has none beside its sources, as a
# package built from the sources alone.
needs_shared() {
    [ -d "$SHARED/stories" ] && return 0
    echo "$e2e_name: skipped, no shared test material at $SHARED"
    exit 77
}
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$e2e_name: $failures check(s) failed"
        exit 1
    fi
    echo "$e2e_name: all checks passed"
    exit 0
}
# play NAME SECONDS STORY INPUT: runs STORY for at most SECONDS on the
# input that printf makes of INPUT, output in NAME.out and NAME.err; rc
# is its exit status, and any but 0 is a failure.
play() {
    printf "$4" | timeout "$2" "$QUIB" "$3" > "$1.out" 2> "$1.err"
    rc=$?
    [ $rc -eq 0 ] || fail "exit status $rc: $(cat "$1.err")"
}
