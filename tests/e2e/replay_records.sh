#!/bin/sh
# Playback takes only what typing gives. A record line longer than the
# story's buffer is one command, cut as the same line typed is cut, the
# rest of it dropped. A key record of a code no key has (the input codes
# of the Z-machine: 8, 13, 27, 32-126, 129-254) ends the playback with a
# message, and the keyboard answers the key request.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
story=$STORIES/save_game.z5

# One line of a million characters, "inc inc inc ...".
awk 'BEGIN { for (i = 0; i < 250000; i++) printf "inc "; printf "\nshow\n" }' > long.rec
play replayed 60 "$story" 'replay\nlong.rec\nquit\n'
{ printf 'quit\n' | cat long.rec - ; } | timeout 60 "$QUIB" "$story" > typed.out 2>&1 ||
    fail "typed: exit status $?"
[ "$(grep -c '^counter' replayed.out)" -eq 2 ] || fail "the long line was more than one command"
grep -qx "counter 1" replayed.out || fail "no single inc: $(head -c 300 replayed.out)"
# From the first command on, the replay shows what typing showed.
sed -n '/^>inc /,$p' replayed.out > replayed.tail
sed -n '/^>inc /,$p' typed.out > typed.tail
[ -s typed.tail ] && cmp -s replayed.tail typed.tail ||
    fail "replayed and typed differ: $(diff typed.tail replayed.tail | head -c 400)"

# Key records: the story's key request gets the key, or the keyboard's z
# after a refused record (the rest of the file is not replayed).
while read -r record got; do
    printf 'key\n%s\ninc\n' "$record" > key.rec
    play key 30 "$story" 'replay\nkey.rec\nz\nshow\nquit\n'
    grep -qx "key $got" key.out || fail "$record: not key $got: $(tail -c 200 key.out)"
    if [ "$got" = 122 ]; then
        grep -qx "Playback of key.rec ended: a key record holds no key" key.out || fail "$record: no message"
        grep -qx "counter 0" key.out || fail "$record: the rest was replayed"
    else
        grep -q "Playback of" key.out && fail "$record: refused"
        grep -qx "counter 1" key.out || fail "$record: the rest was not replayed"
    fi
done <<'EOF'
<0> 122
<777> 122
<177777> 122
<12> 122
<200> 122
<377> 122
<1000000000000000000000> 122
<15> 13
<10> 8
<11> 9
<33> 27
<40> 32
<176> 126
<201> 129
<376> 254
EOF
finish
