# Sourced by the scripts that run the window program on an X server of
# their own (tests/e2e/window_kept_game.sh, frontend/tests/screenshot.sh):
#   wait_for COMMAND...  polls, every tenth of a second for 30 seconds at
#                        most, until COMMAND succeeds;
#   start_xvfb DIR SIZE  starts Xvfb (screen SIZE, as 1024x768x24) on a
#                        display number it takes itself, so that runs side
#                        by side never meet; its log is DIR/xvfb.log. Sets
#                        xvfb_pid and exports DISPLAY; fails when the
#                        server did not start.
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
