#!/bin/sh
# Full screen, what is typed (fixture window.z5, which echoes each line as
# "got5 [line] length terminator", and screen_timed.z5): editing keys on
# the line (Escape clears it), a line held to the screen's width, the
# history with Up and Down, single keys without Enter (Tab among them),
# pre-loaded text, and a timed read whose half-typed line comes back
# after what the story's routine printed.
set -u
. "$SOURCE/tests/e2e/lib/screen.sh"
start "'$QUIB' '$STORIES/window.z5'"
await "Fixture 5" "the start"
n=0
# line EXPECTED KEY...: the keys (tmux's names; text that names no key
# is typed as it is), then Enter, give the line EXPECTED.
line() {
    want=$1
    shift
    n=$((n + 1))
    keys "$@" Enter
    await "got5 [" "line $n" || return
    screen | grep -qxF "got5 [$want] ${#want} 13" || fail "line $n: not [$want]: $(screen | head -4)"
    keys "#e" Enter
    await_not "got5 [$want]" "the screen to clear after line $n"
}
line hello helo Left l
line xworldy world Home x End y
line zabcq abc C-a z C-e q
line "one two " "one two three" C-w
line abc abcdef Left Left Left C-k
line ef abcdef Left Left C-u
line ab abc BSpace
line ac abc Left Left DC
line b ab Home C-d
line c ab Escape c
# The history: the newest lines first with Up, back with Down; Down past
# the newest gives back the line being typed. (No "#e" between these
# lines: it would be in the history too.)
told() { screen | grep -c '^got5 \['; }
recalled() {   # recalled EXPECTED KEY...: as line, on the screen as it is
    want=$1
    shift
    n=$((n + 1))
    before=$(told)
    keys "$@" Enter
    tries=0
    while [ "$(told)" -le "$before" ] && [ $tries -lt 400 ]; do
        tries=$((tries + 1))
        sleep 0.05
    done
    [ "$(screen | grep '^got5 \[' | tail -1)" = "got5 [$want] ${#want} 13" ] ||
        fail "line $n: not [$want]: $(screen | grep '^got5 \[' | tail -1)"
}
recalled first first
recalled second second
recalled first Up Up
recalled second Up Up Up Down
recalled dra dra Up Up Down Down
keys "#e" Enter
await_not "got5 [dra]" "the screen to clear"
# The line stops at the screen's width: 98 characters after the prompt.
long=$(printf '%0110d' 0)
keys "$long" Enter
await "98 13" "the long line"
screen | grep -qxF "[$(printf '%098d' 0)]" || fail "a long line: $(screen | head -4)"
keys "#e" Enter
await_not "got5 [0" "the screen to clear"

# Single keys, without Enter.
key() {   # key CODE KEY: read_char gets CODE for KEY
    keys "#k" Enter
    await "got5 [#k]" "the key question for $2" || return
    keys "$2"
    await "key $1" "key $2" || return
    keys "#e" Enter
    await_not "key $1" "the screen to clear after key $2"
}
key 120 x
key 13 Enter
key 8 BSpace
key 8 DC
key 27 Escape
key 9 Tab
key 129 Up
key 130 Down
key 131 Left
key 132 Right
key 133 F1
key 137 F5
key 144 F12
key 170 é

# Pre-loaded text is editable like typed text, after the prompt.
keys "#p" Enter
await "got5 [#p]" "the pre-loaded line"
await ">ab" "the pre-loaded text"
keys xy Left Left z
await ">abzxy" "typing into the pre-loaded line"
keys Enter
await "got5 [abzxy] 5 13" "the pre-loaded line's result"
keys "#q" Enter
await "ended 0, modes kept" "the end"

# A timed read: the routine prints at each second; the half-typed line is
# drawn again after it each time, and goes on.
start "'$QUIB' '$STORIES/screen_timed.z5'"
await "[tick 1]" "the first tick"
keys hal
await "> hal" "the half-typed line"
await "[tick 2]" "the next tick"
[ "$(screen | sed -n '/\[tick 2\]/{n;p}')" = "> hal" ] || fail "the line after tick 2: $(screen | head -8)"
[ "$(screen | grep -c 'hal')" -eq 1 ] || fail "the half line shows twice: $(screen | head -8)"
keys f Enter
await "got [half] 13" "the line"
keys x
await "ended 0, modes kept" "the end"
finish
