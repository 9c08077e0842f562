// The stack's and the variables' fatal errors. Fetching operands, storing
// results and taking branches are inline in the header (its operand.cpp
// section) and in the main loop.
#include "extern.h"

void stack_overflow()
{
    fatal("Stack overflow");
}

void stack_underflow()
{
    fatal("Stack underflow");
}

void bad_variable()
{
    fatal("Bad variable number");
}
