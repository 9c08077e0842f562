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

// A variable named by an operand value rather than by an instruction byte.
unsigned int check_variable(unsigned int n)
{
    if (UNLIKELY(n > 255))
        fatal("Bad variable number");
    return n;
}

void store_variable_checked(unsigned int n, unsigned int value)
{
    store_variable(check_variable(n), value);
}
