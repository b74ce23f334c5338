// The same program as header.c, compiled as C++ in each of its modes.
#include "header.c"
