#!/bin/sh
# A save whose writing fails (here: the file-size limit of the process is
# below the size of a save file, with the signal for it ignored) leaves the
# existing file as it was (content and mode) and no temporary file beside it; the story sees
# a failed save and play goes on.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
rm -f game.sav game.sav.* rc.txt
printf 'old save\n' > game.sav && chmod 640 game.sav
# The output goes through a pipe, which the limit does not cover.
(
    trap '' XFSZ
    if ulimit -f 2 2> /dev/null; then
        printf 'inc\nsave\ngame.sav\ny\nshow\nquit\n' | timeout 30 "$QUIB" "$STORIES/save_game.z5" 2>&1
        echo $? > rc.txt
    else
        echo 77 > rc.txt
    fi
) | cat > full.out
rc=$(cat rc.txt)
[ "$rc" -ne 77 ] || { echo "console_save_full: no file-size limit here; skipped"; exit 0; }
[ "$rc" -eq 0 ] || fail "exit status $rc: $(cat full.out)"
grep -qx "Write to SAVE file failed" full.out || fail "no failure shown: $(cat full.out)"
grep -qx "save=0 a=11 b=22 pulled=33 counter 1" full.out || fail "the story did not see a failed save"
grep -qx "counter 1" full.out || fail "play did not go on"
[ "$(cat game.sav)" = "old save" ] || fail "the existing file changed"
[ "$(stat -c %a game.sav)" = 640 ] || fail "the existing file's mode changed"
[ -z "$(ls game.sav.* 2> /dev/null)" ] || fail "left behind: $(ls game.sav.*)"

# Without the limit the same save replaces the file.
printf 'inc\nsave\ngame.sav\ny\nquit\n' | timeout 30 "$QUIB" "$STORIES/save_game.z5" > ok.out 2>&1
grep -qx "save=1 a=11 b=22 pulled=33 counter 1" ok.out || fail "save without the limit: $(cat ok.out)"
[ "$(wc -c < game.sav)" -gt 2048 ] || fail "the file was not replaced"
finish
