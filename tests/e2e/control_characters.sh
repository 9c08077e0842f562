#!/bin/sh
# Control characters (codes below 32 but the line end, and 127) are taken
# out of a command, piped or replayed, before it reaches the story, the
# echo after the prompt, the transcript or the command record: a command
# file cannot retitle or recolour the terminal. A record with CR LF line
# ends replays as one with LF.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
story=$STORIES/save_game.z5
esc=$(printf '\033')
# clean FILE: no byte of FILE is a control character but the line feed.
clean() {
    n=$(LC_ALL=C tr -d '\n\040-\176\200-\377' < "$1" | wc -c)
    [ "$n" -eq 0 ] || fail "$1 holds $n control characters: $(od -c "$1" | grep -m 3 '\\033\|\\a\|\\t\|\\r\|377')"
}
rm -f piped.scr piped.rec
play piped 30 "$story" \
    "script\npiped.scr\nrecord\npiped.rec\nin\tc${esc}]0;owned\a\nx\177y${esc}[31m\nunrecord\nquit\n"
clean piped.out
clean piped.scr
clean piped.rec
grep -qx "unknown \[inc\]0;owned\]" piped.out || fail "the story got: $(grep unknown piped.out)"
grep -qx ">inc\]0;owned" piped.out || fail "echo: $(grep '^>inc' piped.out | od -c | head -3)"
grep -qx ">xy\[31m" piped.scr || fail "transcript: $(cat piped.scr)"
[ "$(sed -n 1,2p piped.rec)" = "inc]0;owned
xy[31m" ] || fail "record: $(od -c piped.rec | head)"

printf 'inc%s[2J\n\tshow\r\ninc\r\n' "$esc" > control.rec
play replayed 30 "$story" 'replay\ncontrol.rec\nshow\nquit\n'
clean replayed.out
grep -qx ">inc\[2J" replayed.out || fail "replayed echo: $(grep '^>inc' replayed.out | od -c | head -3)"
grep -qx "unknown \[inc\[2j\]" replayed.out || fail "replayed: the story got $(grep unknown replayed.out)"
grep -qx "counter 1" replayed.out || fail "the CR LF record did not replay: $(cat replayed.out)"
finish
