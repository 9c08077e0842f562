# Sourced by the scripts that make standalone games.
. "$SOURCE/tests/e2e/lib/checks.sh"
QX=$BUILD/quibexe
# run CMD...: stdout to out, stderr to err, status to rc; no input.
run() { "$@" >out 2>err </dev/null; rc=$?; }
expect_rc() { [ "$rc" -eq "$1" ] || fail "$2: status $rc, expected $1"; }
expect_in() { grep -q -F -e "$2" "$1" || fail "$3: '$2' not in $1: $(cat "$1")"; }
size() { wc -c <"$1" | tr -d ' '; }
# The first 16 characters of the marker record (split, so that this file
# does not hold them).
magic16='Quib/magic'' (kra)'
