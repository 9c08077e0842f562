#!/bin/sh
# A transcript or command record that cannot be written: the first write
# that fails shows one line naming the file, that output stops (for the
# transcript the story sees its bit clear), and play goes on. A file that
# was there before is left as it was, by content and mode: one replaced
# by a new transcript or record, and one a transcript adds to. A new
# transcript keeps what was written before each input until the failure.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
story=$STORIES/save_game.z5
shows() {   # shows NAME LINE: LINE is a whole line of NAME.out
    grep -qxF -- "$2" "$1.out" || fail "$1: no line '$2' in: $(cat "$1.out")"
}

# A device that refuses every write.
if [ -w /dev/full ]; then
    play script_full 30 "$story" 'script\n/dev/full\ny\ninc\nbit\nquit\n'
    shows script_full "Write to script file /dev/full failed"
    shows script_full "counter 1"
    shows script_full "bit 0"
    play record_full 30 "$story" 'record\n/dev/full\ny\ninc\ninc\nunrecord\nshow\nquit\n'
    shows record_full "Write to record file /dev/full failed"
    shows record_full "counter 2"
    [ "$(grep -c 'failed' record_full.out)" -eq 1 ] || fail "record_full: not exactly one failure line"
else
    echo "player_file_failures: /dev/full cannot be written here; skipped"
fi

# A regular file that cannot grow: the limit on the size of the files the
# process writes is below what the run writes (the signal for it
# ignored). limited NAME INPUT runs with it; the output goes through a
# pipe, which the limit does not cover.
limited() {
    (
        trap '' XFSZ
        if ulimit -f 2 2> /dev/null; then
            printf "$2" | timeout 30 "$QUIB" "$story" 2>&1
            echo $? > "$1.rc"
        else
            echo 77 > "$1.rc"
        fi
    ) | cat > "$1.out"
    rc=$(cat "$1.rc")
    [ "$rc" -eq 77 ] && { echo "player_file_failures: no file-size limit here; skipped"; exit 0; }
    [ "$rc" -eq 0 ] || fail "$1: exit status $rc: $(cat "$1.out")"
}
# kept FILE COPY: FILE has COPY's bytes and mode, and nothing new beside it.
kept() {
    cmp -s "$1" "$2" || fail "$1 changed: $(head -c 200 "$1")"
    [ "$(stat -c %a "$1")" = "$(stat -c %a "$2")" ] || fail "mode of $1 changed"
    [ -z "$(ls "$1".* 2> /dev/null)" ] || fail "left beside $1: $(ls "$1".*)"
}
rm -f old.scr old.rec appended.scr appended.copy old.scr.* old.rec.* appended.scr.*
printf 'an earlier transcript\n' > old.scr && chmod 640 old.scr && cp -p old.scr old.scr.copy
mv old.scr.copy old.copy
limited script_limit 'script\nold.scr\ny\nlong\nlong\nlong\nbit\ninc\nquit\n'
shows script_limit "Write to script file old.scr failed"
shows script_limit "bit 0"
shows script_limit "counter 1"
kept old.scr old.copy

printf 'look\n' > old.rec && chmod 604 old.rec && cp -p old.rec old.rcopy
long=$(printf 'show%76s' '')
limited record_limit "record\nold.rec\ny\n$(for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15; do printf '%s\\n' "$long"; done)inc\nquit\n"
shows record_limit "Write to record file old.rec failed"
shows record_limit "counter 1"
kept old.rec old.rcopy

rm -f fresh.scr whole.scr
play whole 30 "$story" 'script\nwhole.scr\nlong\nlong\nlong\nquit\n'
limited fresh_limit 'script\nfresh.scr\nlong\nlong\nlong\nbit\nquit\n'
shows fresh_limit "Write to script file fresh.scr failed"
shows fresh_limit "bit 0"
[ -s fresh.scr ] || fail "fresh.scr: nothing kept"
head -c "$(wc -c < fresh.scr)" whole.scr | cmp -s - fresh.scr || fail "fresh.scr: not the start of the transcript"
[ "$(tail -c 1 fresh.scr | od -An -c | tr -d ' ')" = '\n' ] || fail "fresh.scr: cut inside a line"

# Added to: the transcript made and stopped in this run is started again
# (it is then added to in place); when that fails it is cut back to what
# it held.
play appended 30 "$story" 'script\nappended.scr\ninc\nunscript\nquit\n'
cp -p appended.scr appended.copy && rm appended.scr
limited append_limit 'script\nappended.scr\ninc\nunscript\nscript\nlong\nlong\nlong\nbit\nquit\n'
shows append_limit "Write to script file appended.scr failed"
shows append_limit "bit 0"
kept appended.scr appended.copy
finish
