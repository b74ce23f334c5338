// A terminal looked up through the model, over the files that the library
// searches: which file supplied the entry and each tc= level, and why a
// terminal that the library cannot load fails.
#include "lookup.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "termcap.h"
#include "terminfo.hpp"

#include "tool.hpp"

namespace tcap {

namespace {

// A pipe of the search list that this process holds open as descriptor
// `fd` (/dev/stdin, /dev/fd/N, /proc/self/fd/N: a shell's process
// substitution, or standard input).  The library reads it by that name,
// and once read it is gone; so load() reads it first into a file in memory
// that takes the descriptor's place while the library looks up: both read
// the same bytes, and tcap can say what the lookup found in them.
struct PipeCopy {
  std::string path;
  int fd = -1;
  int pipe = -1;       // the pipe itself, while the copy stands in for it
  bool whole = false;  // `data` holds all that the pipe held
  std::string data;
};
std::vector<PipeCopy> pipe_copies;

int descriptor_of(const std::string &path) {
  if (path == "/dev/stdin") return STDIN_FILENO;
  for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (path.size() <= prefix.size() || path.size() > prefix.size() + 6 ||
        path.compare(0, prefix.size(), prefix) != 0)
      continue;
    const std::string digits = path.substr(prefix.size());
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return atoi(digits.c_str());
  }
  return -1;
}

// Reads the pipe at c->fd to its end into a file in memory, and puts that
// file in its place; the bytes are kept while they fit what tcap reads.
void stand_in(PipeCopy *c) {
  const int copy = memfd_create("tcap-pipe", MFD_CLOEXEC);
  if (copy < 0) return;
  c->whole = true;
  static char buf[65536];
  for (;;) {
    const ssize_t n = read(c->fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    write_all(copy, buf, static_cast<std::size_t>(n));
    if (c->data.size() + static_cast<std::size_t>(n) > input_max) c->whole = false;
    if (c->whole) c->data.append(buf, static_cast<std::size_t>(n));
  }
  if (!c->whole) std::string().swap(c->data);
  c->pipe = dup(c->fd);
  if (c->pipe < 0 || dup2(copy, c->fd) < 0) c->whole = false;
  close(copy);
}

// Copies of the pipes of the search list that this process holds, each
// named once, stand in for them until put_back_pipes(); only those that a
// lookup of `term` reaches, so that a pipe that the library would leave
// alone is not read (its writer may never finish, and -S may read it).
void stand_in_for_pipes(const char *term) {
  pipe_copies.clear();
  if (refused_name(term)) return;
  const SearchList list = search_list();
  std::vector<int> held;
  for (const std::string &p : list.files) held.push_back(descriptor_of(p));
  for (std::size_t i = 0; i < held.size(); ++i) {
    struct stat st{};
    const int fd = held[i];
    if (fd < 0 || std::count(held.begin(), held.end(), fd) != 1 || fstat(fd, &st) != 0 ||
        !S_ISFIFO(st.st_mode))
      continue;
    // The lookup ends in the files before this one: the library never
    // opens it, nor any after it.
    const Resolution r = look_up(term).resolution;
    if (r.result == 1 && std::all_of(r.chain.begin(), r.chain.end(),
                                     [&](Place p) { return p.file == npos || p.file < i; }))
      return;
    PipeCopy c;
    c.path = list.files[i];
    c.fd = fd;
    stand_in(&c);
    pipe_copies.push_back(std::move(c));
  }
}

// The pipes in their places again, read to their end as the library would
// have left them.
void put_back_pipes() {
  for (PipeCopy &c : pipe_copies)
    if (c.pipe >= 0) {
      dup2(c.pipe, c.fd);
      close(c.pipe);
      c.pipe = -1;
    }
}

}  // namespace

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
  if (refused_name(term)) {  // an empty entry, no file read
    l.refused = term[0] == '\0'
                    ? "the name is empty, and names no terminal: set TERM or give -T NAME"
                    : "a terminal name cannot hold ':', which ends a name in every entry";
    return l;
  }
  l.list = search_list();
  l.databases = read_databases(l.list.files, false);
  // A pipe that load() copied is read from its copy.
  for (Database &db : l.databases)
    for (const PipeCopy &c : pipe_copies)
      if (c.whole && c.path == db.path) {
        db.opens = true;
        db.error.clear();
        db.entries = read_entries(c.data);
      }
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
  if (refused) return refused;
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
    if (searched.empty()) return "no file to search";
    // What the library read in a pipe is out of tcap's sight: the entry
    // may be there, with a tc= that fails.
    const bool unseen = std::any_of(databases.begin(), databases.end(), [](const Database &db) {
      return !db.opens && is_pipe(db.path);
    });
    return "no entry of that name in " + searched +
           (unseen ? "; or the entry is in the pipe, with a tc= that does not resolve" : "");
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
    auto missing = [](const std::string &name) {
      struct stat st;
      return stat(name.c_str(), &st) != 0;
    };
    // The first character always belongs to the first name, a blank or a
    // ';' too.
    const char *value = environment(variable);
    if (value != nullptr && (value[0] == ' ' || value[0] == ';') && !list.files.empty() &&
        missing(list.files[0]))
      out.push_back(std::string(variable) + " begins with '" + value[0] +
                    "', which the library takes as the first character of the first name ('" +
                    escaped(list.files[0]) + "')");
    for (const char separator : {':', '\t'})
      for (const std::string &name : list.files) {
        const std::size_t drive = name.size() > 2 && name[1] == ':' ? 2 : 0;  // c:/...
        if (name.find(separator, drive) != npos && missing(name)) {
          out.push_back(std::string(variable) + " separates names with blanks or ';', not " +
                        (separator == ':' ? "':'" : "tabs") + " ('" + escaped(name) +
                        "' is one name)");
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
  stand_in_for_pipes(term);
  const int result = tgetent(entry, term);
  put_back_pipes();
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
