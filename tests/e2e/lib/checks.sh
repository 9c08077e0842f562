# Sourced by the scripts that run stories in $WORK and exit with $status:
# fail reports a failed check as "NAME: what", NAME the script's.
mkdir -p "$WORK" && cd "$WORK" || exit 1
status=0
e2e_name=$(basename "$0" .sh)
fail() {
    echo "$e2e_name: $1"
    status=1
}
# play NAME SECONDS STORY INPUT: runs STORY for at most SECONDS on the
# input that printf makes of INPUT, output in NAME.out and NAME.err; rc
# is its exit status, and any but 0 is a failure.
play() {
    printf "$4" | timeout "$2" "$QUIB" "$3" > "$1.out" 2> "$1.err"
    rc=$?
    [ $rc -eq 0 ] || fail "exit status $rc: $(cat "$1.err")"
}
