// What the library makes of the index beside a database file, for the tool's
// reports: asked of the library's own index reader, compiled into tcap, so
// that "the library uses this index", and why it does not, have one answer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tcap {

struct IndexState {
  bool refused = false;  // FILE.cdb is there and the library passes it over
  std::string path;      // FILE.cdb
  std::string kind;      // when refused: stale, untrusted, malformed, foreign, unreadable
  std::string why;       // when refused: one clause, from the library's reason
};

// The index beside the database file at `file`, as lookups of `names` (the
// names of the file's entries) find it: the first refusal that one of them
// meets.  A clean index answers every name; one that is cut or spoilt in
// places fails only some.
IndexState index_state(const std::string &file, const std::vector<std::string_view> &names);

// How the index of `file` serves a lookup of `name` nested in `depth`
// lookups (1 for a tgetent's own): answered with its entry, or refused (then
// `refused` and the reason are set), or neither (no index, or the index
// leaves the name to the scan).
struct IndexUse {
  bool answered = false;
  IndexState state;
};
IndexUse index_use(const std::string &file, const std::string &name, int depth);

}  // namespace tcap
