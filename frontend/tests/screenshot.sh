#!/bin/sh
# Screenshots of the window program: BeQuib on an X server of its own
# (Xvfb), at its first-run size, each with settings of its own, saved in
# BUILD/screenshots/:
#   game.png        the first screen of the bundled game (lighthouse.z3)
#   game-narrow.png the same after the window was narrowed to half its width
#   status.png      a version 5 story with a status bar (window_screen.z5)
#   start.png       the start page (no story given), three recent stories
#   dark.png        the bundled game in the dark theme
#   font3.png       font 3's character graphics in the upper window (screen_font3.z5)
#   zsnake.png      ZSnake's play screen, the snake moving on its field
#                   (../shared/stories/zsnake/zsnake.z5, where it is there)
# Not a test: pictures to look at.
#
#   frontend/tests/screenshot.sh [BUILD]    (BUILD defaults to build)
#
# Needs Xvfb (Debian's xvfb), xwd (x11-apps), xdotool and ImageMagick's convert.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
stories=$build/stories
program=$build/BeQuib
out=$build/screenshots
for need in Xvfb xwd xdotool convert; do
  command -v $need >/dev/null 2>&1 || { echo "screenshot.sh: $need is missing" >&2; exit 2; }
done
[ -x "$program" ] && [ -f "$stories/window_screen.z5" ] && [ -f "$stories/screen_font3.z5" ] || { echo "screenshot.sh: build BeQuib and the stories first" >&2; exit 2; }
mkdir -p "$out"
work=$(mktemp -d)

. "$here/tests/e2e/lib/xvfb.sh"
finish() {
  end_window_and_server
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

start_xvfb "$work" 1280x1024x24 || { echo "screenshot.sh: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }

# The window once it shows TEXT in its title and its picture has stopped
# changing.
settled() {
  id=$(xdotool search --onlyvisible --name "$1" | head -1)
  [ -n "$id" ] && window_settled "$id" "$work"
}

# shoot NAME TITLE THEME [STORY]: starts the program, waits for the window
# titled TITLE to settle, saves NAME.png and leaves the program running;
# the stories in $recent (comma-separated) are its recent ones.
recent=
shoot() {
  name=$1 title=$2 theme=$3
  shift 3
  [ -z "$app_pid" ] || { kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; }
  rm -rf "$work/config" "$work/state" "$work/last.xwd"
  mkdir -p "$work/config/BeQuib"
  [ -z "$theme" ] || printf '[view]\ntheme=%s\n' "$theme" >>"$work/config/BeQuib/BeQuib.conf"
  [ -z "$recent" ] || printf '[recent]\nstories=%s\n' "$recent" >>"$work/config/BeQuib/BeQuib.conf"
  XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state QT_QPA_PLATFORM=xcb "$program" "$@" \
    >"$work/bequib.log" 2>&1 &
  app_pid=$!
  wait_for settled "$title" || { echo "screenshot.sh: no window for $name" >&2; cat "$work/bequib.log" >&2; exit 1; }
  convert "$work/shot.xwd" "$out/$name.png"
  echo "$out/$name.png"
}

shoot game "lighthouse.z3" "" "$stories/lighthouse.z3"
id=$(xdotool search --onlyvisible --name "lighthouse.z3" | head -1)
width=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1/p')
height=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\2/p')
xdotool windowsize "$id" $((width / 2)) "$height"
rm -f "$work/last.xwd"
wait_for settled "lighthouse.z3"
convert "$work/shot.xwd" "$out/game-narrow.png"
echo "$out/game-narrow.png"
shoot status "window_screen.z5" "" "$stories/window_screen.z5"
recent="$stories/lighthouse.z3, $stories/window_screen.z5, $stories/screen_font3.z5"
shoot start "BeQuib" ""
recent=""
shoot dark "lighthouse.z3" dark "$stories/lighthouse.z3"
shoot font3 "screen_font3.z5" "" "$stories/screen_font3.z5"

# ZSnake: Return starts a game from the menu; the shot is taken once the
# picture has changed twice (the field drawn, the snake moved on it).
zsnake=$here/../shared/stories/zsnake/zsnake.z5
if [ -f "$zsnake" ]; then
  shoot zsnake-menu "zsnake.z5" "" "$zsnake"
  id=$(xdotool search --onlyvisible --name "zsnake.z5" | head -1)
  xdotool windowfocus --sync "$id"
  xdotool key Return
  moved() {
    xwd -id "$id" -silent -out "$work/shot.xwd" || return 1
    cmp -s "$work/shot.xwd" "$work/last.xwd" && return 1
    cp "$work/shot.xwd" "$work/last.xwd"
    changes=$((changes + 1))
    [ $changes -ge 2 ]
  }
  changes=0
  wait_for moved || { echo "screenshot.sh: ZSnake did not start" >&2; exit 1; }
  convert "$work/shot.xwd" "$out/zsnake.png"
  echo "$out/zsnake.png"
fi
