// Arithmetic, bitwise logic, comparisons, shifts and random numbers. Each
// handler returns the value the instruction stores, or the condition that
// decides its branch.
#include <cstdlib>

#include "extern.h"

unsigned int add(unsigned int a, unsigned int b)
{
    return (a + b) & 0xffff;
}

unsigned int subtract(unsigned int a, unsigned int b)
{
    return (a - b) & 0xffff;
}

unsigned int multiply(unsigned int a, unsigned int b)
{
    return (a * b) & 0xffff;
}

// Signed 16-bit division and remainder, rounding toward zero; 0x8000 / -1
// wraps to 0x8000.
unsigned int divide(unsigned int a, unsigned int b)
{
    if (UNLIKELY((zword_t)b == 0))
        fatal("Division by zero");
    return (unsigned int)((int)(short)a / (int)(short)b) & 0xffff;
}

unsigned int remainder(unsigned int a, unsigned int b)
{
    if (UNLIKELY((zword_t)b == 0))
        fatal("Division by zero");
    return (unsigned int)((int)(short)a % (int)(short)b) & 0xffff;
}

unsigned int And(unsigned int a, unsigned int b)
{
    return a & b;
}

unsigned int Or(unsigned int a, unsigned int b)
{
    return a | b;
}

unsigned int Not(unsigned int a)
{
    return ~a & 0xffff;
}

int compare_zero(unsigned int a)
{
    return a == 0;
}

int compare_je(int count, zword_t *operand)
{
    int equal = 0;
    for (int i = 1; i < count; i++)
        if (operand[0] == operand[i])
            equal = 1;
    return equal;
}

int compare_jl(unsigned int a, unsigned int b)
{
    return (short)a < (short)b;
}

int compare_jg(unsigned int a, unsigned int b)
{
    return (short)a > (short)b;
}

int test(unsigned int bitmap, unsigned int flags)
{
    return (flags & ~bitmap) == 0;
}

// Shift counts are signed; magnitudes of 16 and more shift every bit out.
unsigned int shift(unsigned int value, unsigned int places)
{
    int n = (short)places;
    if (n >= 16 || n <= -16)
        return 0;
    if (n >= 0)
        return (value << n) & 0xffff;
    return (value & 0xffff) >> -n;
}

unsigned int arith_shift(unsigned int value, unsigned int places)
{
    int n = (short)places;
    int v = (short)value;
    if (n >= 16)
        return 0;
    if (n >= 0)
        return (value << n) & 0xffff;
    return (unsigned int)(v >> (n <= -16 ? 15 : -n)) & 0xffff;
}

unsigned int vop_random(unsigned int range)
{
    int r = (short)range;
    if (r == 0)
        return 0;
    if (r < 0) {
        srand(range & 0xffff);
        return 0;
    }
    unsigned int value = (unsigned int)rand() & 0xffff;
    return value % (unsigned int)r + 1;
}
