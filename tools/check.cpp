// tcap check FILE...: faults in database files, by file and line.  The files
// are read with the model; what each entry resolves to is asked of the
// library itself (ask_library.hpp), and the model explains the answer.
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ask_library.hpp"
#include "capabilities.hpp"
#include "chars.hpp"
#include "tool.hpp"

namespace tcap {

namespace {

bool all_blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

struct Input {
  std::string path;
  std::string data;
  FileEntries file;
  std::vector<std::size_t> lines;  // where each line begins, and the end of the data
  // Each name, with the first entry that carries it: what a lookup finds.
  std::unordered_map<std::string_view, std::size_t> carrier;

  void index() {
    lines.push_back(0);
    for (std::size_t i = data.find('\n'); i != npos; i = data.find('\n', i + 1))
      lines.push_back(i + 1);
    lines.push_back(data.size());
    const std::vector<Entry> &entries = file.entries;
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].text.empty() || entries[i].text[0] != '#')
        for (const std::string_view n : names(entries[i].text)) carrier.try_emplace(n, i);
  }
  // The bytes of a whole entry (not cut, not the rest of a cut one), as the
  // file holds them.
  std::string_view bytes(const Entry &x) const {
    const std::size_t begin = lines[static_cast<std::size_t>(x.first_line) - 1];
    const std::size_t last = std::min(static_cast<std::size_t>(x.last_line), lines.size() - 1);
    const std::size_t end = lines[last];
    return std::string_view(data).substr(begin, end - begin);
  }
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

// The entry under test with its names masked, so that no other entry of the
// same name is found in its place.  Lengths stay: those of the entry and of
// its first name (up to the longest name a lookup carries).
Question masked(const Entry &x) {
  Question q;
  std::string text = x.text;
  Reference ref;
  const std::string_view avoid = reference(x.text, &ref) ? ref.name : std::string_view();
  char mark = 1;
  while (avoid.find(mark) != npos) ++mark;  // the reference must not name it
  const std::size_t names_end = std::min(text.find(':'), text.size());
  const std::size_t first_end = std::min(text.find_first_of("|:"), text.size());
  if (first_end >= 1 && first_end <= name_max) {
    for (std::size_t i = 0; i < names_end; ++i)
      if (text[i] != '|') text[i] = mark;
    q.name.assign(first_end, mark);
  } else if (names_end > 0) {
    for (std::size_t i = 0; i < names_end; ++i) text[i] = i == 1 ? '|' : mark;
    q.name.assign(1, mark);
  }
  // A CR at the end would be dropped before the line feed: double it.
  if (!text.empty() && text.back() == '\r') text += '\r';
  q.entry = std::move(text);
  return q;
}

class Checker {
 public:
  std::vector<Input> files;
  std::vector<Report> reports;

  void check_all(const LookupSandbox &library);

 private:
  struct Pending {
    std::size_t file;
    const Entry *entry;
    // The entries that the lookup can reach, by file and place, in order.
    std::vector<Place> reach;
  };

  void report(std::size_t file, int line, std::string text) {
    reports.push_back({file, line, std::move(text)});
  }
  std::string where(std::size_t file, const Entry &x) const {
    return files[file].path + ":" + std::to_string(x.first_line);
  }
  // One past the last file of the search list for an entry of `file`: the
  // list holds the entry under test, then at most 30 files.
  std::size_t reach(std::size_t file) const {
    return std::min(files.size(), file + files_max - 1);
  }

  // The first entry from file `from` up to `end` that carries `name`.
  bool find(std::string_view name, std::size_t from, std::size_t end, Place *at) const;
  // Where the lookup of q can go, following references from its entry.
  std::vector<Place> reachable(const Question &q) const;
  // The files of the question, each with only the entries in `reach`
  // (whole where one of those is cut), for the library.
  void narrow(const std::vector<Place> &reach, Question *q) const;
  void check_names(std::size_t file, const Entry &x, std::map<std::string, Found> &seen);
  void check_escapes(std::size_t file, const Entry &x, std::size_t start);
  void check_flags(const Pending &p, const std::string &who, const std::string &text);
  void check_fields(std::size_t file, const Entry &x);
  void check_references(const Pending &p, const Question &q, const Answer &a);
  // Asks the model the question the library answered (into *model); reports
  // and returns false when the two disagree.
  bool agrees(const Pending &p, const Question &q, const Answer &a, const std::string &who,
              Resolution *model);
  // What the model's resolution says of a reference: a cut, or why it fails.
  void explain(const Pending &p, const Question &q, const Resolution &r, const std::string &who);
};

bool Checker::find(std::string_view name, std::size_t from, std::size_t end, Place *at) const {
  for (std::size_t f = from; f < end; ++f) {
    const std::vector<Entry> &entries = files[f].file.entries;
    if (name.find('|') != npos) {  // it can span names: the slow way
      for (std::size_t i = 0; i < entries.size(); ++i)
        if (carries(entries[i].text, name)) {
          *at = {f, i};
          return true;
        }
      continue;
    }
    if (const auto it = files[f].carrier.find(name); it != files[f].carrier.end()) {
      *at = {f, it->second};
      return true;
    }
  }
  return false;
}

// A lookup finds the first entry that carries a name, so the entries that
// no lookup of this chain finds change nothing: leaving them out keeps the
// library's and the model's work for an entry within its chain, whatever
// the size of the files.
std::vector<Place> Checker::reachable(const Question &q) const {
  std::vector<Place> out;
  Reference ref;
  if (!reference(q.entry, &ref)) return out;
  std::string_view name = ref.name;
  std::size_t from = q.first_file;
  for (int depth = 0; depth <= depth_max; ++depth) {
    // Only the entry's own reference is looked for in the first file,
    // which holds the entry alone.
    Place at;
    if (name.size() > name_max || (depth == 0 && carries(q.entry, name)) ||
        !find(name, from, q.end_file, &at) || std::find(out.begin(), out.end(), at) != out.end())
      break;
    out.push_back(at);
    const std::string &text = files[at.file].file.entries[at.entry].text;
    if (last_field(text) == npos || !reference(text, &ref)) break;
    name = ref.name;
    from = at.file;
  }
  std::sort(out.begin(), out.end(), [](Place a, Place b) {
    return a.file != b.file ? a.file < b.file : a.entry < b.entry;
  });
  return out;
}

void Checker::narrow(const std::vector<Place> &reach, Question *q) const {
  q->own.assign(q->end_file - q->first_file, std::string());
  for (const Place &at : reach) {
    std::optional<std::string> &own = q->own[at.file - q->first_file];
    const Entry &x = files[at.file].file.entries[at.entry];
    if (x.cut || x.rest) own.reset();
    if (own) *own += files[at.file].bytes(x);
  }
}

void Checker::check_names(std::size_t file, const Entry &x, std::map<std::string, Found> &seen) {
  std::size_t offset = 0;
  for (const std::string_view n : names(x.text)) {
    const std::string name(n);
    const int line = x.line_at(offset);
    offset += n.size() + 1;
    if (name.size() > name_max) {
      report(file, line,
             "name '" + escaped(name) + "' is longer than " + std::to_string(name_max) +
                 " characters; no lookup can reach it");
    } else if (!name.empty()) {
      const auto [it, fresh] = seen.try_emplace(name, Found{file, &x});
      if (!fresh && it->second.entry != &x)
        report(file, line,
               "name '" + escaped(name) + "' is already carried by the entry at " +
                   where(it->second.file, *it->second.entry) + "; a lookup of it finds that one");
    }
  }
}

// Escapes of a string value that the library reads otherwise than they
// look, walked as the library decodes the value from `start` (the field's
// name): each with what the capability then sends.
void Checker::check_escapes(std::size_t file, const Entry &x, std::size_t start) {
  const std::string_view e = x.text;
  const std::size_t end = std::min(e.find(':', start), e.size());
  auto at = [&](std::size_t i) { return i < e.size() ? e[i] : '\0'; };
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  auto quoted = [](std::string_view bytes) { return "'" + escaped(bytes) + "'"; };
  std::vector<std::string> found;
  for (std::size_t p = start + 3;;) {
    const std::size_t from = p;
    const char c = at(p++);
    if (c == '\0' || c == ':' || from >= end) break;  // later fields speak for themselves
    if (c != '^' && c != '\\') continue;
    const char d = at(p);
    const std::string what = quoted(e.substr(from, 1));
    if (d == '\0') {
      found.push_back(what + " ends the entry: the library drops it");
      break;
    }
    ++p;
    if (c == '^') {
      if (d == ':')
        found.push_back(what +
                        " ends the field: the library takes it with the ':' after it as ^Z "
                        "and goes on into the next field");
      continue;
    }
    if (d == ':') {
      found.push_back(what +
                      " ends the field: with the ':' after it, it is the escape '\\:', "
                      "and the value goes on into the next field");
    } else if (is_digit(d)) {
      std::vector<std::string> why;
      if (!octal(d)) why.push_back(std::string(1, d) + " is not an octal digit");
      const char second = at(p);
      if (second != '\0') ++p;
      if (second == ':')
        why.push_back("it takes in the ':' that ends the field, and the field after it");
      else if (second != '\0' && !octal(second))
        why.push_back("it takes in " + quoted(std::string(1, second)) +
                      ", which is not an octal digit");
      if (second != '\0' && is_digit(at(p)) && !octal(at(p++)))
        why.push_back("it takes in " + quoted(std::string(1, at(p - 1))) +
                      ", which is not an octal digit");
      if (!why.empty()) {
        std::string text = "the octal escape " + quoted(e.substr(from, p - from)) + ": " + why[0];
        for (std::size_t i = 1; i < why.size(); ++i) text += "; " + why[i];
        found.push_back(text);
      }
    } else if (std::string_view("E^\\:nrtbf").find(d) == npos) {
      found.push_back(quoted(e.substr(from, 2)) +
                      " is not an escape the library knows: it stands for " +
                      quoted(std::string(1, d)));
    }
  }
  if (found.empty()) return;
  const std::string bytes = decode(e, start + 3);
  const std::string sends = std::string(e.substr(start, 2)) + " sends " +
                            (bytes.empty() ? std::string("nothing") : quoted(bytes));
  for (const std::string &f : found)
    report(file, x.line_at(start), quoted(e.substr(start, end - start)) + ": " + f + "; " + sends);
}

void Checker::check_fields(std::size_t file, const Entry &x) {
  const std::string_view e = x.text;
  const std::size_t last = last_field(e);
  const bool has_reference = last != npos && e[last] == 't' && e[last + 1] == 'c';
  std::size_t prev_start = npos, prev_end = npos;
  for (std::size_t p = e.find(':'); p != npos;) {
    const std::size_t start = p + 1;
    p = e.find(':', start);
    const std::size_t end = p == npos ? e.size() : p;
    const std::string text(e.substr(start, end - start));
    const int line = x.line_at(start);
    const bool first = prev_start == npos;
    const std::string previous =
        first ? "" : std::string(e.substr(prev_start, prev_end - prev_start));
    prev_start = start;
    prev_end = end;
    if (has_reference && start > last) {
      if (!all_blank(text))
        report(file, line,
               "'" + escaped(text) + "' follows the tc= reference; the expansion drops it");
      continue;
    }
    if (text.size() >= 2 && text[0] == 't' && text[1] == 'c') {
      if (start != last)
        report(file, line, "'" + escaped(text) + "' is not the last field; the library ignores it");
      continue;
    }
    if (text.size() >= 2 && !first && !examined(e, text[0], start))
      report(file, line,
             "'" + escaped(text) + "' is never examined by the queries: it " +
                 (previous.empty() ? std::string("follows an empty field")
                                   : "follows the field '" + escaped(previous.substr(0, 1)) + "'"));
    if (text.size() >= 3 && text[2] == '=') check_escapes(file, x, start);
    if (text.size() >= 3 && text[2] == '#') {
      const std::string digits = text.substr(3);
      const int v = read_number(digits);
      const bool plain = !digits.empty() && std::all_of(digits.begin(), digits.end(), is_digit);
      const char *why = " is not a plain number";
      if (plain) {
        if (v != read_digits(digits, 10))
          why = " has a leading 0 and reads in base 8";  // 07 reads as 7 all the same
        else if (digits.size() > 10 || std::stoll(digits) > INT_MAX)
          why = " does not fit an int";
        else
          continue;
      }
      report(file, line,
             "'" + escaped(text) + "'" + why + "; the library reads " + std::to_string(v));
    }
  }
}

void Checker::check_references(const Pending &p, const Question &q, const Answer &a) {
  const Entry &x = *p.entry;
  const std::string who = "'" + escaped(first_name(x.text)) + "'";
  if (!a.asked) {
    report(p.file, x.first_line, who + ": the library could not be asked about this entry");
    return;
  }
  Resolution r;
  if (!agrees(p, q, a, who, &r)) return;
  explain(p, q, r, who);
  if (r.result == 1) check_flags(p, who, r.text);
}

void Checker::check_flags(const Pending &p, const std::string &who, const std::string &text) {
  auto set = [&](const char *code, Query query, char marker) {
    const std::size_t at = deciding_marker(text, code[0], code[1], query);
    return at != npos && (at < text.size() ? text[at] : '\0') == marker;
  };
  for (const FlagNeeds &n : flag_needs()) {
    if (!set(n.flag, Query::flag, ':') && !set(n.flag, Query::flag, '\0')) continue;
    const std::string missing =
        missing_strings(n, [&](const char *code) { return set(code, Query::string, '='); });
    if (!missing.empty())
      report(p.file, p.entry->first_line,
             who + ": the flag " + n.flag + " has no " + missing +
                 ": a program that sees it finds no string to use it with");
  }
}

bool Checker::agrees(const Pending &p, const Question &q, const Answer &a, const std::string &who,
                     Resolution *model) {
  const Entry &x = *p.entry;
  // The same lookup through the model: the entry alone in the first file,
  // then its own file and the later ones, with the entries the library was
  // given.
  FileEntries alone;
  alone.entries.resize(1);
  alone.entries[0].text = q.entry;
  std::vector<File> list{{true, &alone}};
  const std::size_t count = q.end_file - q.first_file;
  std::vector<FileEntries> narrowed(count);
  std::vector<std::vector<std::size_t>> places(count);  // narrowed -> the file's own
  for (const Place &at : p.reach) {
    const std::size_t i = at.file - q.first_file;
    narrowed[i].entries.push_back(files[at.file].file.entries[at.entry]);
    places[i].push_back(at.entry);
  }
  for (std::size_t i = 0; i < count; ++i)
    list.push_back({true, q.own[i] ? &narrowed[i] : &files[q.first_file + i].file});
  int cols = 0, lines = 0;
  const bool sized = a.text.size() > q.name.size() &&
                     sscanf(a.text.c_str() + q.name.size(), ":co#%d:li#%d:", &cols, &lines) == 2;
  *model = resolve(list, built_entry(q.name, cols, lines));
  auto place = [&](Place &at) {
    if (at.file != npos && at.file > 0 && q.own[at.file - 1])
      at.entry = places[at.file - 1][at.entry];
  };
  place(model->at);
  for (Place &at : model->chain) place(at);
  const Resolution &r = *model;
  if (!sized || r.result != a.result || r.text != a.text) {
    auto said = [](int result, const std::string &text) {
      return result == 1 ? "an entry of " + std::to_string(text.size()) + " characters"
                         : std::string("a failure");
    };
    report(p.file, x.first_line,
           who + ": the library and tcap's reading of the files disagree: the library gives " +
               said(a.result, a.text) +
               (r.result == a.result && r.result == 1 ? ", tcap another " : ", tcap ") +
               said(r.result, r.text));
    return false;
  }
  return true;
}

void Checker::explain(const Pending &p, const Question &q, const Resolution &r,
                      const std::string &who) {
  const Entry &x = *p.entry;
  // Places of the model's list, back in the files checked.
  auto found = [&](Place at) {
    return at.file == 0 ? Found{p.file, &x}
                        : Found{q.first_file + at.file - 1, &files[q.first_file + at.file - 1]
                                                                 .file.entries[at.entry]};
  };
  Reference ref;
  const int ref_line = reference(x.text, &ref) ? x.line_at(ref.field) : x.first_line;
  if (r.result == 1) {
    if (r.cut_nested)
      report(p.file, ref_line,
             who + ": longer than " + std::to_string(entry_max) +
                 " characters after tc= expansion; the library cuts it");
    else if (r.cut_top && !x.cut)
      report(p.file, x.first_line,
             who + ": longer than " + std::to_string(entry_max) +
                 " characters once tgetent puts co# and li# in front; the library cuts it");
    return;
  }
  switch (r.fault) {
    case Fault::none:
      report(p.file, x.first_line, who + ": the library cannot load it");
      break;
    case Fault::loop: {
      std::string how = "needs more than " + std::to_string(depth_max) + " nested lookups";
      if (r.cycle) {
        how = "loops:";
        std::vector<const Entry *> shown;
        for (const Place &at : r.chain) {
          const Found f = found(at);
          how += (shown.empty() ? " " : " -> ") + escaped(first_name(f.entry->text));
          if (std::find(shown.begin(), shown.end(), f.entry) != shown.end()) break;
          shown.push_back(f.entry);
        }
      }
      report(p.file, ref_line, who + ": tc= chain " + how + " (\"Infinite tc= loop\")");
      break;
    }
    case Fault::bad: {
      const Found f = found(r.at);
      if (f.entry == &x)
        report(p.file, x.first_line,
               who + ": bad entry: " +
                   (x.text.size() < 3 ? "shorter than three characters"
                                      : "no ':' before its last two characters"));
      else
        report(p.file, ref_line,
               who + ": tc= chain reaches the bad entry at " + where(f.file, *f.entry));
      break;
    }
    case Fault::missing: {
      const Found f = found(r.at);
      const std::string what =
          r.name.size() > name_max
              ? "names more than " + std::to_string(name_max) +
                    " characters, which no lookup can carry"
              : "does not resolve: no entry named '" + escaped(r.name) +
                    "' in this file or a later one";
      if (f.entry == &x)
        report(p.file, ref_line, who + ": tc=" + escaped(r.name) + " " + what);
      else
        report(p.file, ref_line,
               who + ": tc= chain breaks: tc=" + escaped(r.name) + " of the entry at " +
                   where(f.file, *f.entry) + " " + what);
      break;
    }
  }
}

void Checker::check_all(const LookupSandbox &library) {
  std::map<std::string, Found> seen;
  std::vector<Pending> pending;
  std::vector<Question> questions;
  for (std::size_t f = 0; f < files.size(); ++f) {
    const FileEntries &db = files[f].file;
    for (const Entry &x : db.entries) {
      const std::string_view e = x.text;
      if (x.rest) continue;  // reported with the entry that was cut
      if (x.cut)
        report(f, x.first_line,
               "entry longer than " + std::to_string(entry_max) +
                   " characters; the library cuts it at line " +
                   std::to_string(x.last_line) + " and reads the rest as another entry");
      if (!e.empty() && e[0] == '#') {
        if (x.last_line > x.first_line)
          report(f, x.first_line,
                 "comment ends in a backslash; line " + std::to_string(x.first_line + 1) +
                     " is part of the comment");
        continue;
      }
      if (all_blank(e)) continue;
      check_names(f, x, seen);
      check_fields(f, x);
      Question q = masked(x);
      // A backslash at the end (only where a cut fell) would join the line
      // after it: such an entry cannot stand alone in a file.
      if (!q.entry.empty() && q.entry.back() == '\\') continue;
      q.first_file = f;
      q.end_file = reach(f);
      std::vector<Place> places = reachable(q);
      narrow(places, &q);
      questions.push_back(std::move(q));
      pending.push_back({f, &x, std::move(places)});
    }
    if (db.no_final_lf)
      report(f, db.unread_line, "last line has no line feed; the library never reads it");
    else if (db.unread_line > 0)
      report(f, db.unread_line,
             "entry continues past the end of the file; the library never reads it");
  }
  const std::vector<Answer> answers = library.ask(questions);
  for (std::size_t i = 0; i < questions.size(); ++i)
    check_references(pending[i], questions[i], answers[i]);
}

}  // namespace

int run_check(const Invocation &in) {
  if (in.term != nullptr) return usage("check takes no -T");
  if (in.operands.empty()) return usage("check needs at least one FILE");
  Checker c;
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
  c.check_all(library);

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
