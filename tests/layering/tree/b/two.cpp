#include "a/one.h"
#include "one.h" // not here: b/ has no one.h
#include <vector>

int two() { return one() + 1; }
