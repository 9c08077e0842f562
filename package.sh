#!/bin/sh
# Builds the Debian packages of BeQuib from a clean checkout of the commit
# checked out (what is not committed is left out), with the tests run at
# build time, and has lintian check them:
#   ./package.sh      writes build/package/bequib_VERSION_ARCH.deb and
#                     bequib-qt_VERSION_ARCH.deb, and lintian's report
# It installs the package tools and the build dependencies that are missing
# (Debian packages, with apt-get, through sudo when you are not root).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
tools="dpkg-dev debhelper lintian"
missing=""
for p in $tools; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
fi

out=$here/build/package
rm -rf "$out"
mkdir -p "$out"
git archive --format=tar --prefix=src/ HEAD | tar -x -C "$out"
# The shared test material, where it lies beside this checkout, lies beside
# that one too, so that the tests that play it run.
if [ -d "$here/../shared/stories" ]; then
  ln -s "$(cd "$here/../shared" && pwd)" "$out/shared"
fi

if ! (cd "$out/src" && dpkg-checkbuilddeps >/dev/null 2>&1); then
  DEBIAN_FRONTEND=noninteractive $sudo apt-get build-dep -y -qq "$out/src"
fi
jobs=$(nproc 2>/dev/null || echo 2)
(cd "$out/src" && dpkg-buildpackage -us -uc -b -j"$jobs")

echo "lintian:"
lintian --display-info "$out"/bequib_*.changes | tee "$out/lintian.txt"
if grep -q '^E: ' "$out/lintian.txt"; then
  echo "lintian found errors." >&2
  exit 1
fi
echo "Packages:"
ls "$out"/*.deb
