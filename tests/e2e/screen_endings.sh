#!/bin/sh
# Full screen gives the terminal back however the run ends: quit (what
# the story wrote since the last key is then written again on the
# terminal), a fatal error (its message shown afterwards, on the terminal
# as it was), Ctrl-C at a prompt and at "[MORE]" (the run ends as quit
# ends it), SIGTERM and SIGHUP while it waits (the process then dies of
# the signal), SIGTERM, SIGHUP and Ctrl-C while the story is busy. Ctrl-Z
# suspends it in a shell with job control and fg brings it back with the
# screen drawn again. -p, and a
# terminal of type dumb, keep the console plain. The shell after each run
# prints its exit status and whether the terminal's modes are as before.
set -u
. "$SOURCE/tests/e2e/lib/screen.sh"
normal_screen() {   # normal_screen WHAT: the terminal left its alternate screen
    [ "$(t display -p -t 0 '#{alternate_on}')" = 0 ] || fail "$1: still on the alternate screen"
}
quib_pid() { pgrep -P "$(t display -p -t 0 '#{pane_pid}')" ; }
run() {   # run NAME: window.z5 at its prompt
    start "'$QUIB' '$STORIES/window.z5'"
    await "Fixture 5" "$1: the start"
    [ "$(t display -p -t 0 '#{alternate_on}')" = 1 ] || fail "$1: no alternate screen"
}

# The story's last words, since the last key, stay on the terminal.
run quit
keys "#q" Enter
await "ended 0, modes kept" "quit"
normal_screen quit
[ "$(screen | grep -v '^$' | head -2)" = ">#q
got5 [#q] 2 13" ] || fail "the last words: $(screen)"

run fatal
keys "#!" Enter
await "ended 1, modes kept" "a fatal error"
normal_screen "a fatal error"
screen | grep -q "^Fatal error: Bad colour! (PC = [0-9a-f]*)$" || fail "the fatal message: $(screen)"

run Ctrl-C
keys half C-c
await "ended 0, modes kept" "Ctrl-C"
normal_screen Ctrl-C

run "Ctrl-C at [MORE]"
keys "#m" Enter
await "[MORE]" "the page"
keys C-c
await "ended 0, modes kept" "Ctrl-C at [MORE]"

for signal in TERM:15 HUP:1; do
    number=${signal#*:} signal=${signal%:*}
    run "SIG$signal"
    kill -s $signal "$(quib_pid)"
    await "ended $((128 + number)), modes kept" "SIG$signal"
    normal_screen "SIG$signal"
done

# A busy story (a loop of calls): SIGTERM and SIGHUP stop it at once and
# the process dies of the signal; one Ctrl-C stops it as quit would.
for signal in TERM:15 HUP:1; do
    number=${signal#*:} signal=${signal%:*}
    start "'$QUIB' '$STORIES/screen_busy.z5'"
    await "Press a key to spin." "the busy story"
    keys x
    kill -s $signal "$(quib_pid)"
    await "ended $((128 + number)), modes kept" "SIG$signal while busy"
done
start "'$QUIB' '$STORIES/screen_busy.z5'"
await "Press a key to spin." "the busy story"
keys x C-c
await "ended 0, modes kept" "Ctrl-C while busy"

# Ctrl-Z in a shell with job control, then fg.
new_server
t -f "$WORK/tmux.conf" new-session -d -x 100 -y 30 "env PS1='$ ' LC_ALL=C.UTF-8 bash --norc --noprofile -i"
await '$' "the shell"
keys "'$QUIB' '$STORIES/window.z5'" Enter
await "Fixture 5" "the story in the shell"
keys abc
await ">abc" "typing"
keys C-z
await "Stopped" "the suspension"
normal_screen Ctrl-Z
keys fg Enter
await ">abc" "the screen after fg"
[ "$(screen | sed -n 1p)" = "Fixture 5" ] || fail "the screen after fg: $(screen)"
keys d Enter
await "got5 [abcd] 4 13" "typing after fg"
keys "#q" Enter
await_not "Fixture 5" "the end in the shell"

# Plain mode on a terminal: -p, and TERM=dumb.
for how in "'$QUIB' -p" "TERM=dumb '$QUIB'"; do
    start "$how '$STORIES/window.z5'"
    await "Fixture 5" "plain mode ($how)"
    [ "$(t display -p -t 0 '#{alternate_on}')" = 0 ] || fail "plain mode ($how) took the screen"
    keys "#y" Enter
    await "plain bold italic" "styles in plain mode ($how)"
    screen -e | grep -F "plain bold" | grep -qF "$(printf '\033')[1m" && fail "plain mode ($how) shows bold"
    keys "#q" Enter
    await "ended 0, modes kept" "plain mode ($how)"
done
finish
