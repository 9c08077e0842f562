#!/bin/sh
# The manual pages and the shell completion say what the programs say of
# themselves: each page's synopsis is the forms of the program's --help,
# its options are the options that --help lists and every option it lists
# is one the program takes, the completion offers those options, and quib's
# page names the story versions that its usage text names.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
pages=$BUILD/man
completions=$SOURCE/data/completion
story=$STORIES/minimal.z5
for tool in man bash; do
    command -v $tool >/dev/null || fail "$tool is missing (./setup.sh installs it)"
done
[ -f /usr/share/bash-completion/bash_completion ] || fail "bash-completion is missing (./setup.sh installs it)"

# rendered PAGE: the page as man shows it, on one line per paragraph line.
rendered() { MANWIDTH=200 man -l "$1" 2>/dev/null; }
# synopsis PAGE: the lines of its SYNOPSIS, one form each, spaces made single.
synopsis() {
    rendered "$1" | awk '/^[A-Z]/ { on = ($0 == "SYNOPSIS"); next } on && NF' |
        sed 's/^ *//; s/  */ /g' | sort
}
# page_options PAGE: the tags of the items in its OPTIONS section.
page_options() {
    awk '/^\.SH/ { on = ($2 == "OPTIONS"); next } on && tag { print; tag = 0 } on && /^\.TP/ { tag = 1 }' "$1" |
        sed 's/^\.B[IR]* //; s/"//g; s/\\-/-/g; s/  */ /g' | sort
}
# completed COMPLETION PROGRAM WORDS...: what bash completes for the last word.
completed() {
    bash -c '. /usr/share/bash-completion/bash_completion; . "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        func=$(complete -p "$1" | sed "s/.*-F \([^ ]*\) .*/\1/")
        "$func" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}"' completion "$@" | sort
}
# same WHAT EXPECTED GOT: the two files hold the same lines.
same() { cmp -s "$2" "$3" || fail "$1: $(diff "$2" "$3" | sed -n 's/^[<>]/&/p' | tr '\n' ' ')"; }

# quib
"$QUIB" --help >help.quib
sed -n 's/^	\(-[-a-z]*\)\( n\)\{0,1\} .*/\1\2/p' help.quib | sort >help_options.quib
page_options "$pages/quib.6" >page_options.quib
comm -23 help_options.quib page_options.quib >missing.quib
[ -s missing.quib ] && fail "quib.6 lacks options of --help: $(cat missing.quib)"
while read -r option value; do
    "$QUIB" $option ${value:+2} "$story" </dev/null >out 2>err ||
        fail "quib.6's $option: status $?: $(cat err)"
    grep -q "^usage:" err && fail "quib.6's $option gives the usage text"
done <page_options.quib
{
    sed -n "s|^usage: $QUIB |quib |p" help.quib
    grep '^--' help_options.quib | sed 's/^/quib /'
} | sort >forms.quib
synopsis "$pages/quib.6" >synopsis.quib
same "quib.6's synopsis against --help" forms.quib synopsis.quib
versions=$(sed -n 's/^ *Plays type \(.*\) Infocom games\.$/\1/p' help.quib)
[ -n "$versions" ] || fail "no story versions in quib's usage text"
rendered "$pages/quib.6" | tr -s ' \n' '  ' | grep -q -F "versions $versions," ||
    fail "quib.6 does not name versions $versions"
sed 's/ n$//' page_options.quib >want_completed.quib
completed "$completions/quib" quib - >completed.quib
same "quib's completion of options against quib.6" want_completed.quib completed.quib

# quibexe
"$BUILD/quibexe" --help >help.quibexe
sed -n 's/^\(Usage:\)\{0,1\} *\(quibexe .*\)/\2/p' help.quibexe | sed 's/   *.*//' | sort >forms.quibexe
synopsis "$pages/quibexe.6" >synopsis.quibexe
same "quibexe.6's synopsis against --help" forms.quibexe synopsis.quibexe
tr ' ' '\n' <forms.quibexe | grep '^-' | sort -u >help_options.quibexe
page_options "$pages/quibexe.6" >page_options.quibexe
same "quibexe.6's options against --help" help_options.quibexe page_options.quibexe
completed "$completions/quibexe" quibexe - >completed.quibexe
same "quibexe's completion of options against quibexe.6" page_options.quibexe completed.quibexe

# BeQuib
if [ -x "$BUILD/BeQuib" ]; then
    QT_QPA_PLATFORM=no-such-platform "$BUILD/BeQuib" --help >help.BeQuib
    sed -n 's/^ *\(--[a-z]*\) .*/\1/p' help.BeQuib | sort >help_options.BeQuib
    page_options "$pages/BeQuib.6" >page_options.BeQuib
    same "BeQuib.6's options against --help" help_options.BeQuib page_options.BeQuib
    {
        sed -n 's/^Usage: //p' help.BeQuib
        sed 's/^/BeQuib /' help_options.BeQuib
    } | sort >forms.BeQuib
    synopsis "$pages/BeQuib.6" >synopsis.BeQuib
    same "BeQuib.6's synopsis against --help" forms.BeQuib synopsis.BeQuib
fi

# The completion offers story files for a story, and games after -x.
mkdir files && cd files && touch lighthouse.z5 game.zblorb notes.txt game.exe && mkdir saves
printf '%s\n' game.zblorb lighthouse.z5 saves >want
completed "$completions/quib" quib -p "" >got
same "quib's completion of a story" want got
completed "$completions/quibexe" quibexe "" >got
same "quibexe's completion of a story" want got
printf '%s\n' game.exe saves >want
completed "$completions/quibexe" quibexe -x "" >got
same "quibexe's completion of a game" want got
completed "$completions/quib" quib -l "" >got
[ -s got ] && fail "quib's completion offers a value for -l: $(cat got)"
finish
