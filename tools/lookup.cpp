// A terminal looked up through the model, over the files that the library
// searches: which file supplied the entry and each tc= level, and why a
// terminal that the library cannot load fails.
#include "lookup.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "termcap.h"
#include "terminfo.hpp"

#include "tool.hpp"

namespace tcap {

std::string Lookup::where(Place p) const {
  if (p.file == npos) return "$TERMCAP";
  const Entry &e = files[p.file].entries->entries[p.entry];
  return databases[p.file].path + ":" + std::to_string(e.first_line);
}

const Entry *Lookup::entry(Place p) const {
  return p.file == npos ? nullptr : &files[p.file].entries->entries[p.entry];
}

std::string Lookup::compiled_source(Place p) const {
  if (p.file == npos) return "";
  const std::vector<Entry> &all = files[p.file].entries->entries;
  // The comment block ends on the line above the entry; its first line is
  // "# NAME, from FILE".
  std::size_t i = p.entry;
  int line = all[i].first_line;
  while (i > 0 && !all[i - 1].text.empty() && all[i - 1].text[0] == '#' &&
         all[i - 1].last_line == line - 1)
    line = all[--i].first_line;
  if (i == p.entry) return "";
  std::string_view head = all[i].text;
  if (head.substr(0, 2) != "# ") return "";
  head.remove_prefix(2);
  const std::size_t from = head.find(", from ");
  if (from == std::string_view::npos || head.find(' ') < from) return "";
  return std::string(head.substr(from + 7));
}

Lookup look_up(const char *term, int cols, int lines) {
  Lookup l;
  if (refused_name(term)) {
    l.refused = true;  // an empty entry, no file read
    return l;
  }
  l.list = search_list();
  l.databases = read_databases(l.list.files, false);
  for (const Database &db : l.databases) l.files.push_back({db.opens, &db.entries});
  const char *termcap = environment("TERMCAP");
  std::string text;
  if (termcap != nullptr && !names_files(termcap) && carries(termcap, term)) {
    l.from_termcap = true;
    text = std::string(termcap).substr(0, entry_max);
  } else {
    text = built_entry(term, cols, lines);
  }
  l.resolution = resolve(l.files, text);
  return l;
}

std::string Lookup::failure_reason() const {
  if (refused) return "a terminal name cannot hold ':', which ends a name in every entry";
  const Resolution &r = resolution;
  auto who = [&](Place p) {
    const Entry *e = entry(p);
    return e == nullptr ? std::string("$TERMCAP")
                        : "'" + escaped(first_name(e->text)) + "' at " + where(p);
  };
  switch (r.fault) {
    case Fault::none:
      return r.result == 1 ? "tcap's reading finds it (the library and tcap disagree)"
                           : "no file to search";
    case Fault::bad:
      return "bad entry " + who(r.at) + " (no ':' before its last two characters)";
    case Fault::loop: {
      if (!r.cycle)
        return "tc= chain of more than " + std::to_string(depth_max) + " nested lookups";
      std::string how = "tc= chain loops:";
      for (std::size_t i = 0; i < r.chain.size(); ++i)
        how += (i == 0 ? " " : " -> ") + escaped(first_name(entry(r.chain[i])->text));
      return how;
    }
    case Fault::missing:
      break;
  }
  // The files searched; more than three that cannot be read are counted.
  std::string searched;
  std::size_t unread = 0;
  for (const Database &db : databases) unread += !db.opens && !db.path.empty();
  for (const Database &db : databases)
    if (!db.path.empty() && (db.opens || unread <= 3))
      searched += (searched.empty() ? "" : ", ") + db.path +
                  (db.opens ? "" : " (" + unread_cause(db.path, db.error) + ")");
  if (unread > 3)
    searched +=
        (searched.empty() ? "" : ", ") + std::to_string(unread) + " files that cannot be read";
  if (r.chain.empty() && !from_termcap) {
    if (r.name.size() > name_max)
      return "the name is longer than " + std::to_string(name_max) + " characters";
    return searched.empty() ? "no file to search" : "no entry of that name in " + searched;
  }
  const std::string what =
      r.name.size() > name_max
          ? "names more than " + std::to_string(name_max) + " characters"
          : "does not resolve: no entry named '" + escaped(r.name) + "'";
  return "tc=" + escaped(r.name) + " of " + who(r.at) + " " + what;
}

std::vector<std::string> Lookup::hints(const char *term) const {
  std::vector<std::string> out;
  if (refused) return out;
  const char *variable = list.from == SearchList::From::termcap ? "TERMCAP" : "TERMPATH";
  if (list.from != SearchList::From::home) {
    // A name with ':' past a drive (/a:/b) that names nothing: a list
    // written as other systems write theirs.
    for (const std::string &name : list.files) {
      const std::size_t drive = name.size() > 2 && name[1] == ':' ? 2 : 0;  // c:/...
      const std::size_t colon = name.find(':', drive);
      struct stat st;
      if (colon != npos && stat(name.c_str(), &st) != 0) {
        out.push_back(std::string(variable) + " separates names with blanks or ';', not ':' ('" +
                      escaped(name) + "' is one name)");
        break;
      }
    }
    if (list.cut)
      out.push_back(std::string(variable) + " is longer than " + std::to_string(path_max) +
                    " characters: the names past that are never searched");
    if (list.dropped > 0)
      out.push_back(std::string(variable) + " holds " + std::to_string(list.dropped) + " name" +
                    (list.dropped == 1 ? "" : "s") + " past the " + std::to_string(files_max) +
                    "st, never searched");
  }
  const char *termcap = environment("TERMCAP");
  if (termcap != nullptr && !from_termcap &&
      (strncmp(termcap, "./", 2) == 0 || strncmp(termcap, "../", 3) == 0 || termcap[0] == '~'))
    out.push_back("TERMCAP is read as an entry, not a file: it names files only when it begins "
                  "with '/', '\\' or a drive such as c:/");
  if (resolution.fault == Fault::missing && resolution.chain.empty() && !from_termcap)
    for (const std::string &folder : terminfo::search_folders(nullptr))
      if (const std::string path = terminfo::find_in(folder, term); !path.empty()) {
        out.push_back("a compiled terminfo entry of that name is at " + path +
                      ": 'tcap import " + std::string(term) + "' converts it");
        break;
      }
  return out;
}

namespace {
std::string loaded;  // the terminal of the last load()
}  // namespace

std::string own_names() {
  const Lookup l = look_up(loaded.c_str(), tgetnum("co"), tgetnum("li"));
  if (l.from_termcap) return std::string(names_field(environment("TERMCAP")));
  if (l.resolution.result != 1 || l.resolution.chain.empty()) return loaded;
  return std::string(names_field(l.entry(l.resolution.chain[0])->text));
}

bool load(const char *term, char *entry) {
  loaded = term;
  // The library's own messages are left out: the one line of ours names
  // the cause.
  fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  if (null >= 0) close(null);
  const int result = tgetent(entry, term);
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  if (result == 1) return true;
  const Lookup l = look_up(term);
  std::string why = l.failure_reason();
  for (const std::string &hint : l.hints(term)) why += "; " + hint;
  say("cannot load terminal '%s': %s", term, why.c_str());
  return false;
}

}  // namespace tcap
