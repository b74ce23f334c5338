// The list of database files that tgetent searches, built from TERMCAP,
// TERMPATH or HOME and split in place.
#include <string.h>

#include "internal.hpp"
#include "platform.hpp"

// Where the system-wide database is, from the build (CMake is the one place
// that names it): a fixed path, or, when that is empty, the installed
// database, found relative to the folder of the library file and else at its
// configured absolute path.  The imported terminfo database, searched after
// it, is found alike: relative to the library, else at its configured path;
// a build that configures none has a list of two names.
#if !defined(TERMCAP_SYSTEM_DATABASE) || !defined(TERMCAP_DATABASE_FROM_LIBDIR) || \
    !defined(TERMCAP_DATABASE_INSTALLED) || !defined(TERMCAP_IMPORTED_FROM_LIBDIR) || \
    !defined(TERMCAP_IMPORTED_INSTALLED) || !defined(TERMCAP_LIBDIR_INSTALLED)
#error "the build defines where the system and imported databases are"
#endif

namespace {

using internal::max_files;
using internal::path_size;
using internal::Writer;

constexpr char user_file[] = ".termcap";  // in $HOME; none without a home
constexpr char fixed_database[] = TERMCAP_SYSTEM_DATABASE;
constexpr char database_from_libdir[] = TERMCAP_DATABASE_FROM_LIBDIR;
constexpr char installed_database[] = TERMCAP_DATABASE_INSTALLED;
constexpr char imported_from_libdir[] = TERMCAP_IMPORTED_FROM_LIBDIR;
constexpr char installed_imported[] = TERMCAP_IMPORTED_INSTALLED;
constexpr char installed_libdir[] = TERMCAP_LIBDIR_INSTALLED;

// Rebuilt by every tgetent and used only until it returns, yet kept here
// rather than in tgetent's frame: there the 768 bytes would lie under the
// whole tc= chain and raise the deepest stack of a lookup (39,032 bytes for
// a chain 32 deep, 39,800 with them in the frame).  The lookups of the chain
// are handed the list by pointer.
constinit char path_text[path_size] = {};       // file names, split in place
constinit char *file_list[max_files + 1] = {};  // names in search order, then null
// The names in path_text of the system and imported databases beside the
// library, for which the installed ones stand in when they are not there
// (null when the list has no such name).
constinit const char *beside_library = nullptr;
constinit const char *imported_beside_library = nullptr;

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

// The folder of the library file, up to and with its last '/'; null when
// the file is not known.
const char *library_folder(const char **end) noexcept {
  const char *lib = platform::library_file();
  const char *slash = lib != nullptr ? strrchr(lib, '/') : nullptr;
  *end = slash != nullptr ? slash + 1 : nullptr;
  return slash != nullptr ? lib : nullptr;
}

// Writes the library's folder [lib, end) and then `rel`, a name relative to
// it, when both fit: true when written, else w is as it was.
bool put_beside(Writer &w, const char *lib, const char *end, const char *rel) noexcept {
  Writer beside = w;
  beside.put(lib, end);
  beside.put(rel);
  if (!beside.finish()) return false;
  w = beside;
  return true;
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
  const char *end = nullptr;
  const char *lib = database_from_libdir[0] != '\0' ? library_folder(&end) : nullptr;
  if (lib != nullptr && put_beside(w, lib, end, database_from_libdir)) return true;
  w.put(installed_database);
  return false;
}

// Writes the imported database's name, found as the system database's is;
// but a library in the folder it was installed to names the installed file
// at once, so that a missing file costs one failed call, not two.  True when
// the name written is the one beside the library.
bool put_imported_database(Writer &w) noexcept {
  const char *end = nullptr;
  const char *lib = imported_from_libdir[0] != '\0' ? library_folder(&end) : nullptr;
  if (lib != nullptr && !(static_cast<size_t>(end - 1 - lib) == strlen(installed_libdir) &&
                          memcmp(lib, installed_libdir, strlen(installed_libdir)) == 0) &&
      put_beside(w, lib, end, imported_from_libdir))
    return true;
  w.put(installed_imported);
  return false;
}

// The length of the name that `put` writes at `at`, with room up to the end
// of path_text, or 0 when it does not fit; `beside` says whether it is the
// one beside the library.
int put_name(char *at, bool (*put)(Writer &), bool *beside) noexcept {
  Writer w(at, static_cast<int>(path_text + path_size - at));
  *beside = put(w);
  return w.finish() ? static_cast<int>(w.out - at) : 0;
}

// Writes the per-user file's name at path_text, `len` characters.
void put_user_file(const char *home, bool slash, int len) noexcept {
  Writer w(path_text, len + 1);
  w.put(home);
  if (slash) w.put("/");
  w.put(user_file);
  w.finish();
}

// The default list: the per-user file in HOME, then the system-wide
// database, then the imported terminfo database when the build has one,
// each a whole name of its own (HOME may hold blanks and semicolons).  The
// system database always keeps its place, and the imported one comes next:
// when the names do not all fit, the per-user file is the one left out (a
// long HOME must not leave a program with fewer terminals).  A database
// whose name does not fit is left out alone.
// With HOME unset or empty there is no per-user file: the current folder
// may be anyone's, and a .termcap planted there would decide what every
// capability sends.  A privileged process lists the databases alone too:
// the per-user file is whatever its caller makes it.
void default_list(const char *home, bool privileged) noexcept {
  // The databases' names are written first, with the whole room to find
  // them in, and moved behind the per-user file when that fits.
  bool beside = false, imported_beside = false;
  const int system_len = put_name(path_text, put_system_database, &beside);
  const int system_room = system_len > 0 ? system_len + 1 : 0;
  const int imported_len = installed_imported[0] == '\0' || system_room == path_size
                               ? 0
                               : put_name(path_text + system_room, put_imported_database,
                                          &imported_beside);
  const int databases = system_room + (imported_len > 0 ? imported_len + 1 : 0);
  int user_len = 0;
  bool slash = false;
  if (!privileged && home != nullptr && home[0] != '\0') {
    const size_t home_len = strlen(home);
    const char last = home[home_len - 1];
    slash = last != '/' && last != '\\' && last != ':';
    const size_t len = home_len + (slash ? 1 : 0) + sizeof user_file - 1;
    if (len + 1 + static_cast<size_t>(databases) <= path_size) user_len = static_cast<int>(len);
  }
  const int shift = user_len > 0 ? user_len + 1 : 0;
  if (shift > 0 && databases > 0) memmove(path_text + shift, path_text, static_cast<size_t>(databases));
  if (user_len > 0) put_user_file(home, slash, user_len);
  int n = 0;
  if (user_len > 0) file_list[n++] = path_text;
  if (system_len > 0) file_list[n++] = path_text + shift;
  if (beside && system_len > 0) beside_library = file_list[n - 1];
  if (imported_len > 0) file_list[n++] = path_text + shift + system_room;
  if (imported_beside && imported_len > 0) imported_beside_library = file_list[n - 1];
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
  beside_library = imported_beside_library = nullptr;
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
  if (file == nullptr) return nullptr;
  if (file == beside_library) return installed_database;
  return file == imported_beside_library ? installed_imported : nullptr;
}
