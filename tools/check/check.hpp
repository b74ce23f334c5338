// tcap check (check.cpp): what its two kinds of checks share.  The checks
// of an entry's own text (check_fields.cpp) need only the model; the checks
// of what an entry resolves to (check_chains.cpp) ask the library and have
// the model explain its answers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ask_library.hpp"
#include "model.hpp"

namespace tcap::check {

inline bool all_blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

struct Input {
  std::string path;
  std::string data;
  FileEntries file;
  std::vector<std::size_t> lines;  // where each line begins, and the end of the data
  // Each name, with the first entry that carries it: what a lookup finds.
  std::unordered_map<std::string_view, std::size_t> carrier;

  void index();
  // The bytes of a whole entry (not cut, not the rest of a cut one), as the
  // file holds them.
  std::string_view bytes(const Entry &x) const;
};

struct Report {
  std::size_t file;
  int line;
  std::string text;
};

struct Found {
  std::size_t file;
  const Entry *entry;
};

// The files checked, in order, and the faults found in them.
struct Findings {
  std::vector<Input> files;
  std::vector<Report> reports;

  void report(std::size_t file, int line, std::string text) {
    reports.push_back({file, line, std::move(text)});
  }
  // "FILE:LINE" of an entry.
  std::string where(std::size_t file, const Entry &x) const {
    return files[file].path + ":" + std::to_string(x.first_line);
  }
};

// The checks of an entry's own text: its names (too long, or carried by an
// earlier entry), its fields (after the reference, never examined), string
// escapes that read otherwise than they look, numbers that are not plain;
// and, for any entry, the fields that a NUL byte hides.
class FieldChecks {
 public:
  explicit FieldChecks(Findings &out) : out_(out) {}
  void check(std::size_t file, const Entry &x) {
    check_names(file, x);
    check_fields(file, x);
  }
  void check_nul(std::size_t file, const Entry &x);

 private:
  void check_names(std::size_t file, const Entry &x);
  void check_fields(std::size_t file, const Entry &x);
  void check_escapes(std::size_t file, const Entry &x, std::size_t start);

  Findings &out_;
  std::map<std::string, Found> seen_;  // each name with the first entry that carries it
};

// The checks of what each entry resolves to: every entry is asked of the
// library as a lookup would find it, the model gives the same lookup, and
// where the two agree the model explains a failure, a cut or a flag
// without its strings.
class ChainChecks {
 public:
  explicit ChainChecks(Findings &out) : out_(out) {}
  // Puts the question for entry x of `file`.
  void add(std::size_t file, const Entry &x);
  // Asks the library all the questions and reports what the answers show.
  void check_all(const LookupSandbox &library);

 private:
  struct Pending {
    std::size_t file;
    const Entry *entry;
    // The entries that the lookup can reach, by file and place, in order.
    std::vector<Place> reach;
  };

  // One past the last file of the search list for an entry of `file`: the
  // list holds the entry under test, then at most 30 files.
  std::size_t reach(std::size_t file) const {
    return std::min(out_.files.size(), file + files_max - 1);
  }
  // The first entry from file `from` up to `end` that carries `name`.
  bool find(std::string_view name, std::size_t from, std::size_t end, Place *at) const;
  // Where the lookup of q can go, following references from its entry.
  std::vector<Place> reachable(const Question &q) const;
  // The files of the question, each with only the entries in `reach`
  // (whole where one of those is cut), for the library.
  void narrow(const std::vector<Place> &reach, Question *q) const;
  void check_references(const Pending &p, const Question &q, const Answer &a);
  void check_flags(const Pending &p, const std::string &who, const std::string &text);
  // Asks the model the question the library answered (into *model); reports
  // and returns false when the two disagree.
  bool agrees(const Pending &p, const Question &q, const Answer &a, const std::string &who,
              Resolution *model);
  // What the model's resolution says of a reference: a cut, or why it fails.
  void explain(const Pending &p, const Question &q, const Resolution &r, const std::string &who);

  Findings &out_;
  std::vector<Pending> pending_;
  std::vector<Question> questions_;
};

}  // namespace tcap::check
