// The output side's floor, compiled on its own (see floor_output.cpp).
#pragma once

namespace bench {

// The trivial output function of the tputs benchmarks: folds every
// character into out_sink, so that no call can be left out.
int out_char(int c);
extern unsigned long out_sink;

// Sends every character of `s`, then `pads` times `pad`, through `out`:
// what tputs has to do at the least.
void send_floor(const char *s, int pads, char pad, int (*out)(int));

}  // namespace bench
