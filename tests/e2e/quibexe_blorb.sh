#!/bin/sh
# quibexe on a Blorb story file: the standalone game holds the story from
# inside the Blorb (not the Blorb), plays, and extracts to the story file
# itself; a Blorb with no story or a damaged one is refused, and nothing
# is left behind.
set -u
. "$SOURCE/tests/e2e/lib/quibexe.sh"
expect_abort() {
    expect_rc 1 "$1"
    printf '%s\n\nProgram aborted.\n' "$2" >expected_err
    cmp -s err expected_err || fail "$1: stderr '$(cat err)', expected '$2'"
}

for v in 3 5 8; do
    for layout in first later; do
        name=blorb_${layout}_z$v
        cp "$STORIES/$name.zblorb" .
        run "$QX" $name.zblorb "$QUIB"
        expect_rc 0 "$name: create"
        expect_in out "Copying story file $name.zblorb." "$name: create"
        L=$(size "$QUIB")
        S=$(size "$STORIES/blorb_game.z$v")
        [ "$(size $name.exe)" -eq $((L + S)) ] || fail "$name: game is $(size $name.exe) bytes, expected $L + $S"
        tail -c "$S" $name.exe | cmp -s - "$STORIES/blorb_game.z$v" || fail "$name: the story inside is not blorb_game.z$v"

        printf 'inc\nverify\nquit\n' | ./$name.exe >play.out 2>play.err
        rc=$?
        expect_rc 0 "$name: play"
        expect_in play.out "Blorb fixture, version $v" "$name: play"
        expect_in play.out "verify ok" "$name: play"

        run "$QX" -x $name.exe
        expect_rc 0 "$name: extract"
        cmp -s $name.z$v "$STORIES/blorb_game.z$v" || fail "$name: extracted story differs"
    done
done

# Refused: no output file, and an existing one kept.
cp "$STORIES/resources.blorb" resources.blorb
echo "kept" >resources.exe
run "$QX" resources.blorb "$QUIB"
expect_abort "resources" "Error: Blorb file resources.blorb holds no story, only resources."
[ "$(cat resources.exe)" = kept ] || fail "resources: resources.exe changed"
[ -z "$(ls resources.exe.* 2>/dev/null)" ] || fail "resources: left $(ls resources.exe.*)"

good=$STORIES/blorb_later_z5.zblorb
head -c 1000 "$good" >cut.zblorb
run "$QX" cut.zblorb "$QUIB"
expect_abort "cut" "Error: Blorb file cut.zblorb is damaged: it is shorter than its FORM length."
[ ! -e cut.exe ] && [ -z "$(ls cut.exe.* 2>/dev/null)" ] || fail "cut: output left behind"

# The ZCOD chunk's length (at 90) one past the FORM's end; its ID (at 86)
# another system's.
patch() {   # patch IN OUT OFFSET BYTES...: OUT is IN with BYTES (octal escapes) at OFFSET
    cp "$1" "$2"
    printf "$4" | dd of="$2" bs=1 seek="$3" conv=notrunc 2>/dev/null
}
patch "$good" long.zblorb 90 '\377\377\377\377'
run "$QX" long.zblorb "$QUIB"
expect_abort "long" "Error: Blorb file long.zblorb is damaged: its story chunk runs past the end."
patch "$good" glulx.zblorb 86 'GLUL'
run "$QX" glulx.zblorb "$QUIB"
expect_abort "glulx" "Error: Blorb file glulx.zblorb holds a story that is not Z-code."
patch "$good" outside.zblorb 44 '\000\001\000\000'
run "$QX" outside.zblorb "$QUIB"
expect_abort "outside" "Error: Blorb file outside.zblorb is damaged: its resource index points outside the file."
patch "$good" empty.zblorb 90 '\000\000\000\000'
run "$QX" empty.zblorb "$QUIB"
expect_abort "empty" "Error: Blorb file empty.zblorb is damaged: its story chunk is too short to hold a story."
for f in long glulx outside empty; do
    [ ! -e $f.exe ] && [ -z "$(ls $f.exe.* 2>/dev/null)" ] || fail "$f: output left behind"
done

finish
