#!/bin/sh
# Accented text in the console, in a UTF-8 locale and in the C locale: the
# story's characters come out in UTF-8, or as the ASCII substitutes with
# nothing beyond ASCII written; piped UTF-8 input reaches the dictionary
# either way and is echoed as the screen shows it; check_unicode says what
# the console can show and read; the transcript is written as the screen.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
check() {   # check NAME LOCALE STORY INPUT EXPECTED-LINE...
    name=$1 locale=$2 story=$3 input=$4
    shift 4
    printf "$input" | LC_ALL=$locale timeout 30 "$QUIB" "$STORIES/$story" > "$name.out" 2> "$name.err"
    rc=$?
    [ $rc -eq 0 ] || fail "$name: exit status $rc: $(cat "$name.err")"
    for want in "$@"; do
        grep -qxF -- "$want" "$name.out" || fail "$name: no line \"$want\" in: $(cat "$name.out")"
    done
}
ascii_only() {   # ascii_only FILE: no byte beyond ASCII in it
    [ "$(LC_ALL=C tr -d '\000-\177' < "$1" | wc -c)" -eq 0 ] || fail "$1 holds bytes beyond ASCII: $(cat "$1")"
}

check out-utf8 C.UTF-8 unicode_output.z5 '\n' \
    "<s>[café naïve Straße «»]" "<u>[é☺A?œ]" "<c>[3,3,1,0,0,1,]" "<3>[170 63 155 99 97 102 170]"
check out-ascii C unicode_output.z5 '\n' \
    "<s>[cafe naive Strasse <<>>]" "<u>[e?A?oe]" "<c>[3,3,0,0,0,0,]" "<3>[170 63 155 99 97 102 170]"
ascii_only out-ascii.out

# The locale comes from the environment's LANG as well.
printf '\n' | env -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 "$QUIB" "$STORIES/unicode_output.z5" > lang.out 2>&1
grep -qxF "<s>[café naïve Straße «»]" lang.out || fail "LANG=C.UTF-8: $(cat lang.out)"

# Typed words with accents find their dictionary words; the line is echoed.
check in-utf8 C.UTF-8 unicode_input.z5 'examine CAFÉ\nkey\né\n' \
    "examine CAFÉ" "<b>[101 120 97 109 105 110 101 32 99 97 102 170]" "<w>[examine café]" "<k>[170]"
check in-ascii C unicode_input.z5 'examine CAFÉ\nkey\né\n' \
    "examine CAFE" "<b>[101 120 97 109 105 110 101 32 99 97 102 170]" "<w>[examine cafe]" "<k>[170]"
ascii_only in-ascii.out
# A character with no ZSCII code, and a byte that is no UTF-8, arrive as '?'.
check in-other C.UTF-8 unicode_input.z3 '\342\230\272x \377y\n' "<b>[63 120 32 63 121]"

# The transcript holds what the screen shows.
for locale in C.UTF-8 C; do
    printf 't\ncafe-%s.scr\n' $locale | LC_ALL=$locale "$QUIB" "$STORIES/unicode_output.z5" > script.out 2>&1 ||
        fail "transcript in $locale: $(cat script.out)"
done
printf 'café ß\n☺é\n' | cmp -s - cafe-C.UTF-8.scr || fail "UTF-8 transcript: $(cat cafe-C.UTF-8.scr)"
printf 'cafe ss\n?e\n' | cmp -s - cafe-C.scr || fail "ASCII transcript: $(cat cafe-C.scr)"
finish
