#!/bin/sh
# The default file names go beside the story when the player can write
# there; else to the current directory; else to $XDG_DATA_HOME/bequib/
# (~/.local/share/bequib/ when it is not set), made when needed. A
# directory is made unwritable by its mode, or for root, who writes
# anywhere, by a read-only bind mount in a private mount namespace.
set -u
if [ "${1:-}" != inner ] && [ "$(id -u)" = 0 ]; then
    if unshare -m true 2> /dev/null; then
        exec unshare -m sh "$0" inner
    fi
    echo "default_names_unwritable: no private mount namespace for root here; skipped"
    exit 77
fi
. "$SOURCE/tests/e2e/lib/checks.sh"
unwritable() {
    if [ "$(id -u)" = 0 ]; then
        mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" || fail "cannot make $1 read-only"
    else
        chmod a-w "$1"
    fi
}
# save NAME DIRECTORY: from DIRECTORY, saves the story at $WORK/games to
# the default name, starts a transcript under its default name, quits.
save() {
    (cd "$2" && printf 'inc\nsave\n\nscript\n\nquit\n' | timeout 30 "$QUIB" "$WORK/games/story.z5" > "$WORK/$1.out" 2>&1)
    [ $? -eq 0 ] || fail "$1: exit status: $(cat "$1.out")"
}
offers() {   # offers NAME DEFAULT: the save prompt offered DEFAULT
    grep -qxF "(Default is \"$2\"): " "$1.out" || fail "$1: default not $2: $(cat "$1.out")"
}

mkdir -p games writable unwritable
cp "$STORIES/save_game.z5" games/story.z5

# Beside the story while its directory can be written.
save beside writable
offers beside "$WORK/games/story.sav"
[ -s games/story.sav ] && [ -e games/story.scr ] || fail "beside: no save and transcript beside the story"
rm -f games/story.sav games/story.scr

unwritable games
unwritable unwritable
# The story's directory cannot be written: the current directory.
save current writable
offers current "story.sav"
[ -s writable/story.sav ] && [ -e writable/story.scr ] || fail "current: no save and transcript there: $(ls writable)"

# Neither: the data directory, made with the directories it needs.
XDG_DATA_HOME=$WORK/data/deeper save data unwritable
offers data "$WORK/data/deeper/bequib/story.sav"
[ -s data/deeper/bequib/story.sav ] && [ -e data/deeper/bequib/story.scr ] ||
    fail "data: no save and transcript there: $(ls -R data 2>&1)"
# Without XDG_DATA_HOME (or with a relative one, which does not count):
# under the home directory.
for xdg in unset relative; do
    rm -rf home
    if [ $xdg = unset ]; then
        (unset XDG_DATA_HOME; HOME=$WORK/home save home_$xdg unwritable)
    else
        XDG_DATA_HOME=data HOME=$WORK/home save home_$xdg unwritable
    fi
    offers home_$xdg "$WORK/home/.local/share/bequib/story.sav"
    [ -s home/.local/share/bequib/story.sav ] || fail "home ($xdg): no save there"
done
[ "$(ls games)" = story.z5 ] || fail "written in the story's directory: $(ls games)"
[ -z "$(ls unwritable)" ] || fail "written in the current directory: $(ls unwritable)"
[ "$(id -u)" = 0 ] || chmod u+w games unwritable

finish
