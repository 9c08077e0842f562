#!/bin/sh
# Full screen, font 3 (fixture screen_font3.z5): codes 32 to 126 of the
# character graphics as box drawing, arrows, block elements and runes,
# with a frame whose lines join; in an ASCII locale, the plain characters
# that stand for them.
set -u
. "$SOURCE/tests/e2e/lib/screen.sh"
start "'$QUIB' '$STORIES/screen_font3.z5'"
await "Key:" "the pictures"
expect_row 1 " ←→╱╲ ──││┴┬├┤└┌             ┌──────┐"
expect_row 2 "┐┘└┌┐┘█▀▄▙▐▘▝▌▞▛             │      │"
expect_row 4 "▇▎▍▋▊▉┼╳◢◣◤◥↑↓↕□             └──────┘"
expect_row 5 "?ᚪᛒᚳᛞᛖᚠᚷᚻᛁᛃᚲᛚᛗᚾᛟ"
expect_row 6 "ᛈᛩᚱᛋᛏᚢᚡᚹᛪᛦᛉ↖↗↘↙"
expect_row 8 "◥↑↓"
expect_row 9 "font 1"
expect_row 10 "ᚱᚢᚾᛖ"
keys x
await "ended 0, modes kept" "the end"

start "LC_ALL=C '$QUIB' '$STORIES/screen_font3.z5'"
await "Key:" "the pictures in ASCII"
expect_row 1 " <>/\\ --||++++++             +------+"
expect_row 2 "++++++#####''###             |      |"
expect_row 5 "?abcdefghijklmno"
expect_row 8 "\\^v"
expect_row 10 "rune"
keys x
await "ended 0, modes kept" "the end in ASCII"
finish
