// A translation unit of its own, built without link-time optimisation, so
// that the floor calls the output function through a pointer just as tputs
// in the shared library must, and the compiler cannot fold the loop into
// its caller.
#include "floor_output.hpp"

namespace bench {

unsigned long out_sink = 0;

__attribute__((noinline)) int out_char(int c) {
  out_sink = out_sink * 31 + static_cast<unsigned long>(c);
  return c;
}

__attribute__((noinline)) void send_floor(const char *s, int pads, char pad, int (*out)(int)) {
  for (; *s != '\0'; ++s) out(static_cast<signed char>(*s));
  for (int i = 0; i < pads; ++i) out(static_cast<signed char>(pad));
}

}  // namespace bench
