// The console interpreter: the core on standard input and output, full
// screen on a terminal, plain text otherwise.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "console.h"

int main(int argc, char *argv[])
{
    open_standard_streams();
    // The locale's character set decides whether the console writes UTF-8.
    setlocale(LC_CTYPE, "");
    // Full screen needs a terminal both ways that says what it is; -p,
    // which the core reads, can still keep it plain.
    const char *term = getenv("TERM");
    full_screen_possible = isatty(0) && isatty(1) && term != nullptr && term[0] != 0 &&
                           strcmp(term, "dumb") != 0;
    old_main(argc, argv);
}
