// Branches, checked variable access and the stack's limits. The hot
// operand routines are inline in the header.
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
