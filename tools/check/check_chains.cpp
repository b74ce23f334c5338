// tcap check: the checks of what each entry resolves to (check.hpp).
#include <stdio.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "capabilities.hpp"
#include "check.hpp"
#include "tool.hpp"

namespace tcap::check {

namespace {

// The entry under test with its names masked, so that no other entry of the
// same name is found in its place.  Lengths stay: those of the entry and of
// its first name (up to the longest name a lookup carries).  An empty names
// field, which tgetent cannot be asked for, gets a name of one character:
// the shortest that a lookup can carry.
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
  } else {
    text.insert(0, 1, mark);
    q.name.assign(1, mark);
  }
  // A CR at the end would be dropped before the line feed: double it.
  if (!text.empty() && text.back() == '\r') text += '\r';
  q.entry = std::move(text);
  return q;
}

}  // namespace

void ChainChecks::add(std::size_t file, const Entry &x) {
  Question q = masked(x);
  // A backslash at the end (only where a cut fell) would join the line
  // after it, and a name put in front of a full entry would be cut: such an
  // entry cannot stand alone in a file.
  if (!q.entry.empty() && q.entry.back() == '\\') return;
  if (q.entry.size() > entry_max) return;
  q.first_file = file;
  q.end_file = reach(file);
  std::vector<Place> places = reachable(q);
  narrow(places, &q);
  questions_.push_back(std::move(q));
  pending_.push_back({file, &x, std::move(places)});
}

void ChainChecks::check_all(const LookupSandbox &library) {
  const std::vector<Answer> answers = library.ask(questions_);
  for (std::size_t i = 0; i < questions_.size(); ++i)
    check_references(pending_[i], questions_[i], answers[i]);
}

bool ChainChecks::find(std::string_view name, std::size_t from, std::size_t end, Place *at) const {
  for (std::size_t f = from; f < end; ++f) {
    const std::vector<Entry> &entries = out_.files[f].file.entries;
    if (name.find('|') != npos) {  // it can span names: the slow way
      for (std::size_t i = 0; i < entries.size(); ++i)
        if (carries(entries[i].text, name)) {
          *at = {f, i};
          return true;
        }
      continue;
    }
    if (const auto it = out_.files[f].carrier.find(name); it != out_.files[f].carrier.end()) {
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
std::vector<Place> ChainChecks::reachable(const Question &q) const {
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
    const std::string &text = out_.files[at.file].file.entries[at.entry].text;
    if (last_field(text) == npos || !reference(text, &ref)) break;
    name = ref.name;
    from = at.file;
  }
  std::sort(out.begin(), out.end(), [](Place a, Place b) {
    return a.file != b.file ? a.file < b.file : a.entry < b.entry;
  });
  return out;
}

void ChainChecks::narrow(const std::vector<Place> &reach, Question *q) const {
  q->own.assign(q->end_file - q->first_file, std::string());
  for (const Place &at : reach) {
    std::optional<std::string> &own = q->own[at.file - q->first_file];
    const Entry &x = out_.files[at.file].file.entries[at.entry];
    if (x.cut || x.rest) own.reset();
    if (own) *own += out_.files[at.file].bytes(x);
  }
}

void ChainChecks::check_references(const Pending &p, const Question &q, const Answer &a) {
  const Entry &x = *p.entry;
  const std::string who = "'" + escaped(first_name(x.text)) + "'";
  if (!a.asked) {
    out_.report(p.file, x.first_line, who + ": the library could not be asked about this entry");
    return;
  }
  Resolution r;
  if (!agrees(p, q, a, who, &r)) return;
  explain(p, q, r, who);
  if (r.result == 1) check_flags(p, who, r.text);
}

void ChainChecks::check_flags(const Pending &p, const std::string &who, const std::string &text) {
  auto set = [&](const char *code, Query query, char marker) {
    const std::size_t at = deciding_marker(text, code[0], code[1], query);
    return at != npos && (at < text.size() ? text[at] : '\0') == marker;
  };
  for (const FlagNeeds &n : flag_needs()) {
    if (!set(n.flag, Query::flag, ':') && !set(n.flag, Query::flag, '\0')) continue;
    const std::string missing =
        missing_strings(n, [&](const char *code) { return set(code, Query::string, '='); });
    if (!missing.empty())
      out_.report(p.file, p.entry->first_line,
                  who + ": the flag " + n.flag + " has no " + missing +
                      ": a program that sees it finds no string to use it with");
  }
}

bool ChainChecks::agrees(const Pending &p, const Question &q, const Answer &a,
                         const std::string &who, Resolution *model) {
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
    narrowed[i].entries.push_back(out_.files[at.file].file.entries[at.entry]);
    places[i].push_back(at.entry);
  }
  for (std::size_t i = 0; i < count; ++i)
    list.push_back({true, q.own[i] ? &narrowed[i] : &out_.files[q.first_file + i].file});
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
    out_.report(p.file, x.first_line,
                who + ": the library and tcap's reading of the files disagree: the library gives " +
                    said(a.result, a.text) +
                    (r.result == a.result && r.result == 1 ? ", tcap another " : ", tcap ") +
                    said(r.result, r.text));
    return false;
  }
  return true;
}

void ChainChecks::explain(const Pending &p, const Question &q, const Resolution &r,
                          const std::string &who) {
  const Entry &x = *p.entry;
  // Places of the model's list, back in the files checked.
  auto found = [&](Place at) {
    return at.file == 0 ? Found{p.file, &x}
                        : Found{q.first_file + at.file - 1,
                                &out_.files[q.first_file + at.file - 1].file.entries[at.entry]};
  };
  Reference ref;
  const int ref_line = reference(x.text, &ref) ? x.line_at(ref.field) : x.first_line;
  if (r.result == 1) {
    if (r.cut_nested)
      out_.report(p.file, ref_line,
                  who + ": longer than " + std::to_string(entry_max) +
                      " characters after tc= expansion; the library cuts it");
    else if (r.cut_top && !x.cut)
      out_.report(p.file, x.first_line,
                  who + ": longer than " + std::to_string(entry_max) +
                      " characters once tgetent puts co# and li# in front; the library cuts it");
    return;
  }
  switch (r.fault) {
    case Fault::none:
      out_.report(p.file, x.first_line, who + ": the library cannot load it");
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
      out_.report(p.file, ref_line, who + ": tc= chain " + how + " (\"Infinite tc= loop\")");
      break;
    }
    case Fault::bad: {
      const Found f = found(r.at);
      if (f.entry == &x)
        out_.report(p.file, x.first_line,
                    who + ": bad entry: " +
                        (x.text.size() < 3 ? "shorter than three characters"
                                           : "no ':' before its last two characters"));
      else
        out_.report(p.file, ref_line,
                    who + ": tc= chain reaches the bad entry at " + out_.where(f.file, *f.entry));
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
        out_.report(p.file, ref_line, who + ": tc=" + escaped(r.name) + " " + what);
      else
        out_.report(p.file, ref_line,
                    who + ": tc= chain breaks: tc=" + escaped(r.name) + " of the entry at " +
                        out_.where(f.file, *f.entry) + " " + what);
      break;
    }
  }
}

}  // namespace tcap::check
