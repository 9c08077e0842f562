#!/bin/sh
# Full screen, "[MORE]" that a story prints itself (fixture screen_more.z5,
# case m): it is the story's text, and the key read after it is the
# story's: x comes back as key 120.
set -u
. "$SOURCE/tests/e2e/lib/screen.sh"
start "'$QUIB' '$STORIES/screen_more.z5'"
await "" "the start"
keys m
await "[MORE]" "the story's prompt"
keys x
await "key 120" "the key read after it"
await "ended 0, modes kept" "the end"
finish
