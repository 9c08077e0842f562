#!/bin/sh
# Plain mode shows an upper window of two rows or more: at each input the
# rows that changed since the last one, as lines without their trailing
# spaces, come before the prompt (fixture screen_menu: a menu drawn with
# set_cursor and styles, moved with n and p, taken with s; then a one-row
# status line, which stays unprinted). -p, plain mode forced, changes
# nothing here.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
check() {   # check NAME INPUT OPTIONS..., the expected output on standard input
    name=$1 input=$2
    shift 2
    cat > "$name.expected"
    printf "$input" | timeout 30 "$QUIB" "$@" "$STORIES/screen_menu.z5" > "$name.out" 2> "$name.err"
    rc=$?
    [ $rc -eq 0 ] || fail "$name: exit status $rc: $(cat "$name.err")"
    cmp -s "$name.expected" "$name.out" || fail "$name: output differs: $(diff "$name.expected" "$name.out")"
}
for options in "" "-p"; do
    check "menu$options" 'n\ns\nx\n' $options <<'END'
Welcome.
  Menu
  > Begin
    Options
    Quit
Choose: 
    Begin
  > Options
Choose: You chose Options.
Press a key: 
END
done
# A key that changes nothing (p at the top) prints no rows again.
check same 'p\nn\n' <<'END'
Welcome.
  Menu
  > Begin
    Options
    Quit
Choose: Choose: 
    Begin
  > Options
Choose: 
END
finish
