// The compiled entries under terminfo folders (import_folders.hpp).
#include "import_folders.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "tool.hpp"

namespace tcap::import {
namespace {

// The terminals people use today go first in --all: a later entry that
// carries one of their names gives it up.
constexpr const char *common_terminals[] = {
    "xterm-256color", "xterm", "tmux-256color", "tmux", "screen-256color", "screen",
    "rxvt-unicode-256color", "rxvt-unicode", "alacritty", "xterm-kitty", "foot", "st-256color",
    "st", "konsole-256color", "konsole", "vte-256color", "vte", "gnome-256color",
    "putty-256color", "putty", "linux", "vt220", "vt100", "vt52", "ansi", "dumb"};

std::vector<std::string> sorted_names(const std::string &folder) {
  std::vector<std::string> out;
  DIR *d = opendir(folder.c_str());
  if (d == nullptr) return out;
  while (const dirent *e = readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      out.emplace_back(e->d_name);
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// A folder of the kernel's own files (/proc, /sys and the like): reading
// them can wait forever or take messages from others (/proc/kmsg).
bool pseudo_files(const std::string &folder) {
  struct statfs fs;
  if (statfs(folder.c_str(), &fs) != 0) return true;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x9fa0:      // proc
    case 0x62656572:  // sysfs
    case 0x64626720:  // debugfs
    case 0x74726163:  // tracefs
    case 0x73636673:  // securityfs
    case 0x27e0eb:    // cgroup
    case 0x63677270:  // cgroup2
    case 0xcafe4a11:  // bpf
    case 0x6e736673:  // nsfs
    case 0x50495045:  // pipefs
    case 0x1cd1:      // devpts
      return true;
  }
  return false;
}

std::string first_name(const std::string &names) { return names.substr(0, names.find('|')); }

}  // namespace

void bad_file(const std::string &path, const std::string &why) {
  say("%s: %s", path.c_str(), why.c_str());
}

std::vector<Found> every_entry(const std::vector<std::string> &folders) {
  std::vector<Found> found;
  std::set<std::pair<dev_t, ino_t>> seen_files;
  std::set<std::string> seen_names;
  for (const std::string &folder : folders) {
    if (pseudo_files(folder)) continue;
    for (const std::string &sub : sorted_names(folder)) {
      const std::string dir = folder + "/" + sub;
      struct stat st;
      if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || pseudo_files(dir)) continue;
      for (const std::string &file : sorted_names(dir)) {
        const std::string path = dir + "/" + file;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!seen_files.insert({st.st_dev, st.st_ino}).second) continue;
        Found f{path, {}};
        std::string why;
        if (!terminfo::read_file(path, &f.entry, &why)) {
          bad_file(path, why);
          continue;
        }
        if (!seen_names.insert(first_name(f.entry.names)).second) continue;
        found.push_back(std::move(f));
      }
    }
  }
  // Stable order: the common terminals, then by primary name.
  auto rank = [](const Found &f) -> std::size_t {
    const std::string name = first_name(f.entry.names);
    for (std::size_t i = 0; i < std::size(common_terminals); ++i)
      if (name == common_terminals[i]) return i;
    return std::size(common_terminals);
  };
  std::stable_sort(found.begin(), found.end(), [&](const Found &a, const Found &b) {
    const std::size_t ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb;
    return first_name(a.entry.names) < first_name(b.entry.names);
  });
  return found;
}

}  // namespace tcap::import
