#!/bin/sh
# quibexe never destroys its inputs nor what was at its output's name. The
# output is refused when it is an input under any spelling, link or hard
# link, in create and in extract mode; it is written to a new file and
# renamed over the old only when complete, with the old file's permission
# bits, through any link; a run that fails leaves every file as it was.
# An argument starting with '-' other than -x asks for the usage text.
set -u
. "$SOURCE/tests/e2e/lib/quibexe.sh"
# kept FILE COPY WHAT: FILE has COPY's bytes and mode.
kept() {
    cmp -s "$1" "$2" || fail "$3: $1 changed"
    [ "$(stat -c %a "$1")" = "$(stat -c %a "$2")" ] || fail "$3: mode of $1 changed"
}
cp "$QUIB" quib.exe && cp -p quib.exe quib.copy
cp "$STORIES/minimal.z3" story.z3 && cp story.z3 quib.z5
"$QX" story.z3 quib.exe > /dev/null 2>&1 && cp -p story.exe game.copy || fail "making story.exe"

# The output is an input: refused before anything is written. Each case:
# what|the arguments|the output named in the message.
ln -s quib.exe soft.exe && cp story.z3 soft.z3
ln quib.exe hard.exe && cp story.z3 hard.z3
ln -s story.z3 linked.exe && ln -s story.z3 linked.z3
cp story.exe x.exe && ln x.exe x.z3
cp story.exe y.exe && ln -s y.exe y.z3
while IFS='|' read -r what args output; do
    run "$QX" $args
    expect_rc 1 "$what"
    expect_in err "Error: output file $output is also an input file." "$what"
    kept quib.exe quib.copy "$what"
done <<'EOF'
default interpreter, the story spelled ./|./quib.z5|./quib.exe
a link to the interpreter|soft.z3 quib.exe|soft.exe
a hard link of the interpreter|hard.z3 quib.exe|hard.exe
a link to the story|linked.z3 quib.exe|linked.exe
extract: a hard link of the game|-x x.exe|x.z3
extract: a link to the game|-x y.exe|y.z3
EOF
cmp -s story.z3 "$STORIES/minimal.z3" || fail "the story changed"
kept x.exe game.copy "extract over a hard link"
kept y.exe game.copy "extract over a link"
[ -L soft.exe ] && [ -L linked.exe ] && [ -L y.z3 ] || fail "a link is gone"

# Failed runs leave an existing output as it was.
chmod 700 story.exe && cp -p story.exe game.copy
run "$QX" story.z3 missing.exe
expect_rc 1 "missing interpreter"
kept story.exe game.copy "missing interpreter"
printf 'x%s~~~~%s~~~~' "$magic16" "$magic16" > twice.exe
run "$QX" story.z3 twice.exe
expect_rc 1 "two markers"
kept story.exe game.copy "two markers"
printf 'not a game\n' > bad.exe && printf 'an old story\n' > bad.z3 && chmod 640 bad.z3 && cp -p bad.z3 bad.copy
run "$QX" -x bad.exe
expect_rc 1 "extract from no game"
kept bad.z3 bad.copy "extract from no game"
[ -z "$(ls ./*.exe.* ./*.z3.* 2> /dev/null)" ] || fail "left behind: $(ls ./*.exe.* ./*.z3.*)"

# Successful runs replace the output with its permission bits, through a
# link, which stays; a new game has the interpreter's bits.
cp story.exe old.exe && chmod 640 old.exe && cp story.z3 old.z3
run "$QX" old.z3 quib.exe
expect_rc 0 "over a game"
[ "$(stat -c %a old.exe)" = 640 ] || fail "over a game: mode $(stat -c %a old.exe)"
cmp -s old.exe story.exe || fail "over a game: not the new game"
mkdir -p real && printf 'old\n' > real/to.exe && chmod 750 real/to.exe && ln -s real/to.exe to.exe
cp story.z3 to.z3
run "$QX" to.z3 quib.exe
expect_rc 0 "through a link"
[ -L to.exe ] || fail "through a link: the link is gone"
cmp -s real/to.exe story.exe || fail "through a link: the target is not the game"
[ "$(stat -c %a real/to.exe)" = 750 ] || fail "through a link: mode $(stat -c %a real/to.exe)"
chmod 751 quib.exe && cp story.z3 new.z3
run "$QX" new.z3 quib.exe
[ "$(stat -c %a new.exe)" = 751 ] || fail "new game: mode $(stat -c %a new.exe)"
chmod 755 quib.exe

# Usage: on standard error, status 0, nothing made (--help writes it on
# standard output: help_version.sh).
for args in "-h" "--helpme" "-v" "-" "-h story.z3" "story.z3 -x" "-x -h"; do
    rm -f ./-*.exe
    run "$QX" $args
    expect_rc 0 "usage for '$args'"
    expect_in err "Usage: quibexe story_file" "usage for '$args'"
    [ -z "$(ls ./-*.exe ./-*.z? 2> /dev/null)" ] || fail "usage for '$args' made $(ls ./-*.exe ./-*.z?)"
done

finish
