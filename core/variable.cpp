// Instructions that work on a variable named by number (increment,
// decrement, their checking forms and load are inline in the header).
// Variable 0 is the top of the stack, changed in place.
#include "extern.h"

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
