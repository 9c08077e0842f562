#!/bin/sh
# Timed input in the console really times out: standard input stays open
# with nothing on it, each limit of one second runs out, the story's
# routine runs (its text shows while the read waits) and cuts the read
# short at its second call. The test waits for the story's reports, never
# for a length of time.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
rm -f in.fifo out.fifo seen.out
mkfifo in.fifo out.fifo || exit 1
timeout 60 "$QUIB" "$STORIES/input_read.z5" < in.fifo > out.fifo 2> timed.err &
pid=$!
exec 3> in.fifo
exec 4< out.fifo
# Reads the story's output until a line holds the text; false at its end.
await() {
    while IFS= read -r seen <&4; do
        printf '%s\n' "$seen" >> seen.out
        case "$seen" in *"$1"*) return 0 ;; esac
    done
    return 1
}
printf 't\n' >&3
await "result 0 " || fail "timed line: $(cat seen.out)"
grep -qxF "tick 0 tick 0 result 0 count 0 [] zero words 0:" seen.out || fail "timed line: $(cat seen.out)"
printf 'c\n' >&3
await "key 0" || fail "timed key: $(cat seen.out)"
grep -qxF "tick 0 tick 0 key 0" seen.out || fail "timed key: $(cat seen.out)"
# A line typed in time is read as usual.
printf 'y\nk\n' >&3
await "key 107" || fail "key in time: $(cat seen.out)"
printf 'q\n' >&3
exec 3>&-
cat <&4 >> seen.out
exec 4<&-
wait $pid
rc=$?
[ $rc -eq 0 ] || fail "exit status $rc: $(cat timed.err)"
rm -f in.fifo out.fifo
finish
