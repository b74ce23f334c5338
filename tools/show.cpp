// tcap show [-T NAME]: the entry as the queries see it, field by field, with
// its names and the file of the entry and of each tc= level.
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "index_state.hpp"
#include "lookup.hpp"
#include "termcap.h"
#include "tool.hpp"

namespace tcap {

namespace {

struct Field {
  std::size_t start, end;  // [start, end) in the entry, ':' excluded
};

std::vector<Field> capability_fields(std::string_view e) {
  std::vector<Field> fields;
  std::size_t p = e.find(':');
  while (p != npos) {
    const std::size_t s = p + 1;
    p = e.find(':', s);
    fields.push_back({s, p == npos ? e.size() : p});
  }
  return fields;
}

bool all_blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// Why the scan for a name passes over field i.
std::string skip_reason(std::string_view e, const std::vector<Field> &fields, std::size_t i) {
  const Field &prev = fields[i - 1];
  if (prev.end == prev.start) return "follows an empty field";
  return "follows the field '" + escaped(e.substr(prev.start, 1)) + "'";
}

// One capability field: its text and a note when it does not answer the
// queries as it seems to.
std::string show_field(std::string_view e, const std::vector<Field> &fields, std::size_t i) {
  const Field &f = fields[i];
  const std::string_view text = e.substr(f.start, f.end - f.start);
  std::string line = "  ";
  std::vector<std::string> notes;
  const std::size_t len = f.end - f.start;
  const char marker = len > 2 ? e[f.start + 2] : '\0';
  if (len < 2 || (len > 2 && strchr("#=@", marker) == nullptr)) {
    line += escaped(text);
    notes.push_back("not a capability field");
  } else {
    const char a = e[f.start], b = e[f.start + 1];
    const char id[3] = {a, b, '\0'};
    // Which queries this field decides, and the earlier field that decides
    // the others.
    bool decides_any = false;
    std::size_t earlier = npos;
    for (const Query q : {Query::number, Query::string, Query::flag}) {
      if (marker != '@' && !decides(q, marker)) continue;
      const std::size_t m = deciding_marker(e, a, b, q);
      if (m == f.start + 2) decides_any = true;
      if (m < f.start + 2) earlier = m;
    }
    line += escaped(std::string_view(id, 2));
    if (marker == '#') {
      const std::string_view digits = text.substr(3);
      line += "#" + escaped(digits);
      const int v = decides_any ? tgetnum(id) : read_number(digits);
      if (std::to_string(v) != digits) notes.push_back("reads as " + std::to_string(v));
    } else if (marker == '=') {
      std::string value;
      if (decides_any) {
        // The library's own decoding; the advance of the area gives the
        // length even when the value holds NUL bytes.
        static char area[entry_max + 1];
        char *ap = area;
        const char *s = tgetstr(id, &ap);
        value.assign(s, static_cast<std::size_t>(ap - s - 1));
      } else {
        value = decode(e, f.start + 3);
      }
      line += "=" + escaped(value, true);
    } else if (marker == '@') {
      line += "@";
    }
    if (decides_any) {
      // nothing to say
    } else if (earlier != npos) {
      const char m = earlier < e.size() ? e[earlier] : '\0';
      const std::string by =
          std::string(id) + (m == '#' || m == '=' || m == '@' ? std::string(1, m) : "");
      notes.push_back(marker == '@' ? "no effect: an earlier field decides every query"
                      : m == '@'    ? "cancelled by an earlier " + by
                                    : "hidden by an earlier " + by);
    } else if (!examined(e, a, f.start)) {
      notes.push_back("never examined: " + skip_reason(e, fields, i));
    }
  }
  for (std::size_t n = 0; n < notes.size(); ++n) line += (n == 0 ? "  (" : "; ") + notes[n];
  if (!notes.empty()) line += ")";
  return line + "\n";
}

// Why tcap cannot read a file of the list that the library reads, so that
// the entry may stand in it unseen; "" when tcap reads it as the library does.
std::string unreadable(const Database &db) {
  if (db.opens) return "";
  if (is_pipe(db.path))
    return "a pipe, which the library has read, and which cannot be read again to find the line";
  if (unread_cause(db.path, db.error).find("over 64 MiB") != npos)
    return "over 64 MiB, more than tcap reads to find the line";
  return "";
}

// The names and the file when the entry comes from a file that tcap cannot
// read (a pipe, or one over 64 MiB): the names of the first level if that
// stands before all such files, else the name looked up, and the files
// with the reason.
std::string unplaced(const char *term, const Lookup &l, const std::vector<std::size_t> &unread) {
  const std::vector<Place> &chain = l.resolution.chain;
  std::string names = escaped(term);
  if (!l.from_termcap && !chain.empty() && chain[0].file < unread[0])
    names = escaped(names_field(l.entry(chain[0])->text));
  else if (l.from_termcap)
    names = escaped(names_field(environment("TERMCAP")));
  std::string out = names + "\nfrom ";
  for (std::size_t i = 0; i < unread.size(); ++i)
    out += (i == 0 ? "" : " or ") + l.databases[unread[i]].path;
  out += " (tcap cannot place the entry: ";
  for (std::size_t i = 0; i < unread.size(); ++i) {
    const Database &db = l.databases[unread[i]];
    out += (i == 0 ? "" : "; ") + (unread.size() == 1 ? "" : db.path + " is ") + unreadable(db);
  }
  return out + ")\n";
}

// For an entry of the imported terminfo database, or one that tcap import
// wrote elsewhere: the compiled file it was converted from.
std::string imported_from(const Lookup &l, Place p) {
  const std::string source = l.compiled_source(p);
  if (source.empty()) return "";
  const std::string &path = l.databases[p.file].path;
  const bool imported = l.list.from == SearchList::From::home && path == imported_path(false);
  return (imported ? "the imported terminfo database; converted from " : "converted from ") +
         source + " (tcap import" + (imported ? " --system" : "") + ")\n";
}

// The names of the entry found and the file of each level, and the index
// that gave it: from the model, which must agree with the library's entry,
// and from the library's reading of the index.
std::string provenance(const char *term, std::string_view loaded) {
  const Lookup l = look_up(term, tgetnum("co"), tgetnum("li"));
  const Resolution &r = l.resolution;
  if (r.result != 1 || r.text != loaded) {
    // What the library gives stands in a file that tcap does not see, or
    // the two read the files otherwise.  (Where they agree, a file unseen
    // could only have held the same entry, which the warning of a pipe
    // ahead of the lookup leaves open.)
    std::vector<std::size_t> unread;
    for (std::size_t f = 0; f < l.databases.size(); ++f)
      if (!unreadable(l.databases[f]).empty()) unread.push_back(f);
    if (!unread.empty()) return unplaced(term, l, unread);
    return "from: unknown (tcap reads the files other than the library does)\n";
  }
  const std::vector<Place> &chain = r.chain;
  // A built entry's first lookup finds the terminal's own entry; an entry
  // from TERMCAP is its own first level.
  std::string_view text = l.from_termcap ? std::string_view(environment("TERMCAP")) : "";
  std::size_t i = 0;
  if (!l.from_termcap) text = l.entry(chain[i++])->text;
  // Which levels the library took from an index: a level found in an
  // index comes with the rest of its chain expanded, all of it in that file.
  // An index that the library passes over is named with its reason.
  bool indexed = false;
  auto where = [&](std::size_t level, const std::string &name) {
    const std::string &path = l.databases[chain[level].file].path;
    if (indexed) return l.where(chain[level]) + " (through " + path + ".cdb)";
    const IndexUse use = index_use(path, name, static_cast<int>(level) + 1);
    indexed = use.answered;
    if (indexed) return l.where(chain[level]) + " (through " + path + ".cdb)";
    if (!use.state.refused) return l.where(chain[level]);
    return l.where(chain[level]) + " (" + use.state.path + " passed over: " + use.state.kind +
           " index: " + use.state.why + ")";
  };
  std::string out = escaped(names_field(text)) + "\n";
  out += "from " + (l.from_termcap ? std::string("$TERMCAP") : where(0, term)) + "\n";
  if (!l.from_termcap) out += imported_from(l, chain[0]);
  for (; i < chain.size(); ++i) {
    Reference ref;
    reference(text, &ref);
    text = l.entry(chain[i])->text;
    out += "tc=" + escaped(ref.name) + " from " + where(i, std::string(ref.name)) + ": " +
           escaped(names_field(text)) + "\n";
  }
  return out;
}

}  // namespace

int run_show(const Invocation &in) {
  if (!in.operands.empty()) return usage("show takes no operands, only -T NAME");
  const char *term = terminal(in);
  if (term == nullptr) return exit_usage;
  // Said before the lookup, which a pipe's writer may hold up.
  if (!refused_name(term))
    for (const std::string &path : search_list().files)
      if (is_pipe(path))
        say("warning: %s; what it holds is gone once read, so tcap cannot show where an entry "
            "in it stands",
            pipe_warning(path).c_str());
  static char entry[entry_max + 1];
  if (!load(term, entry)) return exit_no_terminal;
  const std::string_view e(entry);
  std::string out = provenance(term, e);
  const std::vector<Field> fields = capability_fields(e);
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (!all_blank(e.substr(fields[i].start, fields[i].end - fields[i].start)))
      out += show_field(e, fields, i);  // blank fields: layout of continued lines
  return write_out(out) ? exit_ok : exit_error;
}

}  // namespace tcap
