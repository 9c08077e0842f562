// Instructions that work on a variable named by number. Variable 0 is the
// top of the stack, changed in place. The checking forms return the
// condition of their branch, load the value it stores.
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

int increment_check(unsigned int n, unsigned int limit)
{
    n = check_variable(n);
    unsigned int value = (load_variable(n) + 1) & 0xffff;
    store_variable(n, value);
    return (short)value > (short)limit;
}

int decrement_check(unsigned int n, unsigned int limit)
{
    n = check_variable(n);
    unsigned int value = (load_variable(n) - 1) & 0xffff;
    store_variable(n, value);
    return (short)value < (short)limit;
}

unsigned int load(unsigned int n)
{
    return load_variable(check_variable(n));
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
