// The console interpreter: the core on standard input and output.
#include <clocale>

#include "extern.h"

int main(int argc, char *argv[])
{
    open_standard_streams();
    // The locale's character set decides whether the console writes UTF-8.
    setlocale(LC_CTYPE, "");
    old_main(argc, argv);
}
