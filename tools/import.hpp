// The tool's `import` command.
#pragma once

#include <vector>

namespace tcap {

// Runs `tcap import` with the words after "import"; returns the exit status.
int run_import(const std::vector<const char *> &args);

}  // namespace tcap
