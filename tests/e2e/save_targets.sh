#!/bin/sh
# What a save does to what is at its name: an existing file is replaced by
# a new one with the old one's permission bits; a symbolic link is followed
# (also a chain, a relative one, one to nothing yet) and stays a link; a
# device or a FIFO is written in place and stays what it was: /dev/full
# fails, /dev/null succeeds, a FIFO's reader gets the save. The device
# nodes are made in a private mount namespace, where that can be done.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
story=$STORIES/save_game.z5
# save NAME FILE: a run that counts to 1 and saves to FILE, answering y
# to the overwrite question when there is one.
save() {
    play "$1" 30 "$story" "inc\nsave\n$2\ny\nshow\nquit\n"
}
saved() { grep -qx "save=1 a=11 b=22 pulled=33 counter 1" "$1.out" || fail "$1: no save: $(cat "$1.out")"; }
mode() { stat -c %a "$1"; }

if [ "${1:-}" = devices ]; then
    mkdir -p dev && mount -t tmpfs quib-test dev && mknod dev/full c 1 7 && mknod dev/null c 1 3 || exit 77
    save full dev/full
    grep -qx "Write to SAVE file failed" full.out || fail "/dev/full: no failure shown: $(cat full.out)"
    grep -qx "save=0 a=11 b=22 pulled=33 counter 1" full.out || fail "/dev/full: the story saw no failure"
    grep -qx "counter 1" full.out || fail "/dev/full: play did not go on"
    save null dev/null
    saved null
    [ "$(stat -c %F:%t:%T dev/full)" = "character special file:1:7" ] || fail "dev/full is now: $(stat -c %F dev/full)"
    [ "$(stat -c %F:%t:%T dev/null)" = "character special file:1:3" ] || fail "dev/null is now: $(stat -c %F dev/null)"
    [ "$(ls dev)" = "full
null" ] || fail "left in dev: $(ls dev)"
    finish
fi

rm -rf saves && mkdir -p saves/sub saves/real
save expected saves/expected.sav
saved expected
size=$(wc -c < saves/expected.sav)

# Permission bits: an existing file's are kept; a new file has 0666 less
# the umask.
printf 'old\n' > saves/private.sav && chmod 600 saves/private.sav
save private saves/private.sav
saved private
cmp -s saves/private.sav saves/expected.sav || fail "private: not replaced"
[ "$(mode saves/private.sav)" = 600 ] || fail "private: mode $(mode saves/private.sav)"
(umask 027 && save umask saves/new.sav)
[ "$(mode saves/new.sav)" = 640 ] || fail "umask 027: mode $(mode saves/new.sav)"

# Links: the final target gets the save and keeps its bits; every link stays.
printf 'old\n' > saves/real/target.sav && chmod 640 saves/real/target.sav
ln -s real/target.sav saves/relative.sav
ln -s ../real/target.sav saves/sub/inner.sav
ln -s "$WORK/saves/sub/inner.sav" saves/chain.sav
ln -s real/later.sav saves/dangling.sav
for link in saves/relative.sav saves/sub/inner.sav saves/chain.sav saves/dangling.sav; do
    rm -f saves/real/later.sav
    printf 'old\n' > saves/real/target.sav
    save link "$link"
    saved link
    [ -L "$link" ] || fail "$link is no longer a link"
    cmp -s "$link" saves/expected.sav || fail "$link: the target holds no save"
done
[ "$(mode saves/real/target.sav)" = 640 ] || fail "link target: mode $(mode saves/real/target.sav)"
[ -z "$(ls saves/*.sav.* saves/sub/*.sav.* saves/real/*.sav.* 2> /dev/null)" ] ||
    fail "left behind: $(ls saves/*.sav.* saves/sub/*.sav.* saves/real/*.sav.*)"

# A FIFO is written in place: held open for reading here, it gets the
# save; one that nobody reads is refused at once.
rm -f saves/pipe.sav && mkfifo saves/pipe.sav
exec 3<> saves/pipe.sav
save fifo saves/pipe.sav
saved fifo
timeout 10 head -c "$size" <&3 > fifo.got
exec 3>&-
[ -p saves/pipe.sav ] || fail "the FIFO was replaced"
cmp -s fifo.got saves/expected.sav || fail "the FIFO's reader did not get the save"
save fifo_unread saves/pipe.sav
grep -qx "Cannot open SAVE file" fifo_unread.out || fail "unread FIFO: $(cat fifo_unread.out)"
[ -p saves/pipe.sav ] || fail "the unread FIFO was replaced"

# Devices, in a namespace of their own: this script runs again inside it
# (with the argument "devices"), where the device nodes are.
if [ "$(id -u)" = 0 ] && unshare -m true 2> /dev/null; then
    WORK=$WORK/devices unshare -m sh "$0" devices
    rc=$?
    [ $rc -eq 77 ] && echo "save_targets: no private mount namespace here; the FIFO stands in for a device"
    [ $rc -eq 0 ] || [ $rc -eq 77 ] || fail "the device checks failed"
else
    echo "save_targets: no private mount namespace here (root only); the FIFO stands in for a device"
fi
finish
