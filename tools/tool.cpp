// What the commands share: messages, output, the terminal's name, the files
// the library searches and reading input files.
#include "tool.hpp"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "termcap.h"

namespace tcap {

namespace {

// The message is written readable as a whole, so that a name or a file
// name in it, whatever bytes it holds, shows escaped on the one line and
// sends nothing to the terminal.
void vsay(const char *fmt, va_list ap) {
  va_list again;
  va_copy(again, ap);
  const int n = vsnprintf(nullptr, 0, fmt, again);
  va_end(again);
  std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) vsnprintf(text.data(), text.size() + 1, fmt, ap);
  const std::string line = "tcap: " + readable(text) + "\n";
  fputs(line.c_str(), stderr);
}

bool privileged() { return getauxval(AT_SECURE) != 0; }

std::string real_path(const char *path) {
  char buf[PATH_MAX];
  return realpath(path, buf) != nullptr ? std::string(buf) : std::string();
}

}  // namespace

const char *environment(const char *name) { return privileged() ? nullptr : getenv(name); }

std::string database_path() {
  if (TCAP_SYSTEM_DATABASE[0] != '\0') return TCAP_SYSTEM_DATABASE;
  // Installed (or built: the build folder has the installed layout), the
  // database stands at a fixed place relative to this executable, wherever
  // the tree was installed or moved to.
  const std::string self = real_path("/proc/self/exe");
  if (TCAP_DATABASE_FROM_BINDIR[0] != '\0' && !self.empty()) {
    const std::filesystem::path beside =
        (std::filesystem::path(self).parent_path() / TCAP_DATABASE_FROM_BINDIR).lexically_normal();
    if (access(beside.c_str(), R_OK) == 0) return beside.string();
  }
  return TCAP_DATABASE_INSTALLED;
}

std::string imported_path(bool writing) {
  if (TCAP_IMPORTED_INSTALLED[0] == '\0') return "";
  // As the database: beside this executable in an installed or built tree
  // whose state folder lies under its prefix, else the configured path.
  // The import writes the tree's own.
  const std::string self = real_path("/proc/self/exe");
  if (TCAP_IMPORTED_FROM_BINDIR[0] != '\0' && !self.empty()) {
    const std::filesystem::path beside =
        (std::filesystem::path(self).parent_path() / TCAP_IMPORTED_FROM_BINDIR).lexically_normal();
    if (writing || access(beside.c_str(), F_OK) == 0) return beside.string();
  }
  return TCAP_IMPORTED_INSTALLED;
}

void say(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsay(fmt, ap);
  va_end(ap);
}

int usage(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsay(fmt, ap);
  va_end(ap);
  fputs("Try 'tcap --help' for more information.\n", stderr);
  return exit_usage;
}

bool write_out(std::string_view text) {
  if (fwrite(text.data(), 1, text.size(), stdout) == text.size() && fflush(stdout) == 0)
    return true;
  say("cannot write to standard output: %s", strerror(errno));
  return false;
}

bool write_all(int fd, const char *p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

std::string escaped(std::string_view s, bool value) { return value ? encode(s) : readable(s); }

const char *terminal(const Invocation &in) {
  const char *term = in.term != nullptr ? in.term : getenv("TERM");
  // An empty name (TERM=) is the library's to refuse, as a load that fails.
  if (term == nullptr) {
    usage("no terminal named: set TERM or give -T NAME");
    return nullptr;
  }
  return term;
}

SearchList search_list() {
  SearchList out;
  const char *termcap = environment("TERMCAP");
  const char *termpath = environment("TERMPATH");
  if (termcap != nullptr && names_files(termcap)) {
    out.from = SearchList::From::termcap;
  } else if (termpath != nullptr) {
    out.from = SearchList::From::termpath;
  } else {
    // The library keeps the system database in its list, and the per-user
    // file only when both fit; which fit depends on the name the library
    // gives the system database, which may differ from the tool's.
    const std::string user = user_file(environment("HOME"), privileged());
    const void *library = reinterpret_cast<const void *>(&tgetent);
    const std::string system = library_database(library);
    const std::string imported = library_imported(library, system);
    if (!user.empty() && user_file_fits(user, system, imported)) out.files.push_back(user);
    if (!system.empty()) out.files.push_back(database_path());
    if (!imported.empty()) out.files.push_back(imported_path(false));
    if (out.files.empty()) out.files.emplace_back();
    return out;
  }
  FileList list = split_list(out.from == SearchList::From::termcap ? termcap : termpath);
  out.files = std::move(list.names);
  out.dropped = list.dropped;
  out.cut = list.cut;
  return out;
}

bool read_input(const char *path, std::string *data, std::string *error, bool dash, bool pipes) {
  const bool standard_input = dash && strcmp(path, "-") == 0;
  const int fd = standard_input ? STDIN_FILENO : open_file(path, pipes, error);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = fstat(fd, &st) == 0;
  if (!ok) {
    *error = strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    *error = strerror(EISDIR);
    ok = false;
  } else if (S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= input_max) {
    data->reserve(static_cast<std::size_t>(st.st_size));
  }
  static char buf[65536];
  while (ok) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // Opened without waiting, a file that has nothing to give yet says
      // so: a device behind a file name, such as /proc/kmsg.
      *error = errno == EAGAIN ? "not a regular file or a pipe: a device that would block"
                               : strerror(errno);
      ok = false;
    } else if (data->size() + static_cast<std::size_t>(n) > input_max) {
      *error = "larger than 64 MiB, too large for a terminal database";
      ok = false;
    } else {
      data->append(buf, static_cast<std::size_t>(n));
    }
  }
  if (!standard_input) close(fd);
  if (!ok) {
    data->clear();
    data->shrink_to_fit();
  }
  return ok;
}

std::vector<Database> read_databases(const std::vector<std::string> &paths, bool dash) {
  std::vector<Database> out;
  out.reserve(paths.size());
  for (const std::string &p : paths) {
    Database db;
    db.path = p;
    std::string data, error;
    db.opens = read_input(p.c_str(), &data, &error, dash, false);
    if (db.opens) db.entries = read_entries(data);
    else db.error = std::move(error);
    out.push_back(std::move(db));
  }
  return out;
}

std::string unread_cause(const std::string &path, const std::string &error) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "no such file";
    std::string why = strerror(errno);
    if (!why.empty()) why[0] = static_cast<char>(tolower(static_cast<unsigned char>(why[0])));
    return why;
  }
  if (S_ISFIFO(st.st_mode)) return "a pipe, which the library reads and tcap does not";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (!S_ISREG(st.st_mode)) return "not a regular file or pipe";
  if (static_cast<std::size_t>(st.st_size) > input_max)
    return "too large for tcap to read: over 64 MiB";
  if (error == strerror(EAGAIN) || error == strerror(EWOULDBLOCK))
    return "a device that would block";
  std::string why = error;
  if (!why.empty()) why[0] = static_cast<char>(tolower(static_cast<unsigned char>(why[0])));
  return why;
}

bool is_pipe(const std::string &path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

std::string pipe_warning(const std::string &path) {
  return path + " is a pipe: a lookup reads it to its end, however long its writer takes, "
                "so a writer that never finishes holds the lookup";
}

std::string first_name(std::string_view e) {
  return std::string(e.substr(0, std::min(e.find_first_of("|:"), e.size())));
}

}  // namespace tcap
