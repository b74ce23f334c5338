// tcap's import command on its own, for the tests.
#include <vector>

#include "import.hpp"

int main(int argc, char **argv) {
  return tcap::run_import(std::vector<const char *>(argv + 1, argv + argc));
}
