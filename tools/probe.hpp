// The tool's `probe` command.
#pragma once

#include "tool.hpp"

namespace tcap {

// tcap [-T NAME] probe [--timeout MS]: asks the terminal on standard input
// and output where the entry's strings put the cursor and who it is.
int run_probe(const Invocation &in);

}  // namespace tcap
