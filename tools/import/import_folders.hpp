// The compiled entries under terminfo folders, for tcap import --all
// (import_folders.cpp).
#pragma once

#include <string>
#include <vector>

#include "terminfo.hpp"

namespace tcap::import {

// Says that the compiled file at `path` cannot be read, and why.
void bad_file(const std::string &path, const std::string &why);

// A compiled entry and its file.
struct Found {
  std::string path;
  terminfo::Entry entry;
};

// Every compiled file in the folders below `folders`, the first of each
// primary name, the common terminals first and then by primary name.  Bad
// files are named and passed over, and so are folders of the kernel's own
// files.
std::vector<Found> every_entry(const std::vector<std::string> &folders);

}  // namespace tcap::import
