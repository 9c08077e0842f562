// The console interpreter: the core on standard input and output.
#include "extern.h"

int main(int argc, char *argv[])
{
    open_standard_streams();
    old_main(argc, argv);
}
