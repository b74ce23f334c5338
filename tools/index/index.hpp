// tcap index: the cdb index beside a database file, FILE.cdb, that the
// library consults before it scans FILE.  Its format is described in the
// library's src/index.hpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct stat;

namespace tcap {

// The format's fixed parts, shared by the writer and the reading of an
// index's state: the cdb header's size, where the identity record starts,
// and the identity record's key and magic.
constexpr std::size_t index_header_size = 2048;
constexpr std::string_view index_identity_key = ":tcap-index";
constexpr std::string_view index_magic{"tcapidx\1", 8};

// The 56 bytes of identity that the index records of a file of this status.
std::string index_identity(const struct stat &st);

// The bytes of the index of a database file whose contents are `data` and
// whose identity is `identity` (the 56 bytes the format records).  Every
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
