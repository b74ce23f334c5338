// tcap list [FILE...]: every entry of the files that the library searches
// (or of the files given), one line each: its names, its description, and
// the file and line where it stands, and "imported" after the entries of
// the imported terminfo database.  A pipe is read as check reads it, to its
// end: nothing else reads it after list.
#include <string>
#include <vector>

#include "tool.hpp"

namespace tcap {

int run_list(const Invocation &in) {
  if (in.term != nullptr) return usage("list takes no -T");
  std::vector<std::string> paths(in.operands.begin(), in.operands.end());
  const bool given = !paths.empty();
  // The imported terminfo database's entries are marked: a fourth column.
  std::string imported;
  if (!given) {
    const SearchList list = search_list();
    paths = list.files;
    if (list.from == SearchList::From::home) imported = imported_path(false);
  }
  int status = exit_ok;
  std::string out;
  for (const std::string &path : paths) {
    std::string data, error;
    // Said before the read, which a pipe's writer may hold up.
    if (is_pipe(path)) say("warning: %s", pipe_warning(path).c_str());
    if (!read_input(path.c_str(), &data, &error, given, true)) {
      // Like the library, the search passes over a file that does not open.
      if (given) {
        say("cannot read '%s': %s", path.c_str(), error.c_str());
        status = exit_error;
      }
      continue;
    }
    for (const Entry &x : read_entries(data).entries) {
      if (x.text.empty() || x.text[0] == '#') continue;
      std::vector<std::string_view> n = names(x.text);
      // The last of several names describes the terminal.
      const std::string_view description = n.size() > 1 ? n.back() : std::string_view();
      if (n.size() > 1) n.pop_back();
      std::string line;
      for (const std::string_view name : n) line += (line.empty() ? "" : "|") + escaped(name);
      out += line + "\t" + escaped(description) + "\t" + path + ":" +
             std::to_string(x.first_line) + (!imported.empty() && path == imported ? "\timported\n" : "\n");
    }
  }
  if (!write_out(out)) return exit_error;
  return status;
}

}  // namespace tcap
