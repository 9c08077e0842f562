# Sourced by the scripts that drive the console in full screen: a real
# terminal (100 columns and 30 rows unless start says) made by tmux, on
# servers of the test's own (a new one for each start, its socket in
# $WORK), which the next start and every way out of the script kill. The
# sockets are named from $WORK, whatever its length: a socket's path has
# room for 107 bytes.
#   start COMMAND [COLUMNS ROWS]
#                     runs the shell command in a new terminal, in a UTF-8
#                     locale; after it ends the shell (which Ctrl-C does
#                     not end) prints "ended N", its exit status, and
#                     whether the terminal's modes are as they were
#                     ("modes kept" or "modes changed")
#   keys KEY...       tmux send-keys (key names, or -l for literal text)
#   screen [-e]       what the terminal shows (-e with its attributes)
#   history           what it showed and shows, its wrapped lines joined
#   await TEXT [WHAT] polls the screen until it shows TEXT; a failure
#                     after 20 seconds, with the screen in the message
#   await_not TEXT    polls until TEXT has gone
#   row N             row N of the screen (1-based), with its attributes
#   expect_row N TEXT row N reads TEXT (trailing spaces aside), or a failure
#   resize COLS ROWS  resizes the terminal
. "$SOURCE/tests/e2e/lib/checks.sh"
command -v tmux >/dev/null 2>&1 || { echo "$e2e_name: tmux is missing"; exit 1; }
servers=0
socket=tmux.0.sock
t() { (cd "$WORK" && tmux -S "$socket" "$@"); }
stop_tmux() { t kill-server 2>/dev/null; }
stop_all() {
    cd "$WORK" || return
    for s in tmux.*.sock; do
        [ -S "$s" ] && tmux -S "$s" kill-server 2>/dev/null
    done
}
trap stop_all EXIT
trap 'stop_all; exit 1' INT TERM HUP
new_server() {
    stop_tmux
    servers=$((servers + 1))
    socket=tmux.$servers.sock
}
printf 'set -g default-terminal tmux-256color\nset -g status off\nset -g escape-time 0\n' > "$WORK/tmux.conf"
start() {
    new_server
    cat > "$WORK/run.sh" <<END
export LC_ALL=C.UTF-8
trap : INT
before=\$(stty -g)
$1
status=\$?
if [ "\$(stty -g)" = "\$before" ]; then modes="modes kept"; else modes="modes changed"; fi
printf '\\nended %s, %s\\n' "\$status" "\$modes"
exec sleep 600
END
    t -f "$WORK/tmux.conf" new-session -d -x "${2:-100}" -y "${3:-30}" "sh '$WORK/run.sh'" || fail "tmux did not start"
}
keys() { t send-keys -t 0 "$@"; }
screen() { t capture-pane -t 0 -p "$@"; }
history() { t capture-pane -t 0 -p -J -S -1000; }
row() { screen -e | sed -n "${1}p"; }
expect_row() {
    got=$(screen | sed -n "${1}p")
    [ "$got" = "$2" ] || fail "row $1: '$got', not '$2'"
}
resize() { t resize-window -t 0 -x "$1" -y "$2"; }
# shows TEXT: 0, gone: 1, no terminal any more: 2
shows() {
    shown=$(screen 2>&1) || return 2
    printf '%s\n' "$shown" | grep -qF -- "$1"
}
await() {
    tries=0
    until shows "$1"; do
        tries=$((tries + 1))
        if [ $? -eq 2 ] || [ $tries -gt 400 ]; then
            fail "${2:-waiting} for '$1'; the screen shows:
$(screen)"
            return 1
        fi
        sleep 0.05
    done
}
await_not() {
    tries=0
    while shows "$1"; do
        tries=$((tries + 1))
        if [ $tries -gt 400 ]; then
            fail "${2:-waiting} for '$1' to go; the screen shows:
$(screen)"
            return 1
        fi
        sleep 0.05
    done
}
