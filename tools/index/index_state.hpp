// What the library makes of the index beside a database file, for the tool's
// reports: asked of the library's own index reader, compiled into tcap, so
// that "the library uses this index" has one answer.
#pragma once

#include <string>

namespace tcap {

struct IndexState {
  enum Kind {
    none,       // no FILE.cdb (or no FILE)
    used,       // the library answers lookups in FILE from it
    stale,      // FILE changed since the index was made
    foreign,    // not an index that tcap index writes
    untrusted,  // others may write it, or it is no regular file
    unused,     // the library passes it over for another reason
  };
  Kind kind = none;
  std::string path;  // FILE.cdb
  std::string why;   // for the kinds after used: one clause
};

// The index beside the database file at `file`.
IndexState index_state(const std::string &file);

// Whether a lookup of `name` in `file`, nested in `depth` lookups (1 for a
// tgetent's own), is answered by the index of `file` with its entry.
bool answered_by_index(const std::string &file, const char *name, int depth);

}  // namespace tcap
