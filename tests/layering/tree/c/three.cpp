/*
 * Reaches one() through its own header, which includes a/one.h.
 */
#include "c/three.h"

int three() { return one() + 2; }
