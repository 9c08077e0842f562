# Sourced by the scripts that play the bundled story.
. "$SOURCE/tests/e2e/lib/checks.sh"
has() {   # has FILE TEXT: TEXT occurs in FILE
    grep -qF -- "$2" "$1" || fail "$1 lacks: $2"
}
