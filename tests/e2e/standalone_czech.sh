#!/bin/sh
# CZECH as a standalone game made from the console interpreter: it passes
# exactly as the plain story does, its verify included, which checks the
# story embedded after the interpreter.
set -u
. "$SOURCE/tests/e2e/lib/quibexe.sh"
needs_shared

cp "$SHARED/stories/czech/czech.z5" czech.z5
"$QX" czech.z5 "$QUIB" >/dev/null || fail "making czech.exe"
chmod +x czech.exe

"$QUIB" czech.z5 >plain.out 2>plain.err </dev/null || fail "plain czech: status $?"
./czech.exe >game.out 2>game.err </dev/null || fail "standalone czech: status $?"
for f in plain.out game.out; do
    grep -q "Failed: 0," $f || fail "$f: $(grep -F 'Failed' $f)"
    grep -q "Didn't crash: hooray!" $f || fail "$f crashed"
    grep -q "^Misc .*verify" $f || fail "$f: no verify test"
done
cmp -s plain.out game.out || fail "standalone output differs: $(diff plain.out game.out | head -20)"
[ -s game.err ] && fail "standalone stderr: $(cat game.err)"
# The plain interpreter finds the story inside the game given as its story.
"$QUIB" czech.exe >opened.out 2>&1 </dev/null || fail "czech.exe as a story: status $?"
cmp -s plain.out opened.out || fail "czech.exe as a story differs: $(diff plain.out opened.out | head -20)"

# With bytes after the story the checksum still covers the story alone.
cp czech.exe trailing.exe && printf 'trailing bytes' >>trailing.exe
./trailing.exe >trailing.out 2>&1 </dev/null || fail "trailing: status $?"
cmp -s plain.out trailing.out || fail "trailing output differs: $(diff plain.out trailing.out | head -20)"

# A change to the last byte the checksum covers (the header's length in
# units of 4, less one) is caught by the verify of the embedded story.
L=$(wc -c <"$QUIB" | tr -d ' ')
set -- $(od -An -tu1 -j 26 -N 2 czech.z5)
cp czech.exe broken.exe
at=$((L + ($1 * 256 + $2) * 4 - 1))
old=$(od -An -tu1 -j $at -N 1 broken.exe | tr -d ' ')
new=$(( (old + 1) % 256 ))
printf "$(printf '\\%03o' $new)" | dd of=broken.exe bs=1 seek=$at conv=notrunc 2>/dev/null
./broken.exe >broken.out 2>&1 </dev/null
grep -q "Failed: 0," broken.out && fail "verify passed a changed embedded story"
grep -q "Didn't crash: hooray!" broken.out || fail "broken: crashed"

finish
