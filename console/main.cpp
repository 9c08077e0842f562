// The console interpreter: the core on standard input and output.
#include "extern.h"

int main(int argc, char *argv[])
{
    old_main(argc, argv);
}
