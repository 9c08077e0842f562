#!/bin/sh
# The window program keeps a game on the way out and takes it up again:
# under Xvfb, commands typed into the window fixture, then SIGTERM (status
# 0) or the X server ended (status 1, the game kept first); the next start
# of the story goes on from the same score with the same last screen.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
. "$SOURCE/tests/e2e/lib/xvfb.sh"
need_window_program
story=$STORIES/window.z3
export XDG_STATE_HOME=$WORK/state XDG_CONFIG_HOME=$WORK/config QT_QPA_PLATFORM=xcb
kept=$XDG_STATE_HOME/bequib

trap end_window_and_server EXIT

start_x() {
    start_xvfb "$WORK" 1024x768x24 || { fail "Xvfb did not start: $(cat xvfb.log)"; finish; }
}

start_game() {
    rm -f last.xwd
    "$program" "$story" >app.out 2>app.err &
    app_pid=$!
    wait_for xdotool search --onlyvisible --name "window.z3" || { fail "no window: $(cat app.err)"; finish; }
    window=$(xdotool search --onlyvisible --name "window.z3" | head -1)
    xdotool windowfocus --sync "$window"
    wait_for window_settled "$window" . || fail "the window did not settle"
}

# Types a command and waits until its reply shows.
command() {
    xdotool type --window "$window" "$1"
    wait_for window_settled "$window" .
    cp shot.xwd typed.xwd
    xdotool key --window "$window" Return
    wait_for window_settled "$window" . typed.xwd || fail "no reply to $1"
}

# The kept game's last screen (the text in the .screen file).
kept_text() {
    cat "$kept"/*.screen 2>/dev/null
}

# Ends the program with a signal; its status.
end_with() {
    kill -$1 "$app_pid"
    wait "$app_pid"
    status=$?
    app_pid=""
}

start_x
start_game
command "#+"
command "#+"
end_with TERM
[ "$status" -eq 0 ] || fail "SIGTERM: status $status"
[ -f "$kept"/1-260101-*.qzl ] || fail "SIGTERM: no game kept in $kept: $(ls "$kept" 2>&1)"
kept_text | grep -q 'score 5' || fail "SIGTERM: the last screen is not kept: $(kept_text)"

# Taken up: the notice, the last screen, and the score goes on from 5.
start_game
command "#+"
end_with HUP
[ "$status" -eq 0 ] || fail "SIGHUP: status $status"
kept_text | grep -q 'Your game goes on where you left it' || fail "taken up: no notice: $(kept_text)"
kept_text | grep -q 'score 5\\n>#+\\ngot3 \[#+\] 2 13\\nscore 6' || fail "taken up: $(kept_text)"

# The X server goes away: the game is kept and the program ends, status 1.
start_game
command "#+"
rm -rf "$kept"
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null
xvfb_pid=""
tries=300
while kill -0 "$app_pid" 2>/dev/null && [ $tries -gt 0 ]; do
    tries=$((tries - 1))
    sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
    fail "the program goes on after the X server has gone"
else
    wait "$app_pid"
    status=$?
    app_pid=""
    [ "$status" -eq 1 ] || fail "X server gone: status $status"
    kept_text | grep -q 'score 7' || fail "X server gone: not kept: $(kept_text)"
fi
finish
