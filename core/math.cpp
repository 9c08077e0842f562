// Arithmetic, bitwise logic, comparisons, shifts and random numbers.
#include <cstdlib>

#include "extern.h"

void add(unsigned int a, unsigned int b)
{
    store_operand((a + b) & 0xffff);
}

void subtract(unsigned int a, unsigned int b)
{
    store_operand((a - b) & 0xffff);
}

void multiply(unsigned int a, unsigned int b)
{
    store_operand((a * b) & 0xffff);
}

// Signed 16-bit division and remainder, rounding toward zero; 0x8000 / -1
// wraps to 0x8000.
void divide(unsigned int a, unsigned int b)
{
    if (UNLIKELY((zword_t)b == 0))
        fatal("Division by zero");
    store_operand((unsigned int)((int)(short)a / (int)(short)b) & 0xffff);
}

void remainder(unsigned int a, unsigned int b)
{
    if (UNLIKELY((zword_t)b == 0))
        fatal("Division by zero");
    store_operand((unsigned int)((int)(short)a % (int)(short)b) & 0xffff);
}

void And(unsigned int a, unsigned int b)
{
    store_operand(a & b);
}

void Or(unsigned int a, unsigned int b)
{
    store_operand(a | b);
}

void Not(unsigned int a)
{
    store_operand(~a & 0xffff);
}

void compare_zero(unsigned int a)
{
    conditional_jump(a == 0);
}

void compare_je(int count, zword_t *operand)
{
    int equal = 0;
    for (int i = 1; i < count; i++)
        if (operand[0] == operand[i])
            equal = 1;
    conditional_jump(equal);
}

void compare_jl(unsigned int a, unsigned int b)
{
    conditional_jump((short)a < (short)b);
}

void compare_jg(unsigned int a, unsigned int b)
{
    conditional_jump((short)a > (short)b);
}

void test(unsigned int bitmap, unsigned int flags)
{
    conditional_jump((flags & ~bitmap) == 0);
}

// Shift counts are signed; magnitudes of 16 and more shift every bit out.
void shift(unsigned int value, unsigned int places)
{
    int n = (short)places;
    if (n >= 16 || n <= -16)
        store_operand(0);
    else if (n >= 0)
        store_operand((value << n) & 0xffff);
    else
        store_operand((value & 0xffff) >> -n);
}

void arith_shift(unsigned int value, unsigned int places)
{
    int n = (short)places;
    int v = (short)value;
    if (n >= 16)
        store_operand(0);
    else if (n >= 0)
        store_operand(((unsigned int)value << n) & 0xffff);
    else
        store_operand((unsigned int)(v >> (n <= -16 ? 15 : -n)) & 0xffff);
}

void vop_random(unsigned int range)
{
    int r = (short)range;
    if (r == 0) {
        store_operand(0);
    } else if (r < 0) {
        srand(range & 0xffff);
        store_operand(0);
    } else {
        unsigned int value = (unsigned int)rand() & 0xffff;
        store_operand(value % (unsigned int)r + 1);
    }
}
