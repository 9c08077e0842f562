// Instructions that work on a variable named by number. Variable 0 is the
// top of the stack, changed in place.
#include "extern.h"

void increment(unsigned int n)
{
    n = check_variable(n);
    store_variable(n, (load_variable(n) + 1) & 0xffff);
}

void decrement(unsigned int n)
{
    n = check_variable(n);
    store_variable(n, (load_variable(n) - 1) & 0xffff);
}

void increment_check(unsigned int n, unsigned int limit)
{
    n = check_variable(n);
    unsigned int value = (load_variable(n) + 1) & 0xffff;
    store_variable(n, value);
    conditional_jump((short)value > (short)limit);
}

void decrement_check(unsigned int n, unsigned int limit)
{
    n = check_variable(n);
    unsigned int value = (load_variable(n) - 1) & 0xffff;
    store_variable(n, value);
    conditional_jump((short)value < (short)limit);
}

void load(unsigned int n)
{
    store_operand(load_variable(check_variable(n)));
}

void push_var(unsigned int value)
{
    push(value);
}

// The value is popped first, so pull to variable 0 overwrites the new top.
void pop_var(unsigned int n)
{
    n = check_variable(n);
    unsigned int value = pop();
    store_variable(n, value);
}
