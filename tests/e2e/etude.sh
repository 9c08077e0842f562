#!/bin/sh
# TerpEtude, driven through its menu: the division test prints "(ok)" for
# each of its twelve checks, the undo test finds multiple undo, single-key
# input reports the key's code, full-line input the lowered line, and "."
# exits.
set -u
. "$SOURCE/tests/e2e/lib/checks.sh"
needs_shared
# 6 division; 13 undo (two keys); 8 single keys ("." ends); 9 a line ("." ends)
play etude 60 "$SHARED/stories/etude/etude.z5" '6\n13\nx\nx\n8\nA\n.\n9\nHello There\n.\n\n.\n'
[ "$(grep -c '(ok)$' etude.out)" -eq 12 ] || fail "division: $(grep ' = ' etude.out)"
! grep -q "ERROR" etude.out || fail "$(grep ERROR etude.out)"
tr '\n' ' ' < etude.out | grep -q 'it does. In fact, it supports multiple "undo". This aspect of your interpreter appears to behave' || fail "undo: $(grep -i undo etude.out | tail -5)"
grep -q "^code=65: ASCII character 'A'$" etude.out || fail "single-key input: $(grep 'code=' etude.out | head -3)"
[ "$(sed -n "/^AccentedInput> Hello There$/,/^AccentedInput> \.$/p" etude.out | grep -c '^code=')" -eq 11 ] &&
    grep -q "^code=104: ASCII character 'h'$" etude.out ||
    fail "full-line input: $(sed -n '/Hello There/,/AccentedInput> \./p' etude.out)"
grep -q "^Goodbye\.$" etude.out || fail "did not reach its exit"
finish
