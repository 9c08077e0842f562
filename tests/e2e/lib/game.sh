# Sourced by the scripts that play the bundled story: they run in $WORK,
# count their failed checks, and end with finish.
mkdir -p "$WORK" && cd "$WORK" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
has() {   # has FILE TEXT: TEXT occurs in FILE
    grep -qF -- "$2" "$1" || fail "$1 lacks: $2"
}
# finish WHAT: exit status 1 after a failed check, else "WHAT: all checks passed".
finish() {
    [ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
    echo "$1: all checks passed"
}
