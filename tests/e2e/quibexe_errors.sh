#!/bin/sh
# quibexe's edge cases: finding the marker in unusual interpreter files,
# output names, name lengths, and every error with its message, status and
# what it leaves: no output of its own, and whatever was at the output's
# name as it was.
set -u
. "$SOURCE/tests/e2e/lib/quibexe.sh"
# expect_abort WHAT MESSAGE: status 1, MESSAGE then the abort line on stderr
expect_abort() {
    expect_rc 1 "$1"
    printf '%s\n\nProgram aborted.\n' "$2" >expected_err
    cmp -s err expected_err || fail "$1: stderr '$(cat err)', expected '$2'"
}
expect_absent() { [ ! -e "$1" ] && [ ! -L "$1" ] || fail "$2: $1 left behind"; }
# expect_kept FILE ORIGINAL WHAT: FILE has ORIGINAL's bytes and mode, and
# no new file of the run is left beside it.
expect_kept() {
    cmp -s "$1" "$2" || fail "$3: $1 changed"
    [ "$(stat -c %a "$1")" = "$(stat -c %a "$2")" ] || fail "$3: mode of $1 changed"
    [ -z "$(ls "$1".* 2>/dev/null)" ] || fail "$3: left beside $1: $(ls "$1".*)"
}
# expect_link LINK TARGET WHAT: LINK is still a symbolic link to TARGET.
expect_link() { [ -L "$1" ] && [ "$(readlink "$1")" = "$2" ] || fail "$3: link $1 is gone"; }
record="$magic16~~~~"

cp "$QUIB" quib.exe
cp "$STORIES/minimal.z3" game.dat
cp "$STORIES/minimal.z5" other.dat

# Fake interpreters: the marker is found where it ends, also after near
# misses; the record (flag and offset) follows it.
while IFS='|' read -r prefix suffix; do
    printf '%s%s%s' "$prefix" "$record" "$suffix" >fake.exe
    run "$QX" game.dat fake.exe
    expect_rc 0 "fake interpreter '$prefix'"
    P=$((${#prefix} + 16))
    L=$(size fake.exe)
    got=$(od -An -tu1 -j "$P" -N 4 game.exe | tr -s ' ' | sed 's/^ //;s/ $//')
    [ "$got" = "0 $L 0 0" ] || fail "fake '$prefix': record '$got' at $P, L=$L"
    tail -c "$(size game.dat)" game.exe | cmp -s - game.dat || fail "fake '$prefix': story"
done <<'EOF'
|
xyz|tail
QQQ|
Quib/magic (kr|
QuiQuib/magic|x
Quib/magic (kra|Q
EOF

# An already standalone interpreter works as input.
"$QX" game.dat quib.exe >/dev/null 2>&1 || fail "making game.exe"
run "$QX" other.dat game.exe
expect_rc 0 "standalone as interpreter"
[ "$(size other.exe)" -eq $(($(size game.exe) + $(size other.dat))) ] || fail "other.exe size"
chmod +x other.exe
run ./other.exe
expect_in out "Hello from version 5." "game made from a game"
run "$QX" -x other.exe
expect_rc 0 "extract from game made from a game"
cmp -s other.z5 other.dat || fail "other.z5 differs"

# Names: the output ending replaces the last '.' of the file name, or is
# appended; a '.' in a directory name does not count.
mkdir -p dir.d
cp game.dat plain
cp game.dat dir.d/story
cp game.dat two.dots.dat
for case in "plain plain.exe" "dir.d/story dir.d/story.exe" "two.dots.dat two.dots.exe"; do
    set -- $case
    run "$QX" "$1" quib.exe
    expect_rc 0 "create from $1"
    expect_in out "Creating standalone story $2" "create from $1"
    [ -f "$2" ] || fail "create from $1 made no $2"
done
cp game.exe gamex
cp game.exe dir.d/game
for case in "gamex gamex.z3" "dir.d/game dir.d/game.z3" "plain.exe plain.z3"; do
    set -- $case
    run "$QX" -x "$1"
    expect_rc 0 "extract from $1"
    expect_in out "Extracting Z code to story file $2" "extract from $1"
    cmp -s "$2" game.dat || fail "extract from $1 into $2"
done

# A single argument -x is a story name.
mkdir -p single && cp game.dat single/-x && cp quib.exe single/
(cd single && "$QX" -x >out 2>err </dev/null) || fail "single -x"
expect_in single/out "Creating standalone story -x.exe" "single -x"
tail -c "$(size game.dat)" single/-x.exe | cmp -s - game.dat || fail "single -x story"

# Name lengths: 200 characters work, 201 are refused before any file is made.
name196=$(printf '%0196d' 0 | tr 0 n)
cp game.dat "$name196.dat"
run "$QX" "$name196.dat" quib.exe
expect_rc 0 "200-character story name"
[ -f "$name196.exe" ] || fail "200-character story name made no game"
cp "$name196.exe" "$name196.gam"
run "$QX" -x "$name196.gam"
expect_rc 0 "200-character game name"
cmp -s "$name196.z3" game.dat || fail "200-character game name: story"
cp quib.exe "${name196}quib"
run "$QX" game.dat "${name196}quib"
expect_rc 0 "200-character interpreter name"
# (Its output name, 200 characters, would fit.)
rm -f "$name196.exe" "$name196.z3"
cp game.dat "$name196.data"
run "$QX" "$name196.data" quib.exe
expect_abort "201-character story name" "Filename too long."
expect_absent "$name196.exe" "201-character story name"
run "$QX" game.dat "${name196}nquib"
expect_abort "201-character interpreter name" "Filename too long."
cp "$name196.gam" "$name196.game"
run "$QX" -x "$name196.game"
expect_abort "201-character game name" "Filename too long."
expect_absent "$name196.z3" "201-character game name"
# A name that fits but whose output name would not.
name200=$(printf '%0200d' 0 | tr 0 n)
cp game.dat "$name200"
run "$QX" "$name200" quib.exe
expect_abort "200 characters without '.'" "Filename too long."

# Errors and the output file.
rm -f game.exe
run "$QX" game.dat game.dat
expect_rc 1 "no marker"
printf 'Error: couldn'"'"'t find magic string.\nCheck that you have the right version of Quib.\n\nProgram aborted.\n' >expected_err
cmp -s err expected_err || fail "no marker: $(cat err)"
expect_absent game.exe "no marker"

printf '%s%s' "$record" "$record" >twice.exe
run "$QX" game.dat twice.exe
expect_abort "marker twice" "Found more than one instance of the magic string."
expect_absent game.exe "marker twice"
# An existing output is left as it was by each of these failures.
cp quib.exe game.exe && chmod 640 game.exe && cp -p game.exe kept.exe
run "$QX" game.dat twice.exe
expect_abort "marker twice, over a game" "Found more than one instance of the magic string."
expect_kept game.exe kept.exe "marker twice"
cat quib.exe >twice.exe && printf '%s' "$record" >>twice.exe
run "$QX" game.dat twice.exe
expect_abort "interpreter with a second marker" "Found more than one instance of the magic string."
expect_kept game.exe kept.exe "interpreter with a second marker"

printf 'xx%s' "$magic16~~" >short.exe
run "$QX" game.dat short.exe
expect_rc 1 "marker without room for the record"
expect_kept game.exe kept.exe "marker without room for the record"

run "$QX" game.dat missing.exe
expect_abort "missing interpreter" "Error opening file missing.exe"
expect_kept game.exe kept.exe "missing interpreter"
rm -f game.exe
run "$QX" missing.dat quib.exe
expect_abort "missing story" "Error opening file missing.dat"
expect_absent missing.exe "missing story"

# The output is an input: refused before it is emptied.
cp game.dat same.exe
run "$QX" same.exe quib.exe
expect_rc 1 "story named like the game"
cmp -s same.exe game.dat || fail "story named like the game was changed"
cp quib.exe quib.dat
run "$QX" quib.dat quib.exe
expect_rc 1 "game named like the interpreter"
cmp -s quib.exe "$QUIB" || fail "interpreter was overwritten"

# An output that failed to open is not deleted (an empty directory would be).
mkdir -p blocked.exe blocked.z3
cp game.dat blocked.dat
run "$QX" blocked.dat quib.exe
expect_abort "output is a directory" "Error opening file blocked.exe"
[ -d blocked.exe ] || fail "directory blocked.exe was deleted"
"$QX" game.dat quib.exe >/dev/null 2>&1 && cp game.exe blocked.gam || fail "making blocked.gam"
run "$QX" -x blocked.gam
expect_abort "extract output is a directory" "Error opening file blocked.z3"
[ -d blocked.z3 ] || fail "directory blocked.z3 was deleted"
run "$QX" game.dat nodir/quib.exe
expect_abort "interpreter in a missing directory" "Error opening file nodir/quib.exe"
run "$QX" nowhere/game.dat quib.exe
expect_abort "output in a missing directory" "Error opening file nowhere/game.exe"

# Write errors: an output that is a device is written in place, through
# its link, and the link stays.
if [ -w /dev/full ]; then
    ln -sf /dev/full full.exe
    cp game.dat full.dat
    run "$QX" full.dat quib.exe
    expect_abort "create write error" "Write error on file full.exe"
    expect_link full.exe /dev/full "create write error"
    cp "$STORIES/lighthouse.z5" big.dat
    "$QX" big.dat quib.exe >/dev/null 2>&1 || fail "making big.exe"
    ln -sf /dev/full big.z5
    run "$QX" -x big.exe
    expect_abort "extract write error" "Write error on file big.z5"
    expect_link big.z5 /dev/full "extract write error"
    # Small files fail only when the buffered rest is written out.
    printf 'x%s~~~~' "$magic16" >small.exe
    run "$QX" full.dat small.exe
    expect_abort "create write error on the last write" "Write error on file full.exe"
    expect_link full.exe /dev/full "create write error on the last write"
    cp blocked.gam small.gam
    ln -sf /dev/full small.z3
    run "$QX" -x small.gam
    expect_abort "extract write error on the last write" "Write error on file small.z3"
    expect_link small.z3 /dev/full "extract write error on the last write"
fi

# Extract errors: no output file is made.
run "$QX" -x quib.exe
expect_abort "extract from a fresh interpreter" "Error: standalone flag != 0"
expect_absent quib.z3 "extract from a fresh interpreter"
run "$QX" -x game.dat
expect_rc 1 "extract from a story"
printf "Couldn't find magic string.\nProgram aborted.\n" >expected_err
cmp -s err expected_err || fail "extract from a story: $(cat err)"
run "$QX" -x missing.exe
expect_abort "extract from a missing game" "Error opening file missing.exe"
# Hand-made games: offset 20 points at the byte after the record.
while IFS='|' read -r tail message; do
    printf '%s\000\024\000\000'"$tail" "$magic16" >made.exe
    run "$QX" -x made.exe
    expect_abort "game with '$tail'" "$message"
    for v in 0 1 2 3 4 5 6 7 8 9; do expect_absent "made.z$v" "game with '$tail'"; done
done <<'EOF'
\000rest|Unsupported Z code version: 0
\011rest|Unsupported Z code version: 9
|Unsupported Z code version: -1
EOF
printf '%s\000\377\000\000' "$magic16" >made.exe
run "$QX" -x made.exe
expect_abort "offset past the end" "Unsupported Z code version: -1"
printf '%s\000\024' "$magic16" >made.exe
run "$QX" -x made.exe
expect_abort "record cut short" "Unsupported Z code version: -1"
printf '%s' "$magic16" >made.exe
run "$QX" -x made.exe
expect_abort "no flag byte" "Error: standalone flag != 0"

# Extract copies everything from the offset to the end of the file.
printf '%s\000\024\000\000\010abc' "$magic16" >made.exe
run "$QX" -x made.exe
expect_rc 0 "version 8 game"
printf '\010abc' | cmp -s - made.z8 || fail "made.z8 content"
printf '%s\000\024\000\000\001' "$magic16" >made.exe
run "$QX" -x made.exe
expect_rc 0 "story of one byte"
expect_in err "Nothing read from file made.exe - probably an error." "story of one byte"
printf '\001' | cmp -s - made.z1 || fail "made.z1 content"

finish
