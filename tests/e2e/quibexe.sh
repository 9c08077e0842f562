#!/bin/sh
# quibexe create and extract on the real interpreter: the layout of the game
# file, playing it (also through PATH, with options, -v and a story name),
# extracting the story again, and the one marker record per program file.
set -u
. "$SOURCE/tests/e2e/lib/quibexe.sh"
expect_not_in() { ! grep -q -F -e "$2" "$1" || fail "$3: '$2' in $1"; }
# offset just after the first 16 characters of the marker record in FILE
flag_offset() { echo $(( $(grep -o -b -a -F "$magic16" "$1" | head -n 1 | cut -d: -f1) + 16 )); }

cp "$STORIES/minimal.z3" game.dat

# The marker record occurs exactly once in every interpreter program file.
for program in "$QUIB" "$BUILD/BeQuib"; do
    [ -f "$program" ] || continue
    n=$(grep -o -a -F "$magic16" "$program" | wc -l)
    [ "$n" -eq 1 ] || fail "$program holds the marker $n times"
done

# Create, with the interpreter named.
run "$QX" game.dat "$QUIB"
expect_rc 0 "create"
printf 'Creating standalone story game.exe\nCopying Quib interpreter (%s).\nCopying story file game.dat.\nPatching interpreter.\nDone!\n' \
    "$QUIB" >expected
cmp -s out expected || fail "create messages: $(cat out)"
[ -s err ] && fail "create wrote to stderr: $(cat err)"

L=$(size "$QUIB")
S=$(size game.dat)
P=$(flag_offset "$QUIB")
[ "$(size game.exe)" -eq $((L + S)) ] || fail "game.exe is $(size game.exe) bytes, expected $L + $S"
# Only the flag and the offset differ within the interpreter part.
head -c "$L" game.exe | cmp -l "$QUIB" - | awk '{ print $1 - 1 }' >changed
printf '%d\n%d\n%d\n%d\n' "$P" $((P + 1)) $((P + 2)) $((P + 3)) >expected
cmp -s changed expected || fail "changed offsets $(tr '\n' ' ' <changed), expected flag at $P"
record=$(od -An -tu1 -j "$P" -N 4 game.exe | tr -s ' ' | sed 's/^ //;s/ $//')
[ "$record" = "0 $((L % 256)) $((L / 256 % 256)) $((L / 65536))" ] ||
    fail "record '$record' for L=$L"
tail -c "$S" game.exe | cmp -s - game.dat || fail "story not appended unchanged"

# Create, with the default interpreter quib.exe in the current directory.
cp "$QUIB" quib.exe
mkdir -p default && cp game.dat default/ && cp "$QUIB" default/quib.exe
(cd default && "$QX" game.dat >out 2>err </dev/null) || fail "create with quib.exe"
expect_in default/out "Copying Quib interpreter (quib.exe)." "default interpreter"
cmp -s default/game.exe game.exe || fail "default interpreter gives another game"

# The game plays, with and without options; it is executable as made.
[ -x game.exe ] || fail "game.exe is not executable"
for options in "" "-l 30 -c 60" "-m"; do
    run ./game.exe $options
    expect_rc 0 "play with '$options'"
    expect_in out "Hello from version 3." "play with '$options'"
done

# The plain interpreter opens the game as a story file.
run "$QUIB" game.exe
expect_rc 0 "game as a story"
expect_in out "Hello from version 3." "game as a story"

# Started through PATH, argv[0] names no file in the current directory.
mkdir -p elsewhere
(cd elsewhere && PATH="$WORK:$PATH" && export PATH && game.exe >out 2>err </dev/null)
rc=$?
expect_rc 0 "play through PATH"
expect_in elsewhere/out "Hello from version 3." "play through PATH"
(cd elsewhere && PATH="$WORK:$PATH" && export PATH && game.exe -v >out 2>err </dev/null)
rc=$?
expect_rc 0 "-v through PATH"
expect_in elsewhere/err "       Standalone game: game.exe" "-v through PATH"

# -v names the game; the plain interpreter says nothing of one.
run ./game.exe -v
expect_rc 0 "-v"
expect_in err "       Standalone game: ./game.exe" "-v"
expect_not_in out "Hello" "-v plays nothing"
run "$QUIB" -v game.dat
expect_rc 0 "plain -v"
expect_not_in err "Standalone game" "plain -v"

# A story name is a usage error for a game, the usage has no story-file.
run ./game.exe game.dat
expect_rc 1 "game with a story name"
expect_in err "usage: ./game.exe [options...]" "game usage"
expect_not_in err "story-file" "game usage"
expect_not_in out "Hello" "game usage plays nothing"
run "$QUIB"
expect_rc 1 "plain interpreter without a story"
expect_in err "story-file" "plain usage"

# An empty argv[0] cannot find the program file.
if command -v perl >/dev/null; then
    run perl -e 'exec { $ARGV[0] } "" or exit 99' ./game.exe
    expect_rc 1 "empty argv[0]"
    expect_in err "Sorry, this program will not run on this platform." "empty argv[0]"
fi

# Extract gives the story back, with a single progress line.
run "$QX" -x game.exe
expect_rc 0 "extract"
printf 'Extracting Z code to story file game.z3\n' >expected
cmp -s out expected || fail "extract messages: $(cat out)"
[ -s err ] && fail "extract wrote to stderr: $(cat err)"
cmp -s game.z3 game.dat || fail "extracted story differs"

# Usage: no argument or more than two, on stderr with status 0.
cat >usage <<'EOF'
Quibexe Ver. 1.1 - creates standalone Infocom-format games for MS-DOS.
CREDIT

Usage: quibexe story_file
       quibexe story_file quib_file

These two commands create a standalone game from an Infocom story file.
In the first case, it is assumed that the Quib interpreter is called quib.exe
and resides in the current directory.

       quibexe -x game.exe

This command extracts the Z code from a standalone executable and creates
a story file that can be played with Quib or any other interpreter.
Note that the extension '.exe' of the game file must be given.
EOF
for args in "" "a b c" "-x a b"; do
    run "$QX" $args
    expect_rc 0 "usage for '$args'"
    [ -s out ] && fail "usage for '$args' on stdout"
    sed -n 2p err | grep -q '^.*[0-9][0-9][0-9][0-9] .*the BeQuib authors' ||
        fail "credit line: $(sed -n 2p err)"
    sed '2s/.*/CREDIT/' err | cmp -s - usage || fail "usage for '$args': $(cat err)"
done

finish
