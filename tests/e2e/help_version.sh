#!/bin/sh
# --help and --version of the three programs: their texts on standard
# output, status 0, nothing on standard error, before any other argument is
# looked at; beside them the short options keep their ways (-v and the usage
# text on standard error).
set -u
. "$SOURCE/tests/e2e/lib/quibexe.sh"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $BUILD/CMakeCache.txt"

# check NAME RC OUT ERR COMMAND...: COMMAND ends with status RC; OUT and
# ERR are each a line that standard output or error holds, or "" for
# nothing written there at all.
check() {
    name=$1 want=$2 want_out=$3 want_err=$4
    shift 4
    run timeout 30 "$@"
    expect_rc "$want" "$name"
    for stream in out err; do
        if [ "$stream" = out ]; then want_text=$want_out; else want_text=$want_err; fi
        if [ -z "$want_text" ]; then
            [ -s "$stream" ] && fail "$name: std$stream not empty: $(cat "$stream")"
        else
            grep -q -x -F -e "$want_text" "$stream" || fail "$name: '$want_text' not in std$stream: $(cat "$stream")"
        fi
    done
}

story=$STORIES/minimal.z5
help_line=$(printf '\t--help     display this help and exit')
check "quib --help" 0 "usage: $QUIB [options...] story-file" "" "$QUIB" --help
check "quib --help lists itself" 0 "$help_line" "" "$QUIB" --help
check "quib --version" 0 "quib (BeQuib) $version" "" "$QUIB" --version
check "--help after options and the story" 0 "$help_line" "" "$QUIB" -m -s 3 "$story" --help
check "--version wins over -v" 0 "quib (BeQuib) $version" "" "$QUIB" -v --version
check "--help as the value of -l" 1 "" "usage: $QUIB [options...] story-file" "$QUIB" -l --help "$story"
check "--help after --" 1 "" "Fatal error: Game file not found" "$QUIB" -- --help
check "-v on standard error" 0 "" "QUIB - An Infocom Z-code Interpreter Program " "$QUIB" -v "$story"
check "usage without --help lines" 1 "" "	-v   display version information" "$QUIB"
grep -q -F -e "--help" err && fail "the usage text of a wrong command line lists --help"
check "another long option" 1 "" "usage: $QUIB [options...] story-file" "$QUIB" --helper "$story"

check "quibexe --help" 0 "Usage: quibexe story_file" "" "$QX" --help
check "quibexe --help lists itself" 0 "       quibexe --help     display this help and exit" "" "$QX" --help
check "quibexe --version" 0 "quibexe (BeQuib) $version" "" "$QX" --version
check "quibexe --version after a name" 0 "quibexe (BeQuib) $version" "" "$QX" -x --version
check "quibexe usage on standard error" 0 "" "Usage: quibexe story_file" "$QX" -h
grep -q -F -e "--help" err && fail "quibexe's usage text for -h lists --help"

# A standalone game answers for itself.
cp "$story" game.z5
run "$QX" game.z5 "$QUIB"
expect_rc 0 "making game.exe"
check "game --help" 0 "usage: ./game.exe [options...]" "" ./game.exe --help
check "game --version" 0 "Standalone game: ./game.exe" "" ./game.exe --version

# The window program answers without a display: a platform that does not
# exist would end it with an error the moment it made a window.
if [ -x "$BUILD/BeQuib" ]; then
    export QT_QPA_PLATFORM=no-such-platform
    check "BeQuib --help" 0 "Usage: BeQuib [story-file]" "" "$BUILD/BeQuib" --help
    check "BeQuib --version" 0 "BeQuib $version" "" "$BUILD/BeQuib" --version
    check "BeQuib --help beside a story" 0 "      --help     display this help and exit" "" \
        "$BUILD/BeQuib" "$story" --help
    check "BeQuib with two stories" 0 "Usage - BeQuib [file.dat]" "" "$BUILD/BeQuib" a.z5 b.z5
fi
finish
