// tcap [-T NAME] probe [--timeout MS]: checks the entry against the live
// terminal.
#include "probe.hpp"

#include <unistd.h>

namespace tcap {

int run_probe(const Invocation &in) {
  (void)in;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    say("probe: standard input and output must be the terminal to probe");
    return exit_usage;
  }
  say("probe: not yet available");
  return exit_usage;
}

}  // namespace tcap
