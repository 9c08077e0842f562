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

// Reads the branch data after an instruction and branches when flag
// agrees with its sense bit. Offsets 0 and 1 return false and true.
void conditional_jump(int flag)
{
    unsigned int r = read_code_byte();
    int offset = r & 0x3f;
    if (!(r & 0x40)) {
        offset = (offset << 8) | read_code_byte();
        if (offset & 0x2000)
            offset -= 0x4000;
    }
    if (((r & 0x80) != 0) != (flag != 0))
        return;
    if (offset == 0 || offset == 1)
        ret(offset);
    else
        pc += offset - 2;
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
