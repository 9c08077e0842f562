#!/bin/sh
# Full screen in a terminal of one row (80x1, 1x1): the story starts with
# the size clamped as a resize to it is, two rows and at least one column,
# and plays to its end; never the usage text. The fixture screen_size.z5
# keeps the size the header gives in size.aux. Each page is a row: every
# key answers a "[MORE]" until the story has ended.
set -u
. "$SOURCE/tests/e2e/lib/screen.sh"
cp "$STORIES/screen_size.z5" .
for size in 80x1 1x1; do
    columns=${size%x*}
    rm -f size.aux
    start "cd '$WORK' && '$QUIB' screen_size.z5 2> $size.err" "$columns" 1
    tries=0
    until history | grep -q "^ended "; do
        tries=$((tries + 1))
        [ $tries -le 400 ] || { fail "$size: the story did not end: $(history)"; break; }
        keys Enter
        sleep 0.05
    done
    history | grep -q "^ended 0, modes kept" || fail "$size: $(history | grep '^ended')"
    [ "$(od -An -tu1 size.aux 2>&1 | tr -s ' ')" = " 2 $columns" ] || fail "$size: the size: $(od -An -tu1 size.aux 2>&1)"
    [ ! -s "$size.err" ] || fail "$size: $(cat "$size.err")"
done
finish
