/*
 * Returns the constant that two() and three() add to.
 */
#include "a/one.h"

int one() { return 1; }
