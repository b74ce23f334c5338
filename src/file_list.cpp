// The list of database files that tgetent searches, built from TERMCAP,
// TERMPATH or HOME and split in place.
#include <string.h>

#include "internal.hpp"
#include "platform.hpp"

// Where the system-wide database is, from the build (CMake is the one place
// that names it): a fixed path, or, when that is empty, the installed
// database, found relative to the folder of the library file and else at its
// configured absolute path.
#if !defined(TERMCAP_SYSTEM_DATABASE) || !defined(TERMCAP_DATABASE_FROM_LIBDIR) || \
    !defined(TERMCAP_DATABASE_INSTALLED)
#error "the build defines TERMCAP_SYSTEM_DATABASE, TERMCAP_DATABASE_FROM_LIBDIR and TERMCAP_DATABASE_INSTALLED"
#endif

namespace {

using internal::max_files;
using internal::path_size;
using internal::Writer;

constexpr char user_file[] = ".termcap";  // in $HOME; none without a home
constexpr char fixed_database[] = TERMCAP_SYSTEM_DATABASE;
constexpr char database_from_libdir[] = TERMCAP_DATABASE_FROM_LIBDIR;
constexpr char installed_database[] = TERMCAP_DATABASE_INSTALLED;

// Rebuilt by every tgetent and used only until it returns, yet kept here
// rather than in tgetent's frame: there the 768 bytes would lie under the
// whole tc= chain and raise the deepest stack of a lookup (38,152 bytes for
// a chain 32 deep, 38,920 with them in the frame).  The lookups of the chain
// are handed the list by pointer.
constinit char path_text[path_size] = {};       // file names, split in place
constinit char *file_list[max_files + 1] = {};  // names in search order, then null
// The name in path_text of the system database beside the library, for
// which the installed one stands in when it is not there (null when the
// list has no such name).
constinit const char *beside_library = nullptr;

bool is_separator(char c) noexcept { return c == ' ' || c == ';'; }

// Splits path_text in place into file_list.  The first character always
// belongs to the first name.
void split_path_text() noexcept {
  int n = 0;
  file_list[n++] = path_text;
  if (path_text[0] != '\0') {
    char *p = path_text + 1;
    while (*p != '\0') {
      if (!is_separator(*p)) {
        ++p;
        continue;
      }
      *p++ = '\0';
      while (is_separator(*p)) ++p;
      if (*p == '\0' || n == max_files) break;
      file_list[n++] = p;
    }
  }
  file_list[n] = nullptr;
}

// path_text from a list of names (TERMCAP or TERMPATH), split into
// file_list.  A list cut short loses the name that the cut went through:
// only whole names are ever opened.
void list_from(const char *names) noexcept {
  Writer w(path_text, path_size);
  w.put(names);
  w.finish();
  if (w.cut && !is_separator(w.next)) {
    char *p = w.out - 1;
    while (p > path_text && !is_separator(*p)) --p;
    *p = '\0';
  }
  split_path_text();
}

// Writes the system-wide database's name: the fixed path when the build set
// one; else the installed database beside the library file (the tree may
// have been installed elsewhere or moved), for which the installed database
// where the build put it stands in when it is not there (stand_in); else
// that one.  Whether it is there is found by the lookup that reads it,
// which asks anyway: the list is built without a call to the system.
// True when the name written is the one beside the library.
bool put_system_database(Writer &w) noexcept {
  if (fixed_database[0] != '\0') {
    w.put(fixed_database);
    return false;
  }
  const char *lib = database_from_libdir[0] != '\0' ? platform::library_file() : nullptr;
  const char *slash = lib != nullptr ? strrchr(lib, '/') : nullptr;
  if (slash != nullptr) {
    Writer beside = w;
    beside.put(lib, slash + 1);
    beside.put(database_from_libdir);
    if (beside.finish()) {
      w = beside;
      return true;
    }
  }
  w.put(installed_database);
  return false;
}

// The default list: the per-user file in HOME, then the system-wide
// database, each a whole name of its own (HOME may hold blanks and
// semicolons).  The system database always keeps its place: when the two
// names do not both fit, the per-user file is left out (a long HOME must
// not leave a program with no database at all).  A system database whose
// name does not fit on its own leaves the per-user file alone.
// With HOME unset or empty there is no per-user file: the current folder
// may be anyone's, and a .termcap planted there would decide what every
// capability sends.  A privileged process lists the system database alone
// too: the per-user file is whatever its caller makes it.
void default_list(const char *home, bool privileged) noexcept {
  // The system database's name is written first, with the whole room to
  // find it in, and moved behind the per-user file when that fits.
  Writer system(path_text, path_size);
  const bool beside = put_system_database(system);
  const int system_len = system.finish() ? static_cast<int>(system.out - path_text) : 0;
  int user_len = 0;
  bool slash = false;
  if (!privileged && home != nullptr && home[0] != '\0') {
    const size_t home_len = strlen(home);
    const char last = home[home_len - 1];
    slash = last != '/' && last != '\\' && last != ':';
    const size_t len = home_len + (slash ? 1 : 0) + sizeof user_file - 1;
    const size_t room = path_size - 1 - (system_len > 0 ? system_len + 1 : 0);
    if (len <= room) user_len = static_cast<int>(len);
  }
  int n = 0;
  if (user_len > 0) {
    if (system_len > 0)
      memmove(path_text + user_len + 1, path_text, static_cast<size_t>(system_len) + 1);
    Writer w(path_text, user_len + 1);
    w.put(home);
    if (slash) w.put("/");
    w.put(user_file);
    w.finish();
    file_list[n++] = path_text;
  }
  if (system_len > 0) file_list[n++] = path_text + (user_len > 0 ? user_len + 1 : 0);
  if (beside && system_len > 0) beside_library = file_list[n - 1];
  if (n == 0) {
    path_text[0] = '\0';  // an empty name when nothing fits
    file_list[n++] = path_text;
  }
  file_list[n] = nullptr;
}

}  // namespace

// A privileged process sees none of the three variables.
char *const *internal::list_database_files(const char *termcap,
                                           bool termcap_names_files) noexcept {
  beside_library = nullptr;
  if (termcap_names_files) {
    list_from(termcap);
  } else if (const char *termpath = platform::environment("TERMPATH")) {
    list_from(termpath);
  } else {
    default_list(platform::environment("HOME"), platform::privileged());
  }
  return file_list;
}

const char *internal::stand_in(const char *file) noexcept {
  return file != nullptr && file == beside_library ? installed_database : nullptr;
}
