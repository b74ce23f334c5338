// tcap check FILE...: faults in database files, by file and line.  The files
// are read with the model; what each entry resolves to is asked of the
// library itself (ask_library.hpp), and the model explains the answer.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "check.hpp"
#include "index_state.hpp"
#include "tool.hpp"

namespace tcap {

namespace check {

void Input::index() {
  lines.push_back(0);
  for (std::size_t i = data.find('\n'); i != npos; i = data.find('\n', i + 1))
    lines.push_back(i + 1);
  lines.push_back(data.size());
  const std::vector<Entry> &entries = file.entries;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].text.empty() || entries[i].text[0] != '#')
      for (const std::string_view n : names(entries[i].text)) carrier.try_emplace(n, i);
}

std::string_view Input::bytes(const Entry &x) const {
  const std::size_t begin = lines[static_cast<std::size_t>(x.first_line) - 1];
  const std::size_t last = std::min(static_cast<std::size_t>(x.last_line), lines.size() - 1);
  const std::size_t end = lines[last];
  return std::string_view(data).substr(begin, end - begin);
}

namespace {

// Checks every entry of the files, and reports what the files hold that no
// entry takes.
void check_files(Findings &out, const LookupSandbox &library) {
  FieldChecks fields(out);
  ChainChecks chains(out);
  const std::vector<Input> &files = out.files;
  for (std::size_t f = 0; f < files.size(); ++f) {
    const FileEntries &db = files[f].file;
    for (const Entry &x : db.entries) {
      const std::string_view e = x.text;
      if (x.rest) continue;  // reported with the entry that was cut
      fields.check_nul(f, x);
      if (x.cut)
        out.report(f, x.first_line,
                   "entry longer than " + std::to_string(entry_max) +
                       " characters; the library cuts it at line " + std::to_string(x.last_line) +
                       " and reads the rest as another entry");
      if (!e.empty() && e[0] == '#') {
        if (x.last_line > x.first_line)
          out.report(f, x.first_line,
                     "comment ends in a backslash; line " + std::to_string(x.first_line + 1) +
                         " is part of the comment");
        continue;
      }
      if (all_blank(e)) continue;
      fields.check(f, x);
      chains.add(f, x);
    }
    if (db.no_final_lf)
      out.report(f, db.unread_line, "last line has no line feed; the library never reads it");
    else if (db.unread_line > 0)
      out.report(f, db.unread_line,
                 "entry continues past the end of the file; the library never reads it");
  }
  chains.check_all(library);
}

// An index beside the file that the library passes over, for all lookups
// or for some: those lookups scan the file as if there were none, and the
// index only costs its checks.  The reason is the library's.
void warn_of_index(const char *path, const FileEntries &file) {
  std::vector<std::string_view> carried;
  for (const Entry &x : file.entries)
    if (x.text.empty() || x.text[0] != '#')
      for (const std::string_view n : names(x.text)) carried.push_back(n);
  const IndexState s = index_state(path, carried);
  if (s.refused)
    say("warning: %s: %s index: %s; lookups scan %s (tcap index %s renews it)", s.path.c_str(),
        s.kind.c_str(), s.why.c_str(), path, path);
}

}  // namespace

}  // namespace check

int run_check(const Invocation &in) {
  using namespace check;
  if (in.term != nullptr) return usage("check takes no -T");
  if (in.operands.empty()) return usage("check needs at least one FILE");
  Findings c;
  bool unreadable = false;
  for (const char *path : in.operands) {
    Input input;
    input.path = path;
    if (struct stat st{}; strcmp(path, "-") != 0 && stat(path, &st) == 0 && S_ISFIFO(st.st_mode))
      say("%s: is a pipe: it is read to its end, so a writer that never finishes holds the lookup",
          path);
    std::string error;
    if (!read_input(path, &input.data, &error, true, true)) {
      say("cannot read '%s': %s", path, error.c_str());
      unreadable = true;
      continue;
    }
    input.file = read_entries(input.data);
    if (strcmp(path, "-") != 0) warn_of_index(path, input.file);
    c.files.push_back(std::move(input));
  }
  for (Input &input : c.files) input.index();  // the files stay where they are from here on
  LookupSandbox library;
  std::vector<std::string_view> data;
  for (const Input &input : c.files) data.emplace_back(input.data);
  if (std::string error; !library.prepare(data, &error)) {
    say("cannot ask the library: %s", error.c_str());
    return exit_error;
  }
  check_files(c, library);

  std::stable_sort(c.reports.begin(), c.reports.end(), [](const Report &a, const Report &b) {
    return a.file != b.file ? a.file < b.file : a.line < b.line;
  });
  std::string out;
  for (const Report &r : c.reports)
    out += c.files[r.file].path + ":" + std::to_string(r.line) + ": " + r.text + "\n";
  if (!write_out(out) || unreadable) return exit_error;
  return c.reports.empty() ? exit_ok : exit_false;
}

}  // namespace tcap
