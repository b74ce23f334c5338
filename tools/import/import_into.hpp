// tcap import's files (import_into.cpp): those that a lookup searches
// after the one an entry goes into, and --into FILE, read and then replaced
// whole.
#pragma once

#include <sys/stat.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tool.hpp"

namespace tcap::import {

// The files searched after the per-user one, as the environment names them
// (by default the installed database), and the names their entries carry.
// An entry put into the per-user file comes before theirs and hides it.
struct Installed {
  std::vector<Database> databases;
  std::vector<File> files;
  std::map<std::string, std::size_t, std::less<>> carried;  // name -> file
  std::string user;  // the per-user file, "" without one
  // The file that the entries go into (FILE of --into, else the per-user
  // file) as the search list names it; "" when the search does not reach it.
  std::string target;

  // The files searched before the target, where an entry hides the one
  // imported.
  std::vector<Database> earlier;
  std::vector<File> earlier_files;

  bool carries(std::string_view name) const { return carried.find(name) != carried.end(); }
  // The file that `name` loads from, or "".
  std::string loads_from(const std::string &name) const { return first(databases, files, name); }
  // The file searched before the target that `name` loads from, or "".
  std::string hidden_by(const std::string &name) const {
    return first(earlier, earlier_files, name);
  }

 private:
  static std::string first(const std::vector<Database> &dbs, const std::vector<File> &fs,
                           const std::string &name) {
    const Resolution r = resolve(fs, built_entry(name, 80, 24));
    if (r.result != 1 || r.chain.empty() || r.chain.front().file == npos) return "";
    return dbs[r.chain.front().file].path;
  }
};

// `into`: the file that the entries go into (--into), when given; the files
// after it count, when the list holds it.
Installed installed(const std::string &into);

// The system database at `path` alone, for --system: the imported database
// leaves out the names it carries.
Installed curated(const std::string &path);

// --into FILE: the file that the entries go into, as it stands, and the
// names that its entries carry.  An entry is added only under names that
// FILE does not carry yet, so that FILE stays free of names carried twice.
struct Into {
  std::string given;  // FILE as the command line names it
  std::string path;   // the file replaced: FILE, or where its symbolic links lead
  bool exists = false;
  struct stat st{};
  mode_t mode = 0;   // a new FILE's mode; 0: 0666 less the umask
  std::string text;  // its bytes, then what ends its last entry and a blank line
  std::map<std::string, int, std::less<>> names;  // name -> line

  // The names of `candidates` that FILE carries, as "NAME (line N)".
  std::string carried(const std::vector<std::string> &candidates) const {
    std::string list;
    std::set<std::string> seen;
    for (const std::string &n : candidates)
      if (const auto it = names.find(n); it != names.end() && seen.insert(n).second)
        list += (list.empty() ? "" : ", ") + escaped(n) + " (line " +
                std::to_string(it->second) + ")";
    return list;
  }
};

// Reads FILE; says why and returns false when it cannot be added to.  A
// missing FILE is created, empty at first.
bool open_into(const char *file, Into *in);

// Replaces FILE by a copy of it with `added` at the end: written beside it
// and renamed over it, so that a program that reads FILE meanwhile sees the
// old file or the new one whole, and a failure leaves FILE as it was.  The
// copy keeps FILE's mode (and owner, where allowed); a new FILE gets 0666
// less the umask.  FILE changed since it was read is left alone.
bool write_into(const Into &in, const std::string &added);

// Replaces the file at `path` whole by `text` as write_into does, creating
// its folder and the file (0644, readable by every user whatever the umask)
// when they are not there; an existing file keeps its mode and owner.
bool replace_whole(const std::string &path, const std::string &text);

}  // namespace tcap::import
