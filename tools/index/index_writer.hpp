// tcap index: the cdb index beside a database file, FILE.cdb, that the
// library consults before it scans FILE.  Its format is the library's own
// statement of it, src/index_format.hpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct stat;

namespace tcap {

// The bytes of identity that the index records of a file of this status
// (index_format::identity_len, in the order of index_format::Identity).
std::string index_identity(const struct stat &st);

// The bytes of the index of a database file whose contents are `data` and
// whose identity is `identity` (as index_identity gives it).  Every
// name the scan finds gets a record: the entry expanded within the file,
// or "scan" where the library must take the scan's path.
std::string build_index(std::string_view data, std::string_view identity);

// Writes the index of the database file at `data_path` beside it, as
// data_path + ".cdb", replacing any index there at once (a temporary file
// in the same folder, then renamed).  The index's mode is the data file's,
// read and write bits only.  False with the reason in `error`.
bool write_index(const std::string &data_path, std::string &error);

// tcap index FILE...
struct Invocation;
int run_index(const Invocation &in);

}  // namespace tcap
