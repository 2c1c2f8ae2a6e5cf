/*
 * Includes a header that declares nothing, and returns a constant.
 */
#include "tests/helper.h"

int four() { return 4; }
