#!/bin/sh
# Full screen, ZSnake (a whole-screen game: its menu in the lower window
# after it erased the screen from the upper one, its play screen drawn in
# the upper window with no split, timed keys): the menu at 100 by 30 and
# at 80 by 24; its own keys set to the cursor keys; a game in which the
# snake turns down and then left with them, until it runs into a wall and
# the menu is back; q quits.
set -u
. "$SOURCE/tests/e2e/lib/screen.sh"
zsnake="$SHARED/stories/zsnake/zsnake.z5"
[ -f "$zsnake" ] || { echo "screen_zsnake: $zsnake is missing, skipped"; exit 0; }
esc=$(printf '\033')
# The rows (1-based) that show the snake's green.
green_rows() { screen -e | grep -n "$esc\[[0-9;]*32m" | cut -d: -f1 | tr '\n' ' '; }
green_in() {   # green_in ROWS: one of the rows shows green
    shown=" $(green_rows) "
    for r in $1; do
        case "$shown" in *" $r "*) return 0;; esac
    done
    return 1
}
await_green_in() {   # await_green_in ROWS WHAT: polls until one of them does
    tries=0
    until green_in "$1"; do
        tries=$((tries + 1))
        [ $tries -le 400 ] || { fail "$2: green rows $(green_rows)"; return 1; }
        sleep 0.05
    done
}

start "'$QUIB' '$zsnake'" 80 24
await "Return - New Game" "the menu at 80 by 24"
keys q
await "ended 0, modes kept" "the end at 80 by 24"

start "'$QUIB' '$zsnake'"
await "Return - New Game" "the menu"
await "TOP SCORES"
keys k
await "Type the new UP key." "the keys' screen"
keys Up
await "Type the new LEFT key."
keys Left
await "Type the new DOWN key."
keys Down
await "Type the new RIGHT key."
keys Right
await "Return - New Game" "the menu again"

keys Enter
await "SCORE:0" "the play screen"
await_green_in 3 "the snake"
before=$(green_rows)
# Down: the snake reaches the rows below its own.
keys Down
below=""
for r in 4 5; do case " $before " in *" $r "*) ;; *) below="$below $r";; esac; done
await_green_in "$below" "the snake turned down"
keys Left
await "Return - New Game" "the menu after the game"
keys q
await "ended 0, modes kept" "the end"
finish
