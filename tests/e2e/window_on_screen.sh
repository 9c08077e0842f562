#!/bin/sh
# The window program's first window lies wholly on the screen: under Xvfb,
# on screens of several sizes and with no settings kept, the window of a
# full column and 28 lines is moved up (and, on a screen too small for it,
# made shorter) so that no edge of it, the input line at its foot included,
# is off the screen.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
. "$SOURCE/tests/e2e/lib/xvfb.sh"
need_window_program
export QT_QPA_PLATFORM=xcb

trap end_window_and_server EXIT

for screen in 1280x1024 1024x768; do
    rm -rf config state last.xwd
    export XDG_CONFIG_HOME=$WORK/config/$screen XDG_STATE_HOME=$WORK/state/$screen
    start_xvfb "$WORK" ${screen}x24 || { fail "$screen: Xvfb did not start: $(cat xvfb.log)"; continue; }
    "$program" "$STORIES/lighthouse.z3" >app.out 2>app.err &
    app_pid=$!
    if wait_for xdotool search --onlyvisible --name "lighthouse.z3"; then
        window=$(xdotool search --onlyvisible --name "lighthouse.z3" | head -1)
        wait_for window_settled "$window" . || fail "$screen: the window did not settle"
        eval "$(xdotool getwindowgeometry --shell "$window")"
        screen_width=${screen%x*} screen_height=${screen#*x}
        where="${WIDTH}x$HEIGHT at $X,$Y"
        [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] || fail "$screen: the window begins off the screen: $where"
        [ $((X + WIDTH)) -le "$screen_width" ] || fail "$screen: the window's right edge is off the screen: $where"
        [ $((Y + HEIGHT)) -le "$screen_height" ] || fail "$screen: the window's foot is off the screen: $where"
        # Where it fits, the window has the height it asked for.
        [ "$screen" != 1280x1024 ] || [ "$HEIGHT" -gt 900 ] || fail "$screen: the window was made shorter: $where"
    else
        fail "$screen: no window: $(cat app.err)"
    fi
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null
    app_pid=""
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
done
finish
