// tcap import's files (import_into.hpp).
#include "import_into.hpp"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "temp_file.hpp"

namespace tcap::import {
namespace {

// The same file, or the same name of one that does not exist yet.
bool same_file(const std::string &a, const std::string &b) {
  struct stat sa, sb;
  if (a == b) return true;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The files of in.databases for the model, and the names each carries: the
// names, not the description, which nobody looks a terminal up by.
void take_names(Installed &in) {
  for (std::size_t i = 0; i < in.databases.size(); ++i) {
    const Database &db = in.databases[i];
    in.files.push_back({db.opens, &db.entries});
    for (const Entry &e : db.entries.entries)
      for (const std::string_view name : lookup_names(e.text)) in.carried.emplace(name, i);
  }
}

}  // namespace

Installed installed(const std::string &into) {
  Installed in;
  const SearchList list = search_list();
  in.user = user_file(environment("HOME"), false);
  auto from = list.files.end();
  if (!into.empty())
    from = std::find_if(list.files.begin(), list.files.end(),
                        [&](const std::string &f) { return same_file(f, into); });
  const auto user = std::find(list.files.begin(), list.files.end(), in.user);
  // The entries go into FILE, or without one into the per-user file; they
  // hide something only where the search reaches that file.
  const auto target = into.empty() ? user : from;
  if (target != list.files.end()) {
    in.target = *target;
    in.earlier = read_databases({list.files.begin(), target}, false);
    for (const Database &db : in.earlier) in.earlier_files.push_back({db.opens, &db.entries});
  }
  if (from == list.files.end()) from = user;
  from = from == list.files.end() ? list.files.begin() : from + 1;
  in.databases = read_databases({from, list.files.end()}, false);
  take_names(in);
  return in;
}

Installed curated(const std::string &path) {
  Installed in;
  in.databases = read_databases({path}, false);
  take_names(in);
  return in;
}

bool open_into(const char *file, Into *in) {
  in->given = file;
  in->path = file;
  struct stat lst;
  if (lstat(file, &lst) != 0) {
    if (errno != ENOENT) return say("%s: %s", file, std::strerror(errno)), false;
    return true;
  }
  if (S_ISLNK(lst.st_mode)) {
    char real[PATH_MAX];
    if (realpath(file, real) == nullptr)
      return say("%s: a symbolic link to nothing that can be read (%s)", file,
                 std::strerror(errno)),
             false;
    in->path = real;
  }
  if (stat(in->path.c_str(), &in->st) != 0) return say("%s: %s", file, std::strerror(errno)), false;
  std::string data, why;
  if (!read_input(in->path.c_str(), &data, &why, false, false))
    return say("%s: %s", file, why.c_str()), false;
  in->exists = true;
  if (!data.empty()) {
    const FileEntries before = read_entries(data);
    // Text after the last line feed, or a backslash that joins the end of
    // the file: the line feed and the blank line below end that entry.
    if (before.unread_line != 0)
      say("%s:%d: the file ends inside this entry; a line feed ends it now", file,
          before.unread_line);
    if (data.back() != '\n') data += '\n';
    data += '\n';
  }
  for (const Entry &e : read_entries(data).entries) {
    if (e.rest || e.text.empty() || e.text[0] == '#') continue;
    // Every name, the description too: a lookup matches any of them.
    for (const std::string_view n : names(e.text))
      if (!n.empty()) in->names.emplace(std::string(n), e.first_line);
  }
  in->text = std::move(data);
  return true;
}

bool write_into(const Into &in, const std::string &added) {
  const std::size_t slash = in.path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : in.path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? in.path : in.path.substr(slash + 1);
  std::string temp = (slash == std::string::npos ? "" : dir) + "." + base + ".tcap-XXXXXX";
  // Until it is renamed or removed, a signal that ends the program removes
  // the copy first: an interrupted import leaves FILE as it was, and no
  // copy beside it.
  const int fd = make_temp(temp.data());
  if (fd < 0) return say("cannot write %s: %s", in.given.c_str(), std::strerror(errno)), false;
  mode_t mode = in.st.st_mode & 07777;
  if (!in.exists && in.mode != 0) {
    mode = in.mode;
  } else if (!in.exists) {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  const std::string text = in.text + added;
  bool ok = fchmod(fd, mode) == 0;
  if (ok && in.exists && (in.st.st_uid != geteuid() || in.st.st_gid != getegid()))
    (void)!fchown(fd, in.st.st_uid, in.st.st_gid);
  ok = ok && write_all(fd, text.data(), text.size()) && fsync(fd) == 0;
  const int err = errno;
  ok = close(fd) == 0 && ok;
  struct stat now;
  const bool there = stat(in.path.c_str(), &now) == 0;
  const bool changed = in.exists ? !there || now.st_dev != in.st.st_dev ||
                                       now.st_ino != in.st.st_ino ||
                                       now.st_size != in.st.st_size ||
                                       now.st_mtim.tv_sec != in.st.st_mtim.tv_sec ||
                                       now.st_mtim.tv_nsec != in.st.st_mtim.tv_nsec
                                 : there;
  if (ok && changed) {
    unlink(temp.c_str());
    release_temp();
    say("%s changed while the import ran; nothing added to it", in.given.c_str());
    return false;
  }
  if (!ok || rename(temp.c_str(), in.path.c_str()) != 0) {
    say("cannot write %s: %s", in.given.c_str(), std::strerror(ok ? errno : err));
    unlink(temp.c_str());
    release_temp();
    return false;
  }
  release_temp();
  // The new name on the disk too.
  if (const int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
    fsync(d);
    close(d);
  }
  return true;
}

bool replace_whole(const std::string &path, const std::string &text) {
  Into in;
  in.given = in.path = path;
  in.mode = 0644;
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    std::error_code ec;
    std::filesystem::create_directories(path.substr(0, slash), ec);
    if (ec) return say("cannot make the folder of %s: %s", path.c_str(), ec.message().c_str()), false;
  }
  in.exists = stat(path.c_str(), &in.st) == 0;
  return write_into(in, text);
}

}  // namespace tcap::import
