// tcap import [-d DIR] [--force] [--into FILE] [--all | NAME...]: compiled
// terminfo entries written as entries of our own format on standard output,
// or added to FILE where it does not carry their names yet.
#include "tool.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "import_entry.hpp"
#include "import_folders.hpp"
#include "import_into.hpp"
#include "index_writer.hpp"
#include "terminfo.hpp"

namespace tcap {
namespace {

using import::bad_file;
using import::every_entry;
using import::Found;
using import::Installed;
using import::Into;

// Entries that --all does not write.
struct PassedOver {
  long empty = 0;    // no capability that can be written
  long taken = 0;    // every name taken by an entry written before
  long no_name = 0;  // no name that a lookup can carry
};

std::string summary(const import::Stats &s, const PassedOver &passed,
                    const std::vector<std::string> &folders, const char *command) {
  std::string t = "# Imported from the compiled terminfo entries of";
  for (const std::string &f : folders) {
    t += ' ';
    t += import::escape(f);
  }
  long left = 0;
  for (const auto &[why, n] : s.left_out) left += n;
  char line[400];
  std::snprintf(line, sizeof line,
                " by tcap import %s.\n# %ld entries; %ld parameterised strings translated,"
                " %ld strings left out:\n",
                command, s.entries, s.parameterised, left);
  t += line;
  for (const auto &[why, n] : s.left_out) {
    std::snprintf(line, sizeof line, "#   %ld %s\n", n, why.c_str());
    t += line;
  }
  std::snprintf(line, sizeof line,
                "# %ld colour conditionals written as one code: %ld with the same bytes,\n"
                "# %ld in the palette index form, which selects the same palette entry;\n",
                s.colour_exact + s.colour_palette, s.colour_exact, s.colour_palette);
  t += line;
  std::snprintf(line, sizeof line,
                "# %ld extended capabilities left out for names of other than two letters;\n"
                "# %ld capabilities dropped for the length limit.  The comment above each\n"
                "# entry names what it leaves out.\n",
                s.extended_left_out, s.dropped_for_length);
  t += line;
  std::snprintf(line, sizeof line,
                "# %ld entries passed over, named on standard error: %ld with no capability\n"
                "# that can be written, %ld whose names are all taken already, %ld with\n"
                "# no name that a lookup can carry.\n",
                passed.empty + passed.taken + passed.no_name, passed.empty, passed.taken,
                passed.no_name);
  t += line;
  return t;
}

// The names of a compiled entry that a lookup may find it by: those of its
// names field, the description aside, and the name of its file.
std::vector<std::string> names_of(const terminfo::Entry &e, const std::string &path) {
  std::vector<std::string> out;
  std::string_view rest(e.names);
  for (std::size_t bar; (bar = rest.find('|')) != std::string_view::npos;) {
    out.emplace_back(rest.substr(0, bar));
    rest.remove_prefix(bar + 1);
  }
  if (out.empty()) out.emplace_back(rest);
  out.push_back(path.substr(path.rfind('/') + 1));
  return out;
}

// What the command line asks for.
struct Options {
  const char *dir = nullptr;   // -d
  const char *into = nullptr;  // --into
  bool all = false;
  bool system = false;  // --system
  bool force = false;
  std::vector<std::string> names;
};

// Reads the operands after the command word; exit_ok, or the usage error's
// status.
int read_arguments(std::span<char *const> args, Options *o) {
  std::vector<std::string> &names = o->names;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a(args[i]);
    if (a == "-d") {
      if (i + 1 == args.size()) return usage("import: -d needs a folder");
      o->dir = args[++i];
    } else if (a == "--into") {
      if (i + 1 == args.size()) return usage("import: --into needs a file");
      if (o->into != nullptr) return usage("import: --into given twice");
      o->into = args[++i];
      if (o->into[0] == '\0') return usage("import: --into needs a file");
    } else if (a == "--all") {
      o->all = true;
    } else if (a == "--system") {
      o->system = true;
    } else if (a == "--force") {
      o->force = true;
    } else if (a == "--") {
      for (++i; i < args.size(); ++i) names.emplace_back(args[i]);
    } else if (!a.empty() && a[0] == '-') {
      return usage("import: unknown option '%s'", args[i]);
    } else {
      names.emplace_back(a);
    }
  }
  if (o->system && (o->all || o->force || o->into != nullptr || !names.empty()))
    return usage("import: --system takes no names, --all, --force or --into");
  if (o->all && !names.empty()) return usage("import: give --all or names, not both");
  if (!o->all && !o->system && names.empty())
    return usage("import: missing terminal name, --all or --system");
  return exit_ok;
}

// The folders, each after a blank, for the messages that name them.
std::string searched(const std::vector<std::string> &folders) {
  std::string where;
  for (const std::string &f : folders) where += " " + f;
  return where;
}

// The summary's lines on the names and entries that --all left out because
// the files searched after the per-user one carry them, and, `into` FILE,
// because FILE carries them.
std::string left_out_lines(const Installed &before, std::size_t installed_names,
                           long installed_entries, bool into, std::size_t into_names,
                           long into_entries, bool system) {
  std::string files;
  for (const Database &db : before.databases) files += " " + import::escape(db.path);
  char line[300];
  std::snprintf(line, sizeof line,
                system ? "# %zu names left out that the system database carries, searched ahead\n"
                         "# of this file, %ld entries left out whole for that:\n"
                         "#  %s\n"
                       : "# %zu names left out that load already from the files searched after the\n"
                         "# per-user one, %ld entries left out whole for that (--force writes them):\n"
                         "#  %s\n",
                installed_names, installed_entries, files.empty() ? " none" : files.c_str());
  std::string out = line;
  if (into) {
    std::snprintf(line, sizeof line,
                  "# %zu names left out that the file added to carries already, %ld entries\n"
                  "# left out whole for that, named on standard error.\n",
                  into_names, into_entries);
    out += line;
  }
  return out;
}

// --all: every entry of the folders that exist, behind a summary, into
// *text.
int import_all(const std::vector<std::string> &folders, const Installed &before, bool force,
               const Into *into, std::string *text, bool system = false) {
  std::set<std::string> taken;
  // Names that load from the files after the per-user one are left out,
  // unless forced: an imported entry would hide theirs.
  if (!force)
    for (const auto &[name, file] : before.carried) taken.emplace(name);
  // So are the names that FILE carries, forced or not.
  if (into != nullptr)
    for (const auto &[name, line] : into->names) taken.emplace(name);
  import::Stats stats;
  std::vector<std::string> present;
  for (const std::string &f : folders) {
    struct stat st;
    if (stat(f.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) present.push_back(f);
  }
  if (present.empty()) {
    say("no compiled terminfo folder; searched:%s", searched(folders).c_str());
    return exit_no_terminal;
  }
  std::string body;
  PassedOver passed_over;
  std::set<std::string> installed_names;
  long installed_entries = 0, into_entries = 0;
  std::set<std::string> into_names;
  for (const Found &f : every_entry(present)) {
    bool any_installed = false, all_installed = true;
    const std::vector<std::string> names = names_of(f.entry, f.path);
    for (const std::string &n : names) {
      if (!before.carries(n)) {
        all_installed = false;
      } else if (!force && installed_names.insert(n).second) {
        any_installed = true;
      }
    }
    const std::string in_file = into != nullptr ? into->carried(names) : std::string();
    std::string entry;
    const import::Result r = import::convert_entry(f.entry, f.path, &taken, &entry, &stats);
    if (!in_file.empty() && r != import::Result::empty && r != import::Result::no_name) {
      for (const std::string &n : names)
        if (into->names.count(n) != 0) into_names.insert(n);
      if (r == import::Result::written) {
        say("%s: names left out, %s carries them: %s", import::escape(f.path).c_str(),
            into->given.c_str(), in_file.c_str());
        entry.insert(entry.find('\n') + 1, "# left out, names that " + import::escape(into->given) +
                                               " carries already: " + in_file + "\n");
      } else {
        say("%s: left out, %s carries it: %s", import::escape(f.path).c_str(),
            into->given.c_str(), in_file.c_str());
        ++into_entries;
        continue;
      }
    }
    if (r == import::Result::written) {
      body += entry + "\n";
    } else if (r == import::Result::taken && any_installed && all_installed) {
      ++installed_entries;
    } else {
      const char *why = "no capability of the entry can be written";
      if (r == import::Result::taken) why = "every name of it is taken already";
      if (r == import::Result::no_name) why = "no name that a lookup can carry";
      ++(r == import::Result::empty   ? passed_over.empty
         : r == import::Result::taken ? passed_over.taken
                                      : passed_over.no_name);
      say("%s: passed over: %s", import::escape(f.path).c_str(), why);
    }
  }
  const std::string head =
      summary(stats, passed_over, present, system ? "--system" : "--all") +
      left_out_lines(before, installed_names.size(), installed_entries, into != nullptr,
                     into_names.size(), into_entries, system);
  // Into FILE, nothing at all when no entry is new.
  if (into == nullptr || stats.entries > 0) *text = head + "\n" + body;
  return exit_ok;
}

// The compiled entry of `name` from the first folder that holds one, and
// its file; says why and returns false when there is none or it is bad.
bool read_named(const std::string &name, const std::vector<std::string> &folders,
                std::string *path, terminfo::Entry *entry) {
  for (const std::string &f : folders)
    if (*path = terminfo::find_in(f, name); !path->empty()) break;
  if (path->empty()) {
    say("no compiled terminfo entry for '%s'; searched:%s", name.c_str(),
        searched(folders).c_str());
    return false;
  }
  std::string why;
  if (!terminfo::read_file(*path, entry, &why)) {
    bad_file(*path, why);
    return false;
  }
  return true;
}

// NAME...: each entry named, in the order given, into *text.
int import_named(const std::vector<std::string> &names, const std::vector<std::string> &folders,
                 const Installed &before, bool force, const Into *into, std::string *out) {
  std::set<std::string> taken;
  if (into != nullptr)
    for (const auto &[name, line] : into->names) taken.emplace(name);
  import::Stats stats;
  int status = exit_ok;
  bool first = true;
  for (const std::string &name : names) {
    std::string path;
    terminfo::Entry entry;
    if (!read_named(name, folders, &path, &entry)) {
      status = exit_no_terminal;
      continue;
    }
    const std::vector<std::string> all_names = names_of(entry, path);
    const std::string in_file = into != nullptr ? into->carried(all_names) : std::string();
    // FILE carries the name asked for: nothing to add.
    if (into != nullptr && into->names.count(name) != 0) {
      say("%s: left out, %s carries it: %s", import::escape(path).c_str(), into->given.c_str(),
          in_file.c_str());
      continue;
    }
    // The name asked for is written, with a warning when it loads from
    // the files searched after the one it goes into; its other names that
    // load from there are left out.
    if (const std::string file = before.loads_from(name); !file.empty() && !before.target.empty())
      say("%s already loads from %s; an entry imported into %s would hide that one",
          name.c_str(), file.c_str(), before.target.c_str());
    if (const std::string file = before.hidden_by(name); !file.empty())
      say("warning: %s loads from %s, which is searched before %s: the entry imported there "
          "is not seen",
          name.c_str(), file.c_str(), before.target.c_str());
    std::set<std::string> blocked = taken;
    if (!force)
      for (const auto &[n, file] : before.carried)
        if (n != name) blocked.insert(n);
    std::string text;
    const import::Result r = import::convert_entry(entry, path, &blocked, &text, &stats);
    for (const std::string &n : blocked)
      if (n == name || force || !before.carries(n)) taken.insert(n);
    std::vector<std::string> held;
    for (const std::string &n : all_names)
      if (!force && n != name && before.carries(n) &&
          std::find(held.begin(), held.end(), n) == held.end())
        held.push_back(n);
    if (r == import::Result::written && !held.empty()) {
      std::string line = "# left out, names that load already from the files after the "
                         "per-user one:";
      for (const std::string &n : held) line += " " + n;
      text.insert(text.find('\n') + 1, line + "\n");
    }
    if (r == import::Result::written && !in_file.empty()) {
      say("%s: names left out, %s carries them: %s", import::escape(path).c_str(),
          into->given.c_str(), in_file.c_str());
      text.insert(text.find('\n') + 1, "# left out, names that " + import::escape(into->given) +
                                            " carries already: " + in_file + "\n");
    }
    if (r == import::Result::empty) {
      say("%s: no capability of the entry can be written", path.c_str());
      status = exit_no_terminal;
      continue;
    }
    if (r == import::Result::no_name || r == import::Result::taken) {
      if (!in_file.empty()) {
        say("%s: left out, %s carries it: %s", import::escape(path).c_str(),
            into->given.c_str(), in_file.c_str());
      } else if (taken.count(name) == 0) {  // else written already, under another name
        say("%s: no name of the entry can be looked up", path.c_str());
        status = exit_no_terminal;
      }
      continue;
    }
    if (!first) *out += '\n';
    *out += text;
    first = false;
  }
  return status;
}

// --system: every compiled entry of the machine's terminfo folders (or -d
// DIR) whose names the system database does not carry, written whole into
// the imported database that the library searches last, and indexed.
// Quiet when all is well; the entries passed over are named, with why.
int import_system(const char *dir) {
  const std::string target = imported_path(true);
  if (target.empty()) {
    say("import: this build searches no imported database; --system has nowhere to write");
    return exit_error;
  }
  const std::vector<std::string> folders =
      dir != nullptr ? std::vector<std::string>{dir} : terminfo::system_folders();
  std::string text;
  const int status = import_all(folders, import::curated(database_path()), false, nullptr,
                                &text, true);
  if (status != exit_ok) return status;
  if (!import::replace_whole(target, text)) return exit_error;
  if (std::string error; !write_index(target, error))
    say("warning: %s.cdb not written: %s; lookups scan %s", target.c_str(), error.c_str(),
        target.c_str());
  return exit_ok;
}

}  // namespace

int run_import(const Invocation &in) {
  Options o;
  if (const int status = read_arguments(in.operands, &o); status != exit_ok) return status;
  if (o.system) return import_system(o.dir);
  Into into;
  if (o.into != nullptr && !import::open_into(o.into, &into)) return exit_error;
  const Into *target = o.into != nullptr ? &into : nullptr;
  const std::vector<std::string> folders = terminfo::search_folders(o.dir);
  const Installed before = import::installed(target != nullptr ? into.path : std::string());
  std::string text;
  const int status = o.all ? import_all(folders, before, o.force, target, &text)
                           : import_named(o.names, folders, before, o.force, target, &text);
  if (target == nullptr) return write_out(text) ? status : exit_error;
  if (text.empty()) {
    if (status == exit_ok) say("nothing added to %s", into.given.c_str());
    return status;
  }
  if (!import::write_into(into, text)) return exit_error;
  // The file's index, made anew (by the name that the library is given,
  // FILE.cdb beside it): an index left as it was would be stale, and the
  // lookups would scan the whole file.
  if (std::string error; !write_index(into.given, error))
    say("warning: %s.cdb not written: %s; lookups scan %s", into.given.c_str(), error.c_str(),
        into.given.c_str());
  return status;
}

}  // namespace tcap
