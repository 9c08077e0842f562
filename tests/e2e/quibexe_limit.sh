#!/bin/sh
# The story offset has 24 bits: an interpreter file of 16 MiB or more is
# refused, one byte less is recorded as 0xffffff.
set -u
. "$SOURCE/tests/e2e/lib/quibexe.sh"

cp "$STORIES/minimal.z3" game.dat
limit=16777216
printf '\nProgram aborted.\n' >abort

# The record at the start and at the end of a file of 16 MiB, and in a larger one.
for case in "start $limit" "end $limit" "start $((limit + 70000))"; do
    set -- $case
    if [ "$1" = start ]; then
        printf '%s~~~~' "$magic16" >big.exe && truncate -s "$2" big.exe
    else
        truncate -s $(($2 - 20)) big.exe && printf '%s~~~~' "$magic16" >>big.exe
    fi
    run "$QX" game.dat big.exe
    [ "$rc" -eq 1 ] || fail "$case: status $rc"
    grep -q -F "16 MiB" err || fail "$case: no clear message: $(cat err)"
    tail -c 18 err | cmp -s - abort || fail "$case: no abort line"
    [ -e game.exe ] && fail "$case: game.exe left behind"
    rm -f big.exe
done

# One byte less fits.
truncate -s $((limit - 21)) big.exe && printf '%s~~~~' "$magic16" >>big.exe
run "$QX" game.dat big.exe
[ "$rc" -eq 0 ] || fail "16 MiB - 1: status $rc: $(cat err)"
record=$(od -An -tu1 -j $((limit - 5)) -N 4 game.exe | tr -s ' ' | sed 's/^ //;s/ $//')
[ "$record" = "0 255 255 255" ] || fail "16 MiB - 1: record '$record'"
run "$QX" -x game.exe
[ "$rc" -eq 0 ] || fail "16 MiB - 1: extract status $rc"
cmp -s game.z3 game.dat || fail "16 MiB - 1: extracted story differs"
rm -f big.exe game.exe

finish
