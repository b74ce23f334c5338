// tcap index FILE...: writes FILE.cdb beside each database file.
#include "index_writer.hpp"
#include "tool.hpp"

namespace tcap {

int run_index(const Invocation &in) {
  if (in.operands.empty()) return usage("index needs a database file");
  int status = exit_ok;
  for (const char *path : in.operands) {
    std::string error;
    if (!write_index(path, error)) {
      say("%s: %s", path, error.c_str());
      status = exit_error;
    }
  }
  return status;
}

}  // namespace tcap
