#!/bin/sh
# Makes screenshots of the window program: BeQuib on an X server of its
# own (Xvfb) playing the fixture window_screen.z5 (an upper window with a
# status bar, styles, colours and accented text), then the fixture
# screen_font3.z5 (font 3's character graphics in the upper window),
# each captured with xwd and saved as BUILD/screenshots/window.png and
# font3.png. Not a test: pictures to look at.
#
#   frontend/tests/screenshot.sh [BUILD]    (BUILD defaults to build)
#
# Needs Xvfb (Debian's xvfb), xwd (x11-apps) and ImageMagick's convert.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
stories=$build/stories
program=$build/BeQuib
out=$build/screenshots
for need in Xvfb xwd convert; do
  command -v $need >/dev/null 2>&1 || { echo "screenshot.sh: $need is missing" >&2; exit 2; }
done
[ -x "$program" ] && [ -f "$stories/window_screen.z5" ] && [ -f "$stories/screen_font3.z5" ] || { echo "screenshot.sh: build BeQuib and the stories first" >&2; exit 2; }
mkdir -p "$out"
work=$(mktemp -d)

# A display number nobody uses.
display=90
while [ -e /tmp/.X$display-lock ] || [ -e /tmp/.X11-unix/X$display ]; do
  display=$((display + 1))
done

xvfb_pid=""
app_pid=""
finish() {
  [ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

Xvfb :$display -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=:$display

# Polls (every tenth of a second, 30 seconds at most) until COMMAND succeeds.
wait_for() {
  tries=300
  until "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    [ $tries -gt 0 ] || return 1
    sleep 0.1
  done
}

wait_for xwd -root -silent -out "$work/root.xwd" || { echo "screenshot.sh: Xvfb did not start" >&2; exit 1; }

# shoot STORY NAME: the window playing STORY once the story has drawn
# (the red of its text is there) and the picture has stopped changing,
# saved as NAME.png. Settings of its own each time, so that the window
# has its first-run size and font.
shoot() {
  rm -rf "$work/config" "$work/last.xwd"
  XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb "$program" "$1" >"$work/bequib.log" 2>&1 &
  app_pid=$!
  wait_for shows_story || { echo "screenshot.sh: the window did not show $1" >&2; cat "$work/bequib.log" >&2; [ -f "$work/shot.xwd" ] && convert "$work/shot.xwd" "$out/failed.png"; exit 1; }
  convert "$work/shot.xwd" "$out/$2.png"
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  echo "$out/$2.png"
}

shows_story() {
  xwd -name BeQuib -silent -out "$work/shot.xwd" || return 1
  convert "$work/shot.xwd" -format %c histogram:info:- | grep -qi '#E80000' || return 1
  cmp -s "$work/shot.xwd" "$work/last.xwd" && return 0
  cp "$work/shot.xwd" "$work/last.xwd"
  return 1
}

shoot "$stories/window_screen.z5" window
shoot "$stories/screen_font3.z5" font3
