# Sourced by the scripts that run the window program on an X server of
# their own (tests/e2e/window_kept_game.sh, window_on_screen.sh,
# frontend/tests/screenshot.sh):
#   wait_for COMMAND...  polls, every tenth of a second for 30 seconds at
#                        most, until COMMAND succeeds;
#   start_xvfb DIR SIZE  starts Xvfb (screen SIZE, as 1024x768x24) on a
#                        display number it takes itself, so that runs side
#                        by side never meet; its log is DIR/xvfb.log. Sets
#                        xvfb_pid and exports DISPLAY; fails when the
#                        server did not start.
#   window_settled ID DIR [PICTURE]
#                        true once window ID's picture (DIR/shot.xwd) is
#                        the same twice running and, given PICTURE,
#                        differs from it; DIR/last.xwd holds the one before
#                        (remove it for a new window).
#   need_window_program  sets program to this build's window program, or
#                        skips the test (77) when there is none or Xvfb,
#                        xdotool or xwd is missing.
#   end_window_and_server
#                        ends the program (app_pid) and the server
#                        (xvfb_pid) that are still running: the scripts'
#                        EXIT trap.
wait_for() {
    tries=300
    until "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || return 1
        sleep 0.1
    done
}

start_xvfb() {
    : >"$1/display"
    Xvfb -displayfd 3 -screen 0 "$2" -nolisten tcp 3>"$1/display" >"$1/xvfb.log" 2>&1 &
    xvfb_pid=$!
    wait_for grep -q . "$1/display" || return 1
    DISPLAY=:$(cat "$1/display")
    export DISPLAY
    wait_for xwd -root -silent -out "$1/root.xwd"
}

window_settled() {
    xwd -id "$1" -silent -out "$2/shot.xwd" || return 1
    [ -z "${3:-}" ] || ! cmp -s "$2/shot.xwd" "$3" || return 1
    cmp -s "$2/shot.xwd" "$2/last.xwd" && return 0
    cp "$2/shot.xwd" "$2/last.xwd"
    return 1
}

xvfb_pid="" app_pid=""
end_window_and_server() {
    [ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}

need_window_program() {
    program=$BUILD/BeQuib
    [ -x "$program" ] || { echo "$e2e_name: no window program in this build; skipped"; exit 77; }
    for need in Xvfb xdotool xwd; do
        command -v $need >/dev/null 2>&1 || { echo "$e2e_name: $need is missing; skipped"; exit 77; }
    done
}
