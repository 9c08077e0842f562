#!/bin/sh
# cmake --install into a DESTDIR under the build tree, and with another
# --prefix: every file where it belongs and nothing else; the installed quib
# plays the installed story; the desktop entry, the metainfo, the manual
# pages and the MIME types pass the tools that desktops and man use.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
has() { grep -q -F -e "$2" "$1" || fail "'$2' not in $1: $(head -c 2000 "$1")"; }
for tool in desktop-file-validate appstreamcli xmllint man update-mime-database gio; do
    command -v $tool >/dev/null || fail "$tool is missing (./setup.sh installs it)"
done
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$BUILD/CMakeCache.txt")
window=0
[ -x "$BUILD/BeQuib" ] && window=1

# What an installation holds, below its prefix.
{
    echo bin/quib
    echo bin/quibexe
    echo share/bash-completion/completions/quib
    echo share/bash-completion/completions/quibexe
    echo share/games/bequib/lighthouse.z5
    echo share/man/man6/quib.6
    echo share/man/man6/quibexe.6
    if [ $window -eq 1 ]; then
        echo bin/BeQuib
        echo share/applications/bequib.desktop
        echo share/icons/hicolor/scalable/apps/bequib.svg
        echo share/man/man6/BeQuib.6
        echo share/metainfo/org.bequib.bequib.metainfo.xml
        echo share/mime/packages/bequib.xml
    fi
} | sort >expected

# installed ROOT: the files below ROOT, as paths relative to it.
installed() { (cd "$1" && find . ! -type d | sed 's|^\./||' | sort); }

dest=$WORK/dest
DESTDIR=$dest cmake --install "$BUILD" >install.log 2>&1 || fail "install to DESTDIR: $(cat install.log)"
grep '^-- [A-Z][a-z]*: ' install.log | grep -v -F -e "-- Install configuration" |
    grep -v -F -e ": $dest$prefix/" && fail "written outside DESTDIR: $(cat install.log)"
installed "$dest" >got
sed "s|^|${prefix#/}/|" expected >expected_in_dest
cmp -s got expected_in_dest || fail "installed files differ: $(diff expected_in_dest got)"

cmake --install "$BUILD" --prefix "$WORK/elsewhere" >elsewhere.log 2>&1 || fail "install with --prefix: $(cat elsewhere.log)"
installed "$WORK/elsewhere" >got_elsewhere
cmp -s got_elsewhere expected || fail "--prefix: installed files differ: $(diff expected got_elsewhere)"

root=$dest$prefix
for f in $(cat expected); do
    case $f in
        bin/*) want=755 ;;
        *) want=644 ;;
    esac
    mode=$(stat -c %a "$root/$f")
    [ "$mode" = $want ] || fail "$f has mode $mode, expected $want"
done

# The installed interpreter plays the installed story, by its path and
# through INFOCOM_PATH, in a directory of its own.
games=$root/share/games/bequib
mkdir play && cd play
"$root/bin/quib" "$games/lighthouse.z5" <"$SOURCE/games/walkthrough.txt" >walk.out 2>walk.err ||
    fail "walkthrough: exit status $?: $(cat walk.err)"
has walk.out "*** You have won ***"
has walk.out "In that game you scored 50 out of a possible 50, in 23 turns."
[ -s walk.err ] && fail "walkthrough wrote to stderr: $(cat walk.err)"
echo quit | INFOCOM_PATH=/nowhere:$games "$root/bin/quib" lighthouse.z5 >path.out 2>&1 ||
    fail "through INFOCOM_PATH: exit status $?: $(cat path.out)"
has path.out "THE LIGHTHOUSE KEEPER"
cp "$games/lighthouse.z5" . && "$root/bin/quibexe" lighthouse.z5 "$root/bin/quib" >quibexe.out 2>&1 ||
    fail "quibexe with the installed interpreter: $(cat quibexe.out)"
echo quit | ./lighthouse.exe >game.out 2>&1 || fail "the standalone game: $(cat game.out)"
has game.out "THE LIGHTHOUSE KEEPER"
cd "$WORK"

# The Debian package's version and the metainfo's newest release are the
# project's.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
package_version=$(sed -n '1s/^bequib (\([^)]*\)).*/\1/p' "$SOURCE/debian/changelog")
[ "$package_version" = "$version" ] || fail "debian/changelog has $package_version, the project $version"
release=$(grep -o '<release version="[^"]*"' "$SOURCE/data/org.bequib.bequib.metainfo.xml" | head -n 1)
[ "$release" = "<release version=\"$version\"" ] || fail "the metainfo's newest release: $release, the project $version"

# The manual pages render without a warning.
for page in "$root"/share/man/man6/*.6; do
    MANWIDTH=80 man --warnings -l "$page" >page.out 2>page.err || fail "man $page: status $?"
    [ -s page.err ] && fail "man $page: $(cat page.err)"
    [ "$(wc -l <page.out)" -gt 20 ] || fail "man $page: $(cat page.out)"
    grep -q '@[A-Z_]*@' "$page" && fail "$page keeps a placeholder: $(grep '@[A-Z_]*@' "$page")"
done
has "$root/share/man/man6/quib.6" "$prefix/share/games/bequib/lighthouse.z5"

[ $window -eq 1 ] || finish

entry=$root/share/applications/bequib.desktop
desktop-file-validate "$entry" >validate.out 2>&1 || fail "desktop-file-validate: $(cat validate.out)"
[ -s validate.out ] && fail "desktop-file-validate: $(cat validate.out)"
# The menu runs what the Exec line names, from the installed programs.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_line" = "BeQuib %f" ] || fail "Exec=$exec_line"
program=${exec_line%% *}
QT_QPA_PLATFORM=no-such-platform "$root/bin/$program" --version >exec.out 2>&1 || fail "$program --version: $(cat exec.out)"
has exec.out "BeQuib "
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$root/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon $icon.svg"
xmllint --noout "$root/share/icons/hicolor/scalable/apps/$icon.svg" 2>svg.err || fail "icon: $(cat svg.err)"

appstreamcli validate --no-net "$root"/share/metainfo/*.metainfo.xml >appstream.out 2>&1 ||
    fail "appstreamcli validate: $(cat appstream.out)"
appstreamcli validate-tree --no-net "$root" >tree.out 2>&1 || fail "appstreamcli validate-tree: $(cat tree.out)"

# The MIME types parse, and a desktop's database built from them types a
# story by its name and a Blorb by its name or its contents, while a story
# without its extension stays untyped.
mime=$root/share/mime/packages/bequib.xml
xmllint --noout "$mime" 2>xml.err || fail "xmllint: $(cat xml.err)"
mkdir -p data/mime/packages
cp /usr/share/mime/packages/freedesktop.org.xml "$mime" data/mime/packages/
XDG_DATA_DIRS=$WORK/data update-mime-database "$WORK/data/mime" >mime.out 2>&1 || fail "update-mime-database: $(cat mime.out)"
[ -s mime.out ] && fail "update-mime-database: $(cat mime.out)"
for entry_type in $(sed -n 's/^MimeType=//p' "$entry" | tr ';' ' '); do
    grep -q "<mime-type type=\"$entry_type\"" "$mime" || fail "the entry's $entry_type is not defined"
done
cp "$STORIES/minimal.z3" story.z3
cp "$STORIES/minimal.z5" story.z5
cp "$STORIES/minimal.z8" story.z8
cp "$STORIES/minimal.z5" story_without_extension
cp "$STORIES/blorb_first_z5.zblorb" game.zblorb
cp "$STORIES/blorb_first_z5.zblorb" game.zlb
cp "$STORIES/blorb_first_z5.zblorb" blorb_without_extension
for case in story.z3:application/x-zmachine story.z5:application/x-zmachine \
    story.z8:application/x-zmachine game.zblorb:application/x-zmachine-blorb \
    game.zlb:application/x-zmachine-blorb blorb_without_extension:application/x-zmachine-blorb \
    story_without_extension:application/octet-stream; do
    file=${case%%:*} type=${case#*:}
    got=$(XDG_DATA_HOME=$WORK/data XDG_DATA_DIRS=$WORK/data \
        gio info -a standard::content-type "$WORK/$file" 2>&1 | sed -n 's/^ *standard::content-type: //p')
    [ "$got" = "$type" ] || fail "$file is typed '$got', expected $type"
done
finish
