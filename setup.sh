#!/bin/sh
# BeQuib set-up: installs what is missing (Debian packages), builds, and
#   ./setup.sh play [story]   plays the bundled story (or the one given) in the console
#   ./setup.sh test           builds and runs every test, then again with sanitizers
set -eu
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"

packages="cmake ninja-build g++ libgtest-dev inform6-compiler inform6-library qt6-base-dev libncurses-dev tmux
  desktop-file-utils appstream libxml2-utils man-db shared-mime-info libglib2.0-bin bash-completion
  fonts-sil-charis fonts-courier-prime xvfb xdotool x11-apps"
missing=""
for p in $packages; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
fi

jobs=$(nproc 2>/dev/null || echo 2)
build() {   # build DIR [cmake options...]
  dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

case "${1:-play}" in
  play)
    build build -DCMAKE_BUILD_TYPE=Release
    story=${2:-build/stories/lighthouse.z5}
    exec build/quib "$story"
    ;;
  test)
    build build -DCMAKE_BUILD_TYPE=Release
    (cd build && ctest --output-on-failure -j "$jobs")
    build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUIB_SANITIZE=ON
    (cd build-sanitize && ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j "$jobs")
    # The main loop's switch dispatch, which compilers without computed
    # goto get, lest it drift unseen.
    build build-switch -DCMAKE_BUILD_TYPE=Release -DQUIB_COMPUTED_GOTO=OFF
    (cd build-switch && ctest --output-on-failure -j "$jobs")
    echo "All tests passed, with and without sanitizers."
    ;;
  *)
    echo "usage: $0 play [story] | test" >&2
    exit 2
    ;;
esac
