# Sourced by the scripts that make standalone games: they run in a fresh
# $WORK, report failed checks on standard error, and end with finish.
QX=$BUILD/quibexe
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# run CMD...: stdout to out, stderr to err, status to rc; no input.
run() { "$@" >out 2>err </dev/null; rc=$?; }
expect_rc() { [ "$rc" -eq "$1" ] || fail "$2: status $rc, expected $1"; }
expect_in() { grep -q -F -e "$2" "$1" || fail "$3: '$2' not in $1: $(cat "$1")"; }
size() { wc -c <"$1" | tr -d ' '; }
# The first 16 characters of the marker record (split, so that this file
# does not hold them).
magic16='Quib/magic'' (kra)'
# finish WHAT: exit status 1 after a failure, else "WHAT: all passed".
finish() {
    [ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
    echo "$1: all passed"
}
rm -rf "$WORK" && mkdir -p "$WORK" && cd "$WORK" || exit 1
