// The tool's `import` command.
#pragma once

#include "tool.hpp"

namespace tcap {

// tcap import [-d DIR] [--force] [--all | NAME...]: compiled terminfo entries as
// entries of our format on standard output.
int run_import(const Invocation &in);

}  // namespace tcap
